#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "repositories/chat_repository_log.h"
#include "repositories/mapper.h"

#include "core/utils/dcheck.h"

#include <QLoggingCategory>
#include <QThread>

// Debug lines only where the logging rules ask for them.
Q_LOGGING_CATEGORY(lcChatRepository, "app.chatRepository", QtWarningMsg)

namespace {

constexpr int kCacheCapacity = 1000;

using Chats = CoreApi::ChatsGeneratedInterface;

// What a link resolved to, as the core numbers IVUrlInfo::type.
enum CoreUrlType : int {
    UrlOnly = 0,
    UrlWithOriginal = 1,
    ChatLink = 2,
};

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

void checkCoreThread(const Chats &chats)
{
    DCHECK(QThread::currentThread() == chats.thread()) << "Can't fetch data from non-core thread";
}

} // namespace

std::atomic<qint64> &ChatRepository::deviceBotChatId_ = Chat::deviceBotChatId();

ChatRepository::ChatRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : QObject(parent), chatCache_(kCacheCapacity), core_(coreApi, lifetime_.share(), this, "ChatRepository")
{
    coreApi.reset();
    setObjectName(QStringLiteral("ChatRepository"));
    makeConnections();
}

// The core's events are read on its threads while this object is deleted on the GUI thread, at the
// application's end with the core still running: a slot in progress finishes first, none follows.
ChatRepository::~ChatRepository()
{
    lifetime_.end();
}

QSharedPointer<Chat> ChatRepository::getChatById(qint64 chatId)
{
    GUI_THREAD_ONLY();
    if (chatId == 0) {
        qCCritical(lcChatRepository) << Q_FUNC_INFO << "Invalid request";
        return nullptr;
    }
    return chatCache_.findOrMake(chatId);
}

QSharedPointer<Chat> ChatRepository::findChat(long long chatId) const
{
    GUI_THREAD_ONLY();
    return chatCache_.find(chatId);
}

bool ChatRepository::addChat(Chat *chat)
{
    GUI_THREAD_ONLY();
    return chatCache_.add(chat);
}

void ChatRepository::clearCache()
{
    GUI_THREAD_ONLY();
    chatCache_.clear();
}

void ChatRepository::load(QSharedPointer<Chat> chat)
{
    GUI_THREAD_ONLY();
    if (!chat) {
        qCCritical(lcChatRepository) << Q_FUNC_INFO << "Invalid request";
        return;
    }
    if (!chat->isGhost())
        return;
    const bool asked = core_.request(
        chat, CoreAreas::chats, [chatId = chat->getId()](Chats *chats) { return fetchChatData_nonGUI(chatId, chats); },
        [](ChatRepository &repository, const QSharedPointer<Chat> &asker, const ChatDTO &data) {
            repository.applyChatData(asker, data);
        });
    if (asked)
        chat->markLoading();
}

void ChatRepository::handleChatData(const ChatDTO &data)
{
    GUI_THREAD_ONLY();
    applyChatData(findChat(data.id), data);
}

void ChatRepository::applyChatData(const QSharedPointer<Chat> &chat, const ChatDTO &data)
{
    if (chat && chat->isLoading())
        Mapper::map(chat, data);
    emit chatDataLoaded(data.id);
}

void ChatRepository::load(IChatListMetaInfoProvider *provider) const
{
    GUI_THREAD_ONLY();
    if (provider == nullptr) {
        qCCritical(lcChatRepository) << Q_FUNC_INFO << "Invalid request";
        return;
    }
    if (!provider->isGhost())
        return;
    const bool asked = core_.request(
        provider, CoreAreas::chats,
        [](Chats *chats) {
            QList<ChatMetaInfoDTO> rows;
            // Without a chats area (the container not open) the list is empty, not pending.
            if (chats != nullptr) {
                for (const qint64 chatId : chats->getChatsList())
                    rows.append(fetchChatDateTime_nonGUI(chatId, *chats));
            }
            return rows;
        },
        [](ChatRepository &, IChatListMetaInfoProvider *asker, const QList<ChatMetaInfoDTO> &rows) {
            if (asker != nullptr)
                asker->handleResult(rows);
        });
    if (asked)
        provider->markLoading();
}

