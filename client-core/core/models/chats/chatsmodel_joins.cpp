#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/make_shared_delete_later.h"

#include <QTimer>

// Joins by server id and key, and the chat of a URL got or made by the server. The server accepts
// first; the chat itself arrives by another road (its information, a service message), so an
// accepted request waits until the chat has been built here, or for the configured time. Every
// request is answered once; a failure names chat id 0, never a server id.

namespace {

using GetChatResult = CoreApi::GetChatResult;
using JoinResult = GroupChatServerApiInterface::JoinToChatResult;
using CreateOrJoinResult = GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult;

// Flags 0, 2, 3, 4, 5 (unencrypted) and 6 (free to join): the chat of a page.
constexpr qint64 kChatByUrlProperties = 0x7D;

} // namespace

const QString ChatsModel::kTimingsSection = QStringLiteral("chatsModelTimings");
const QString ChatsModel::kJoinWaitKey = QStringLiteral("joinWaitMs");

void ChatsModel::readJoinWait()
{
    joinWaitMs_ = kDefaultJoinWaitMs;
    if (!localSettingsStorage_)
        return;
    bool isNumber = false;
    const int configured = localSettingsStorage_->getValue(kTimingsSection, kJoinWaitKey).toInt(&isNumber);
    if (isNumber && configured > 0)
        joinWaitMs_ = configured;
}

std::shared_ptr<QTimer> ChatsModel::startJoinWait(std::function<void()> onTimeout)
{
    // Its owner may drop it from inside its own time-out: deleted later, never inside its emission
    // (at once when its thread has already ended, as the model goes at the core's teardown).
    std::shared_ptr<QTimer> timer(new QTimer, [](QTimer *expired) { deleteOnOwnThread(expired); });
    timer->setSingleShot(true);
    timer->setInterval(joinWaitMs_);
    connect(timer.get(), &QTimer::timeout, this, std::move(onTimeout));
    timer->start();
    return timer;
}

void ChatsModel::joinToChatResult(qint64 chatId, CoreApi::GetChatResult result, bool forTemporaryChat)
{
    if (forTemporaryChat) {
        joinTemporaryByIdPending_ = false;
        emit callbackJoinTemporaryChatResult(chatId, result);
        return;
    }
    emit callbackJoinToChatResult(chatId, result);
}

void ChatsModel::createOrJoinNewGroupChatResult(qint64 chatId, CoreApi::GetChatResult result, bool forTemporaryChat)
{
    if (forTemporaryChat) {
        joinTemporaryByUrlPending_ = false;
        emit callbackJoinTemporaryChatResult(chatId, result);
        return;
    }
    emit callbackCreateOrJoinNewGroupChatResult(chatId, result);
}

void ChatsModel::requestJoinToChat(qint64 serverChatId, qint64 key, const QString &referrer, bool temporary)
{
    requestJoinToChatInternal(serverChatId, key, referrer, temporary, QString());
}

void ChatsModel::requestJoinToChatInternal(qint64 serverChatId, qint64 key, const QString &referrer, bool temporary,
                                           const QString &channelUrl, bool forTemporaryChat)
{
    if (const std::shared_ptr<_Chat> chat = chatsByServerId_.value(serverChatId)) {
        if (chat->type == CoreApi::Single || chat->type == CoreApi::Private) {
            joinToChatResult(0, GetChatResult::Error, forTemporaryChat);
            return;
        }
        const qint64 myId = contactIdHashConverter_->getMyId();
        if (!chat->temporary && chat->members.contains(myId)
            && chat->members.value(myId).role != CoreApi::ChatMemberRole::Excluded) {
            if (channelUrl.isEmpty()) {
                joinToChatResult(chat->id, GetChatResult::AlreadyJoined, forTemporaryChat);
                return;
            }
            qCDebug(lcChatsModel) << objectName() << "requestJoinToChatInternal"
                                  << "We are already joined to channel:" << channelUrl << "Updating k-v storage.";
            markChannelJoined(channelUrl);
            return;
        }
    }
    const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
    ChatWaitingForJoinInfo entry;
    entry.serverChatId = serverChatId;
    entry.key = key;
    entry.referrer = referrer;
    entry.channelUrl = channelUrl;
    entry.forTemporaryChat = forTemporaryChat;
    entry.joins = !temporary;
    waitingJoinToChat_.insert(opaque, entry);
    groupChatServerApi_->requestJoinToChat(opaque, serverChatId, key, referrer, temporary);
}

