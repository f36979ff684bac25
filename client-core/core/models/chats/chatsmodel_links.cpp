#include "core/models/chats/chatsmodel.h"

#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/config/config.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

// A chat's join link, the chat of a URL, the comments of a URL, and the channels the server asks
// the client to follow, each joined once.

namespace {

using LinkedResult = GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult;

// The link's type in a which-URL answer that names a chat link.
constexpr int kInternalLinkType = 2;

// A decimal 64-bit number and nothing else: no sign of plus, no blanks, no other digits.
bool readDecimal(const QString &text, qint64 &value)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool isNumber = false;
    value = text.toLongLong(&isNumber, 10);
    return isNumber;
}

// A chat link of this client: the internal scheme, as it is spelled, with a numeric "chid" and
// "key" in its query.
bool readInternalChatLink(const QString &link, qint64 &serverChatId, qint64 &key)
{
    if (!link.startsWith(Config::internalUrlPrefix(), Qt::CaseSensitive))
        return false;
    const QUrlQuery query {QUrl(link)};
    return query.hasQueryItem(QStringLiteral("chid")) && query.hasQueryItem(QStringLiteral("key"))
        && readDecimal(query.queryItemValue(QStringLiteral("chid")), serverChatId)
        && readDecimal(query.queryItemValue(QStringLiteral("key")), key);
}

} // namespace

const QString ChatsModel::kAutoJoinChannelsSection = QStringLiteral("autoJoinChannelsProcessed");

void ChatsModel::requestChatJoinUrl(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat) {
        emit callbackJoinUrlResult(chatId, CoreApi::ChatJoinUrlResult::ChatNotFound, QString());
        return;
    }
    groupChatServerApi_->requestJoinUrl(0, chat->idOnServer);
}

void ChatsModel::onCallbackJoinUrlResult(qlonglong serverChatId, GroupChatServerApiInterface::JoinUrlResult result,
                                         QString url)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(serverChatId);
    if (!chat)
        return;
    emit callbackJoinUrlResult(chat->id,
                               result == GroupChatServerApiInterface::JoinUrlResult::Ok
                                   ? CoreApi::ChatJoinUrlResult::Ok
                                   : CoreApi::ChatJoinUrlResult::RequestError,
                               url);
}

void ChatsModel::requestChatByUrl(const QString &url)
{
    // The answer names the chat's server id, by which it is matched.
    groupChatServerApi_->requestGetLinkedChatInfoByUrl(url, groupChatServerApi_->getUniqueOpaque());
}

void ChatsModel::onCallbackGetLinkedChatInfoByUrlResult(
    GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result, qlonglong serverChatId, ChatInfoParams params)
{
    switch (result) {
    case LinkedResult::Ok:
        // Server id 0 names no chat that could ever be built.
        if (serverChatId == 0) {
            emit callbackChatByUrlResult(0, CoreApi::ChatByUrlResult::Error);
            return;
        }
        waitingChatByUrl_.insert(serverChatId);
        loadContactsAndCreateChat(0, serverChatId, params);
        return;
    case LinkedResult::UrlError5:
        emit callbackChatByUrlResult(0, CoreApi::ChatByUrlResult::NotFound);
        return;
    case LinkedResult::DbError:
    case LinkedResult::UrlError1:
    case LinkedResult::NetworkError:
    case LinkedResult::UnknownError:
        emit callbackChatByUrlResult(0, CoreApi::ChatByUrlResult::Error);
        return;
    }
}

void ChatsModel::requestChatCommentsInfoByUrl(const QString &normalizedUrl)
{
    const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
    pendingCommentsInfoRequests_.insert(opaque, normalizedUrl);
    groupChatServerApi_->requestGetChatCommentsInfoByUrl(normalizedUrl, opaque);
}

void ChatsModel::onCallbackGetChatCommentsInfoByUrlResult(
    GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result, qulonglong opaque, qlonglong,
    ChatCommentsInfoParams params)
{
    const auto found = pendingCommentsInfoRequests_.find(opaque);
    if (found == pendingCommentsInfoRequests_.end())
        return;
    const QString url = found.value();
    pendingCommentsInfoRequests_.erase(found);
    using Reported = CoreApi::ChatCommentsInfoByUrlResult;
    if (result == LinkedResult::Ok) {
        emit callbackChatCommentsInfoByUrl(url, Reported::Ok, params.commentsCount, params.lastCommentsVCards);
        return;
    }
    const Reported reported = result == LinkedResult::UrlError5 ? Reported::NotFound
        : result == LinkedResult::UnknownError                  ? Reported::UnknownError
                                                                : Reported::Error;
    emit callbackChatCommentsInfoByUrl(url, reported, 0, {});
}

void ChatsModel::onCallbackChannelsToSubscribeReceived(QStringList channelsUrls)
{
    qCDebug(lcChatsModel) << objectName() << "onCallbackChannelsToSubscribeReceived" << channelsUrls;
    channelsToSubscribe_ = channelsUrls;
    if (isOnline())
        doProcessAutoJoinChannelsList();
}

void ChatsModel::doProcessAutoJoinChannelsList()
{
    // Taken out first: the list may be replaced while its requests go out.
    const QStringList channels = std::exchange(channelsToSubscribe_, QStringList());
    for (const QString &url : channels) {
        if (localSettingsStorage_ && localSettingsStorage_->getValue(kAutoJoinChannelsSection, url).isValid()) {
            qCDebug(lcChatsModel) << objectName() << "doProcessAutoJoinChannelsList"
                                  << "Channel with url" << url << "already was joined. skip";
            continue;
        }
        if (!url.startsWith(Config::internalUrlPrefix(), Qt::CaseSensitive)) {
            const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
            pendingWhichUrlRequests_.insert(opaque, url);
            groupChatServerApi_->requestWhichUrl(opaque, url.toUtf8());
            continue;
        }
        qint64 serverChatId = 0;
        qint64 key = 0;
        if (readInternalChatLink(url, serverChatId, key))
            requestJoinToChatInternal(serverChatId, key, QString(), false, url);
    }
}

void ChatsModel::onCallbackWhichUrlResult(qulonglong opaque, GroupChatServerApiInterface::WhichUrlResult result,
                                          CoreApi::IVUrlInfo info)
{
    qCDebug(lcChatsModel) << objectName() << "onCallbackWhichUrlResult" << static_cast<int>(result) << info.url;
    const auto found = pendingWhichUrlRequests_.find(opaque);
    if (found == pendingWhichUrlRequests_.end())
        return;
    const QString channelUrl = found.value();
    pendingWhichUrlRequests_.erase(found);
    // Any other answer leaves the channel unmarked: the next pass tries it again.
    if (result != GroupChatServerApiInterface::WhichUrlResult::Ok || info.type != kInternalLinkType)
        return;
    qint64 serverChatId = 0;
    qint64 key = 0;
    if (!readInternalChatLink(info.url, serverChatId, key)) {
        qCCritical(lcChatsModel) << objectName() << "onCallbackWhichUrlResult"
                                 << "Bad internal URL returned from server:" << info.url;
        return;
    }
    requestJoinToChatInternal(serverChatId, key, QString(), false, channelUrl);
}
