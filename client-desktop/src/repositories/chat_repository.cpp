#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "repositories/chat_repository_log.h"
#include "repositories/mapper.h"

#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"
#include "core/utils/delegate.h"

#include <QLoggingCategory>
#include <QThread>

// Debug lines only where the logging rules ask for them.
Q_LOGGING_CATEGORY(lcChatRepository, "app.chatRepository", QtWarningMsg)

namespace {

constexpr int kCacheCapacity = 1000;

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

void checkCoreThread(const std::shared_ptr<CoreApi::ChatsGeneratedInterface> &chats)
{
    DCHECK(QThread::currentThread() == chats->thread()) << "Can't fetch data from non-core thread";
}

} // namespace

std::atomic<qint64> &ChatRepository::deviceBotChatId_ = Chat::deviceBotChatId();

ChatRepository::ChatRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : QObject(parent), coreApi_(coreApi), chatCache_(kCacheCapacity)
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
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    chat->markLoading();
    // The answer goes to the record it was asked for, not to whatever the cache holds under the id
    // by then: the cache may have dropped this record and made another one of the same id.
    const QWeakPointer<Chat> asked = chat;
    const Delegate<ChatDTO> answer(this, [this, asked](ChatDTO data) { applyChatData(asked.toStrongRef(), data); });
    postCall(
        coreApi.get(),
        [weakApi = coreApi_, chatId = chat->getId(), answer] {
            const auto root = weakApi.lock();
            if (!root)
                return;
            answer(fetchChatData_nonGUI(chatId, root->createChatsManager()));
        },
        objectName().toStdString());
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
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    provider->markLoading();
    const Delegate<const QList<ChatMetaInfoDTO> &> answer(provider, &IChatListMetaInfoProvider::handleResult);
    postCall(
        coreApi.get(),
        [weakApi = coreApi_, answer] {
            const auto root = weakApi.lock();
            if (!root)
                return;
            QList<ChatMetaInfoDTO> rows;
            // Without a chats area (the container not open) the list is empty, not pending.
            if (const auto chats = root->createChatsManager()) {
                for (const qint64 chatId : chats->getChatsList())
                    rows.append(fetchChatDateTime_nonGUI(chatId, chats));
            }
            answer(rows);
        },
        objectName().toStdString());
}

void ChatRepository::load(IFilteredChatListProvider *provider) const
{
    GUI_THREAD_ONLY();
    if (provider == nullptr)
        return;
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    const QString filter = provider->filterString();
    const Delegate<const QString &, const QList<long long> &> answer(provider,
                                                                     &IFilteredChatListProvider::handleResult);
    postCall(
        coreApi.get(),
        [weakApi = coreApi_, filter, answer] {
            const auto root = weakApi.lock();
            if (!root)
                return;
            QList<long long> chatIds;
            if (const auto chats = root->createChatsManager())
                chatIds = chats->getChatsListFiltered2(filter, Chat::privateMessagesChatName());
            answer(filter, chatIds);
        },
        objectName().toStdString());
}

void ChatRepository::onCoreStarted()
{
    getDeviceBotChatId();
}

void ChatRepository::getDeviceBotChatId()
{
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    postCall(coreApi.get(), [weakApi = coreApi_] {
        const auto root = weakApi.lock();
        if (!root)
            return;
        const auto chats = root->createChatsManager();
        if (!chats)
            return;
        const CoreApi::Int64Result answer = chats->getDeviceBotChatId();
        if (ok(answer.result))
            deviceBotChatId_.store(answer.value);
    });
}

ChatDTO ChatRepository::fetchChatData_nonGUI(qint64 chatId, std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats)
{
    ChatDTO data;
    data.id = chatId;
    // Without a chats area every answer stays the unknown-id one, so the record ends in error
    // rather than loading for good.
    if (!chats)
        return data;
    checkCoreThread(chats);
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

ChatMetaInfoDTO ChatRepository::fetchChatDateTime_nonGUI(long long chatId,
                                                         std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats)
{
    ChatMetaInfoDTO row;
    row.id = chatId;
    if (!chats)
        return row;
    checkCoreThread(chats);
    row.creationDateTime = chats->getChatCreationDate(chatId);
    const CoreApi::Int64Result lastMessage = chats->getChatLastMessageId(chatId);
    if (ok(lastMessage.result))
        row.lastMessageDateTime = chats->getMessageDateTime(lastMessage.value);
    else
        row.lastMessageDateTime.result = lastMessage.result;
    return row;
}

ResolvedUrlInfo ChatRepository::toResolvedUrlInfo(const CoreApi::IVUrlInfo &info)
{
    ResolvedUrlInfo resolved;
    switch (info.type) {
    case 0:
        resolved.kind = 2;
        resolved.url = info.url;
        break;
    case 1:
        resolved.kind = 1;
        resolved.url = info.url;
        resolved.originalUrl = info.originalUrl;
        break;
    default:
        break;
    }
    return resolved;
}