void ChatsModel::onCallbackJoinToChatResult(qulonglong opaque, GroupChatServerApiInterface::JoinToChatResult result)
{
    const auto found = waitingJoinToChat_.find(opaque);
    // A request already accepted waits for its chat: a second answer is no answer.
    if (found == waitingJoinToChat_.end() || found->timer)
        return;
    if (result != JoinResult::Ok) {
        const bool forTemporaryChat = found->forTemporaryChat;
        waitingJoinToChat_.erase(found);
        joinToChatResult(0, result == JoinResult::NetworkError ? GetChatResult::Timeout : GetChatResult::Error,
                         forTemporaryChat);
        return;
    }
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(found->serverChatId);
    if (!chat || chat->temporary) {
        found->timer = startJoinWait([this, opaque] { onJoinWaitTimedOut(opaque); });
        return;
    }
    const ChatWaitingForJoinInfo entry = found.value();
    waitingJoinToChat_.erase(found);
    chat->joinKey = entry.key;
    chat->joinReferrer = entry.referrer;
    if (entry.joins)
        rejoined(chat);
    if (!entry.channelUrl.isEmpty()) {
        qCDebug(lcChatsModel) << objectName() << "onCallbackJoinToChatResult"
                              << "Storing successfully joined chat" << entry.channelUrl;
        markChannelJoined(entry.channelUrl);
    }
    joinToChatResult(chat->id, GetChatResult::Ok, entry.forTemporaryChat);
}

void ChatsModel::rejoined(const std::shared_ptr<_Chat> &chat)
{
    // Nothing else tells this device that the user is in again, and until then every send into
    // the chat is refused. A role the user got back meanwhile stays.
    using Role = CoreApi::ChatMemberRole;
    const qint64 myId = contactIdHashConverter_->getMyId();
    const auto me = chat->members.constFind(myId);
    if (me == chat->members.constEnd()) {
        chatsLocalStorage_->addMembersToChat(chat->id,
                                             {ChatsLocalStorageInterface::MemberInfo {myId, Role::User, QString()}});
        chat->members.insert(myId, {Role::User, QString()});
    } else if (me.value().role == Role::Excluded) {
        chatsLocalStorage_->updateMemberRole(chat->id, myId, Role::User);
        chat->members.insert(myId, {Role::User, me.value().description});
    } else {
        return;
    }
    emit callbackMyChatRoleChanged(chat->id, Role::User);
    // Members, name and avatar may have changed while the user was out.
    requestChatInfoUpdate(chat->id);
}

void ChatsModel::onJoinWaitTimedOut(quint64 opaque)
{
    const auto found = waitingJoinToChat_.find(opaque);
    if (found == waitingJoinToChat_.end())
        return;
    const bool forTemporaryChat = found->forTemporaryChat;
    waitingJoinToChat_.erase(found);
    joinToChatResult(0, GetChatResult::Timeout, forTemporaryChat);
}

void ChatsModel::requestGetOrCreateChatByUrl(const QString &url, const QString &referrer, bool temporary)
{
    requestGetOrCreateChatByUrlInternal(url, referrer, temporary, false);
}

void ChatsModel::requestGetOrCreateChatByUrlInternal(const QString &url, const QString &referrer, bool temporary,
                                                     bool forTemporaryChat)
{
    const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
    ChatWaitingForCreateOrJoin entry;
    entry.url = url;
    entry.referrer = referrer;
    entry.forTemporaryChat = forTemporaryChat;
    waitingGetOrCreateByUrl_.insert(opaque, entry);
    groupChatServerApi_->requestCreateOrJoinNewGroupChat(opaque, url, referrer, kChatByUrlProperties, temporary);
}

void ChatsModel::onCallbackGetOrCreateChatByUrlResult(
    qulonglong opaque, GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult result, qlonglong groupId)
{
    const auto found = waitingGetOrCreateByUrl_.find(opaque);
    if (found == waitingGetOrCreateByUrl_.end() || found->timer)
        return;
    if (result != CreateOrJoinResult::Ok) {
        const bool forTemporaryChat = found->forTemporaryChat;
        waitingGetOrCreateByUrl_.erase(found);
        createOrJoinNewGroupChatResult(
            0, result == CreateOrJoinResult::UrlError5 ? GetChatResult::InvalidUrl : GetChatResult::Timeout,
            forTemporaryChat);
        return;
    }
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(groupId);
    if (!chat || chat->temporary) {
        // A group id of 0 names no chat: the wait can only run out.
        found->serverChatId = groupId;
        found->timer = startJoinWait([this, opaque] { onGetOrCreateWaitTimedOut(opaque); });
        return;
    }
    const ChatWaitingForCreateOrJoin entry = found.value();
    waitingGetOrCreateByUrl_.erase(found);
    chat->joinUrl = entry.url;
    chat->joinReferrer = entry.referrer;
    createOrJoinNewGroupChatResult(chat->id, GetChatResult::Ok, entry.forTemporaryChat);
}