void ChatRepository::load(IFilteredChatListProvider *provider) const
{
    GUI_THREAD_ONLY();
    if (provider == nullptr)
        return;
    const QString filter = provider->filterString();
    core_.request(
        provider, CoreAreas::chats,
        [filter](Chats *chats) {
            return chats != nullptr ? chats->getChatsListFiltered2(filter, Chat::privateMessagesChatName())
                                    : QList<long long>();
        },
        [filter](ChatRepository &, IFilteredChatListProvider *asker, const QList<long long> &chatIds) {
            if (asker != nullptr)
                asker->handleResult(filter, chatIds);
        });
}

void ChatRepository::onCoreStarted()
{
    getDeviceBotChatId();
}

void ChatRepository::getDeviceBotChatId()
{
    core_.run(CoreAreas::chats, [](Chats *chats) {
        if (chats != nullptr)
            storeDeviceBotChatId_nonGUI(chats);
    });
}

void ChatRepository::storeDeviceBotChatId_nonGUI(Chats *chats)
{
    const CoreApi::Int64Result answer = chats->getDeviceBotChatId();
    if (ok(answer.result))
        deviceBotChatId_.store(answer.value);
}

ChatDTO ChatRepository::fetchChatData_nonGUI(qint64 chatId, Chats *chats)
{
    ChatDTO data;
    data.id = chatId;
    // Without a chats area every answer stays the unknown-id one, so the record ends in error
    // rather than loading for good.
    if (chats == nullptr)
        return data;
    checkCoreThread(*chats);
    // The account's chats, the device bot's among them, come up only with its first sign-in, which
    // can come after the core started: until the id is known it is asked again with each chat.
    if (deviceBotChatId_.load() == 0)
        storeDeviceBotChatId_nonGUI(chats);
    data.type = chats->getChatTypeV2(chatId);
    // An open, free-to-join group's name is its instant-view title.
    const bool titled = ok(data.type.result) && data.type.type != CoreApi::ChatType::Channel
        && data.type.properties.isUnencrypted && data.type.properties.isFreeToJoin;
    data.name = titled ? chats->getChatIVTitle(chatId) : chats->getChatName(chatId);
    data.avatarEmpty = chats->isChatSmallAvatarEmpty(chatId);
    data.unreadMessageCount = chats->getChatUnreadMessageCount(chatId);
    data.unreadMentionCount = chats->getChatUnreadMentionCount(chatId);
    data.muted = chats->getChatMuted(chatId);
    data.draft = chats->getChatDraftV2Struct(chatId);
    data.creationDateTime = chats->getChatCreationDate(chatId);
    data.members = chats->getChatMembersList(chatId);
    data.joined = chats->getChatJoined(chatId);
    if (ok(data.members.result)) {
        for (const qint64 memberId : qAsConst(data.members.value))
            data.memberInfos.append(chats->getChatMemberInfo(chatId, memberId));
    }
    return data;
}

ChatMetaInfoDTO ChatRepository::fetchChatDateTime_nonGUI(long long chatId, Chats &chats)
{
    ChatMetaInfoDTO row;
    row.id = chatId;
    checkCoreThread(chats);
    row.creationDateTime = chats.getChatCreationDate(chatId);
    const CoreApi::Int64Result lastMessage = chats.getChatLastMessageId(chatId);
    if (ok(lastMessage.result))
        row.lastMessageDateTime = chats.getMessageDateTime(lastMessage.value);
    else
        row.lastMessageDateTime.result = lastMessage.result;
    return row;
}

ResolvedUrlInfo ChatRepository::toResolvedUrlInfo(const CoreApi::IVUrlInfo &info)
{
    ResolvedUrlInfo resolved;
    switch (info.type) {
    case UrlOnly:
        resolved.kind = ResolvedUrlInfo::Kind::UrlOnly;
        resolved.url = info.url;
        break;
    case UrlWithOriginal:
        resolved.kind = ResolvedUrlInfo::Kind::BothUrls;
        resolved.url = info.url;
        resolved.originalUrl = info.originalUrl;
        break;
    case ChatLink:
    default:
        // Neither a chat link nor a type the desktop does not know is shown as a resolved link.
        break;
    }
    return resolved;
}

#include "moc_chat_repository.cpp"
