// The chat presenter's membership side: the member rows kept in step with the chat by difference,
// adding and removing members, administrator rights, the group's name and avatar, joining, muting,
// fresh chat information and the channel's join link.
#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "models/chat_contact_list_model.h"
#include "presenters/avatar_sizes.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "presenters/qml_ids.h"
#include "records/contact.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "utils/image_utils.h"

#include <QSet>

void ChatPresenter::makeMemberConnections(ChatRepository *chats)
{
    connect(chats, &ChatRepository::chatMembersChanged, this, &ChatPresenter::onChatMembersChanged);
    connect(chats, &ChatRepository::chatJoinUrl, this, &ChatPresenter::onJoinUrlChanged);
}

void ChatPresenter::onChatMembersChanged(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    if (!validateChatId(chatId))
        return;
    updateInfoForSelfContact();
    if (chatMembersModel_ != nullptr && chatMembersModel_->isInitialized()) {
        QSet<qint64> shown;
        for (const Chat::Member &member : chatMembersModel_->getMembers())
            shown.insert(member.contactId);
        const QList<Chat::Member> members = chat_->getMembers();
        QSet<qint64> current;
        for (const Chat::Member &member : members)
            current.insert(member.contactId);
        for (const qint64 id : shown) {
            if (!current.contains(id))
                chatMembersModel_->deleteContact(QSharedPointer<Contact>::create(id));
        }
        // A record that names a member twice gives one row, with the first entry's role; an entry
        // without an id names nobody.
        QSet<qint64> handled;
        for (const Chat::Member &member : members) {
            const qint64 id = member.contactId;
            if (id == 0 || handled.contains(id))
                continue;
            handled.insert(id);
            const Chat::Member entry = chat_->findMemberById(id);
            if (shown.contains(id))
                chatMembersModel_->setContactRole(id, entry.role);
            else
                chatMembersModel_->addContact(QSharedPointer<Contact>::create(id), entry.role, entry.comment);
        }
    }
    emit membersChanged();
    emit membersCountChanged();
}

void ChatPresenter::addMembers(const QVariantList &memberIds)
{
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        logUnavailable(this, "addMembers", kNoChatRepository);
        return;
    }
    QList<long long> ids;
    // An element that is no number stands as 0 in its place, which the core refuses.
    for (const QVariant &element : memberIds)
        ids.append(idFromVariant(element));
    chats->requestAddMembersToChat(chatId().value(), ids);
}

void ChatPresenter::deleteMember(Int64 contactId)
{
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestRemoveMembersFromChat(chatId().value(), {contactId.value()});
    else
        logUnavailable(this, "deleteMember", kNoChatRepository);
}

void ChatPresenter::setMemberToAdmin(Int64 contactId)
{
    if (auto *chats = Registry::object<ChatRepository>()) {
        ++adminChangesAsked_;
        chats->requestSetChatAdmin(chatId().value(), contactId.value(), true);
    } else {
        logUnavailable(this, "setMemberToAdmin", kNoChatRepository);
    }
}

void ChatPresenter::setMemberToUser(Int64 contactId)
{
    if (auto *chats = Registry::object<ChatRepository>()) {
        ++adminChangesAsked_;
        chats->requestSetChatAdmin(chatId().value(), contactId.value(), false);
    } else {
        logUnavailable(this, "setMemberToUser", kNoChatRepository);
    }
}

ChatRepository *ChatPresenter::repositoryForBoundChat(const char *operation)
{
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr)
        logUnavailable(this, operation, kNoChatRepository);
    return chat_ ? chats : nullptr;
}

void ChatPresenter::updateGroupName(const QString &name)
{
    if (auto *chats = repositoryForBoundChat("updateGroupName"))
        chats->requestUpdateGroupName(chat_->getId(), name);
}

bool ChatPresenter::groupAvatarsFromUrl(const QUrl &url, QByteArray &smallAvatar, QByteArray &bigAvatar)
{
    if (url.isEmpty())
        return true;
    const AvatarSizes sizes = avatarSizes();
    ImageUtils::getAvatarsFromUrl(url, sizes.small, sizes.big, smallAvatar, bigAvatar);
    if (!smallAvatar.isEmpty() && !bigAvatar.isEmpty())
        return true;
    // Two empty images would delete the avatar the group has: a picture that cannot be used
    // changes nothing, and the user is told.
    emit chatUpdateError(tr("Update error. Try again later."));
    return false;
}

void ChatPresenter::updateGroupAvatar(const QUrl &url)
{
    QByteArray smallAvatar;
    QByteArray bigAvatar;
    auto *chats = repositoryForBoundChat("updateGroupAvatar");
    if (chats != nullptr && groupAvatarsFromUrl(url, smallAvatar, bigAvatar))
        chats->requestUpdateGroupAvatar(chat_->getId(), smallAvatar, bigAvatar);
}

void ChatPresenter::updateGroupNameAndAvatar(const QString &name, const QUrl &url)
{
    QByteArray smallAvatar;
    QByteArray bigAvatar;
    auto *chats = repositoryForBoundChat("updateGroupNameAndAvatar");
    if (chats != nullptr && groupAvatarsFromUrl(url, smallAvatar, bigAvatar))
        chats->requestUpdateGroupNameAndAvatar(chat_->getId(), name, smallAvatar, bigAvatar);
}

void ChatPresenter::requestChatInfoUpdate()
{
    if (auto *chats = repositoryForBoundChat("requestChatInfoUpdate"))
        chats->requestChatInfoUpdate(chat_->getId());
}

void ChatPresenter::join()
{
    if (!chat_ || chat_->joined())
        return;
    if (IChatService *service = ClientRoot::chatService())
        service->requestJoinByChatId(chat_->getId());
    else
        logUnavailable(this, "join", kNoChatService);
}

void ChatPresenter::setChatMuted(bool muted)
{
    if (!chat_)
        return;
    if (IChatService *service = ClientRoot::chatService())
        service->setChatMuted(chat_->getId(), muted);
    else
        logUnavailable(this, "setChatMuted", kNoChatService);
}

void ChatPresenter::onJoinUrlChanged(qlonglong chatId, CoreApi::ChatJoinUrlResult result, const QString &url)
{
    if (!validateChatId(chatId) || result != CoreApi::ChatJoinUrlResult(0))
        return;
    joinUrl_ = url;
    emit joinUrlChanged();
}

void ChatPresenter::requestJoinUrlOfChannel()
{
    // Once per binding: a channel's record may arrive after the binding, and loads again later.
    if (!chat_ || chat_->getType() != Chat::Channel || joinUrlRequestedFor_ == chat_->getId())
        return;
    if (auto *chats = Registry::object<ChatRepository>()) {
        joinUrlRequestedFor_ = chat_->getId();
        chats->requestChatJoinUrl(chat_->getId());
    }
}

void ChatPresenter::deleteContact(Int64 contactId)
{
    Q_UNUSED(contactId)
    qCDebug(lcChatPresenter) << "deleteContact";
}