void ChatsModel::onGetOrCreateWaitTimedOut(quint64 opaque)
{
    const auto found = waitingGetOrCreateByUrl_.find(opaque);
    if (found == waitingGetOrCreateByUrl_.end())
        return;
    const bool forTemporaryChat = found->forTemporaryChat;
    waitingGetOrCreateByUrl_.erase(found);
    createOrJoinNewGroupChatResult(0, GetChatResult::Timeout, forTemporaryChat);
}

void ChatsModel::checkWaitingForChat(std::shared_ptr<_Chat> chat, qint64 idOnServer)
{
    // Server id 0 is no chat to wait for: the local device-bot chat is announced under it, and a
    // get-or-create not yet answered has it too.
    if (idOnServer == 0)
        return;
    // Each entry leaves its table before it is answered, which also stops its timer for good: a
    // listener may start a request of its own.
    const auto waitingFor = [idOnServer](const auto &table) {
        QList<quint64> opaques;
        for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
            if (entry->serverChatId == idOnServer)
                opaques.append(entry.key());
        }
        return opaques;
    };
    for (const quint64 opaque : waitingFor(waitingJoinToChat_)) {
        const ChatWaitingForJoinInfo entry = waitingJoinToChat_.take(opaque);
        if (entry.timer)
            entry.timer->stop();
        if (!chat) {
            joinToChatResult(0, GetChatResult::Error, entry.forTemporaryChat);
            continue;
        }
        if (chat->temporary) {
            chat->joinReferrer = entry.referrer;
            chat->joinKey = entry.key;
            chat->joinByServerId = true;
        }
        joinToChatResult(chat->id, GetChatResult::Ok, entry.forTemporaryChat);
    }
    for (const quint64 opaque : waitingFor(waitingGetOrCreateByUrl_)) {
        const ChatWaitingForCreateOrJoin entry = waitingGetOrCreateByUrl_.take(opaque);
        if (entry.timer)
            entry.timer->stop();
        if (!chat) {
            createOrJoinNewGroupChatResult(0, GetChatResult::Timeout, entry.forTemporaryChat);
            continue;
        }
        if (chat->temporary) {
            chat->joinReferrer = entry.referrer;
            chat->joinUrl = entry.url;
            chat->joinByServerId = false;
        }
        createOrJoinNewGroupChatResult(chat->id, GetChatResult::Ok, entry.forTemporaryChat);
    }
    if (waitingChatByUrl_.remove(idOnServer))
        emit callbackChatByUrlResult(chat ? chat->id : 0,
                                     chat ? CoreApi::ChatByUrlResult::Ok : CoreApi::ChatByUrlResult::Error);
}

void ChatsModel::requestJoinTemporaryChat(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat) {
        emit callbackJoinTemporaryChatResult(chatId, GetChatResult::NotFound);
        return;
    }
    if (!chat->temporary) {
        emit callbackJoinTemporaryChatResult(chatId, GetChatResult::Error);
        return;
    }
    // The request itself carries where its answer goes; the marks say a temporary join is out.
    if (chat->joinByServerId) {
        joinTemporaryByIdPending_ = true;
        requestJoinToChatInternal(chat->idOnServer, chat->joinKey, chat->joinReferrer, false, QString(), true);
        return;
    }
    if (!chat->joinUrl.isEmpty()) {
        joinTemporaryByUrlPending_ = true;
        requestGetOrCreateChatByUrlInternal(chat->joinUrl, chat->joinReferrer, false, true);
        return;
    }
    emit callbackJoinTemporaryChatResult(chatId, GetChatResult::NotFound);
}

void ChatsModel::markChannelJoined(const QString &channelUrl)
{
    if (localSettingsStorage_)
        localSettingsStorage_->setValue(kAutoJoinChannelsSection, channelUrl, true, false);
}
