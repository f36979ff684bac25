/*
 * Answers what views and QML ask of the chat list: role values, neighbouring chats, row lookups
 * and the context menu's actions. A read turns the model row into a chat id, fetches that chat's
 * record from the repository and takes the role from it, so reading a row also asks for its data
 * to be loaded. The actions touch no row themselves; changes come back through the signals
 * connected in makeConnections. Lookups by id use a hash that is rebuilt lazily after the list has
 * changed.
 */
#include "models/chatlist/chat_list_model.h"

#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_message_repository.h"
#include "models/providers/chat_list_meta_info_provider.h"
#include "models/providers/last_message_map.h"
#include "models/providers/last_message_provider.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcChatListModel, "com.zorbel.models.ChatListModel")

namespace {

// The cut bounds the work, as simplified() sees at most 1000 characters however long the draft is.
// A draft that opens with 1000 blanks therefore gives an empty preview, even if text follows.
QString draftPreview(const Draft &draft)
{
    // Cut first, then simplified: a long draft's preview may come out shorter than the cut.
    return draft.text.left(ChatListModel::kDraftPreviewLength).simplified();
}

} // namespace

ChatListModel::ChatListModel(QObject *parent)
    : QAbstractListModel(parent)
    , metaInfoProvider_(new ChatListMetaInfoProvider(this))
    , lastMessageProvider_(Registry::object<LastMessageProvider>())
{
    setObjectName(QStringLiteral("ChatListModel"));
    // Both providers must be set by now, since this call connects to them. The registry's provider
    // may be null and is checked there.
    makeConnections();
}

ChatListModel::~ChatListModel() = default;

// Each source is checked on its own, so a missing repository costs only its own signals. The chat
// service stands last because its absence ends the method: a connection added below it would be
// skipped as well.
void ChatListModel::makeConnections()
{
    connect(metaInfoProvider_, &ChatListMetaInfoProvider::loaded, this, &ChatListModel::onFullChatListLoaded);
    if (lastMessageProvider_)
        connect(lastMessageProvider_, &LastMessageProvider::lastMessageInfoChanged, this,
                &ChatListModel::onLastMessageInfoChanged);
    if (auto *repository = Registry::object<ChatRepository>()) {
        connect(repository, &ChatRepository::chatDataLoaded, this, &ChatListModel::onChatDataLoaded);
        connect(repository, &ChatRepository::chatNameChanged, this, &ChatListModel::onChatNameChanged);
        connect(repository, &ChatRepository::chatAvatarUrlChanged, this, &ChatListModel::onChatAvatarUrlChanged);
        connect(repository, &ChatRepository::chatMutedChanged, this, &ChatListModel::onChatMutedChanged);
        connect(repository, &ChatRepository::chatUnreadMessageCountChanged, this,
                &ChatListModel::onChatUnreadMessageCountChanged);
        connect(repository, &ChatRepository::chatDraftChanged, this, &ChatListModel::onChatDraftChanged);
        connect(repository, &ChatRepository::newChatResult, this, &ChatListModel::onNewChatResult);
        connect(repository, &ChatRepository::deleteChatResult, this, &ChatListModel::onDeleteChatResult);
        connect(repository, &ChatRepository::chatClosedAndDeletedNotify, this, &ChatListModel::onChatClosedAndDeleted);
    }
    if (auto *messages = Registry::object<IMessageRepository>()) {
        connect(messages, &IMessageRepository::lastChatMessageChanged, this, &ChatListModel::onLastMessageChanged);
    } else {
        qCritical() << objectName() << "makeConnections"
                    << "Message repository is not available!";
    }
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCritical() << objectName() << "makeConnections"
                    << "Chat service is not available!";
        return;
    }
    connect(service, &IChatService::callbackOpenSingleChatResult, this, &ChatListModel::onSingleChatOpenResult);
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    // The placeholder is counted too, so an empty list has one row and three chats make four. A
    // valid parent has no children, because the list is flat.
    return parent.isValid() ? 0 : chats_.size() + 1;
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    // QML delegates bind to these strings, so renaming one breaks them without a compile error.
    static const QHash<int, QByteArray> names {
        {ChatIdRole, QByteArrayLiteral("chatId")},
        {ChatTypeRole, QByteArrayLiteral("chatType")},
        {ChatNameRole, QByteArrayLiteral("chatName")},
        {ChatAvatarUrlRole, QByteArrayLiteral("chatAvatarUrl")},
        {ChatUnreadMentionCountRole, QByteArrayLiteral("chatUnreadMentionCount")},
        {ChatUnreadMessageCountRole, QByteArrayLiteral("chatUnreadMessageCount")},
        {ChatMutedRole, QByteArrayLiteral("chatMuted")},
        {ChatDraftPreviewRole, QByteArrayLiteral("chatDraftPreview")},
        {ChatActivitiesRole, QByteArrayLiteral("chatActivities")},
        {ChatLastMessageRole, QByteArrayLiteral("chatLastMessage")},
    };
    return names;
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    GUI_THREAD_ONLY();
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() == 0)
        return placeholderData(role);
    // Model row 1 reads chats_ index 0. The placeholder has to be answered before this, as its row
    // would map to index -1.
    const QSharedPointer<Chat> chat = getChat(chats_.at(mapFromModelRow(index.row())).chatId);
    if (!chat)
        return {};
    return chatData(*chat, role);
}

// Gives each role an empty value of a fitting type, so that a delegate made for the hidden row
// does not read undefined.
QVariant ChatListModel::placeholderData(int role)
{
    switch (role) {
    case ChatIdRole:
        return QVariant::fromValue(Int64(0));
    case ChatTypeRole:
        return int(Chat::UnknownChat);
    case ChatNameRole:
    case ChatDraftPreviewRole:
    case ChatActivitiesRole:
        return QString();
    case ChatAvatarUrlRole:
        return QUrl();
    case ChatUnreadMentionCountRole:
    case ChatUnreadMessageCountRole:
        return 0;
    case ChatMutedRole:
        return false;
    case ChatLastMessageRole:
        return QVariantMap();
    default:
        return {};
    }
}

QVariant ChatListModel::chatData(const Chat &chat, int role) const
{
    switch (role) {
    case ChatIdRole:
        return QVariant::fromValue(Int64(chat.getId()));
    case ChatTypeRole:
        return chat.getTypeInt();
    case ChatNameRole:
        return chat.getName();
    case ChatAvatarUrlRole:
        return chat.getAvatarUrl();
    case ChatUnreadMentionCountRole:
        return chat.getUnreadMentionCount();
    case ChatUnreadMessageCountRole:
        return chat.getUnreadMessageCount();
    case ChatMutedRole:
        return chat.getMuted();
    case ChatDraftPreviewRole:
        return draftPreview(chat.getDraft());
    case ChatActivitiesRole:
        return chat.getActivities();
    case ChatLastMessageRole:
        // Without a provider every chat shows a chat without a last message rather than nothing,
        // so the rows keep their shape.
        return lastMessageProvider_ ? lastMessageProvider_->getLastMessage(chat.getId()) : LastMessageMap::defaultMap();
    default:
        return {};
    }
}

// Qt's item views call fetchMore while this is true, so the first view to ask starts the load. The
// loader's loaded signal then brings the list in one piece.
bool ChatListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && metaInfoProvider_->isGhost();
}

void ChatListModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        metaInfoProvider_->requestData();
}

Int64 ChatListModel::getFirstChat() const
{
    return chats_.isEmpty() ? Int64(0) : Int64(chats_.first().chatId);
}

Int64 ChatListModel::getNextChat(Int64 chatId) const
{
    const int listIndex = getChatInfoIndex(chatId);
    // An unknown id has index -1 and must be refused before 1 is added, or it would answer the
    // first chat. In the list 7, 9, 4 the chat after 9 is 4, and after 4 comes 0.
    if (listIndex < 0 || listIndex + 1 >= chats_.size())
        return 0;
    return chats_.at(listIndex + 1).chatId;
}

Int64 ChatListModel::getPreviousChat(Int64 chatId) const
{
    const int listIndex = getChatInfoIndex(chatId);
    // Covers both an unknown id (-1) and the first chat (0), neither of which has a predecessor.
    if (listIndex <= 0)
        return 0;
    return chats_.at(listIndex - 1).chatId;
}

QVariantMap ChatListModel::getChatData(Int64 chatId) const
{
    // Reads the repository and not the rows, so a chat without a row can be answered too. The map
    // is a snapshot that does not follow later changes.
    const QSharedPointer<Chat> chat = getChat(chatId);
    if (!chat)
        return {};
    return {
        {QStringLiteral("chatId"), QVariant::fromValue(Int64(chat->getId()))},
        {QStringLiteral("muted"), chat->getMuted()},
        {QStringLiteral("type"), chat->getTypeInt()},
        {QStringLiteral("name"), chat->getName()},
        {QStringLiteral("unreadMessageCount"), chat->getUnreadMessageCount()},
        {QStringLiteral("unreadMentionsCount"), chat->getUnreadMentionCount()},
    };
}

qint64 ChatListModel::chatIdByIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() <= 0 || index.row() >= rowCount())
        return 0;
    return chats_.at(mapFromModelRow(index.row())).chatId;
}

QSharedPointer<Chat> ChatListModel::getChat(qint64 chatId) const
{
    GUI_THREAD_ONLY();
    auto *repository = Registry::object<ChatRepository>();
    if (repository == nullptr) {
        qCritical() << objectName() << "getChat"
                    << "Chat repository is not available!";
        return nullptr;
    }
    // The placeholder's id names no chat; the repository would only complain about it.
    if (chatId == 0)
        return nullptr;
    // The record can be handed out before its data has come. When the data arrives, chatDataLoaded
    // leads to onChatDataLoaded, which refreshes the row, so callers need not wait here.
    const QSharedPointer<Chat> chat = repository->getChatById(chatId);
    repository->load(chat);
    return chat;
}

QSharedPointer<Chat> ChatListModel::chatByIndex(const QModelIndex &index) const
{
    const qint64 chatId = chatIdByIndex(index);
    return chatId == 0 ? nullptr : getChat(chatId);
}

QModelIndex ChatListModel::cachedIndex(int row) const
{
    // A row out of range needs no check of its own: index() gives an invalid index for it, and
    // chatIdByIndex answers that with 0.
    const QModelIndex candidate = index(row, 0);
    if (chatIdByIndex(candidate) == 0 || !getChat(chatIdByIndex(candidate)))
        return {};
    return candidate;
}

QModelIndex ChatListModel::indexByChatId(qint64 chatId) const
{
    const int row = rowByChatId(chatId);
    return row < 0 ? QModelIndex() : index(row, 0);
}

int ChatListModel::rowByChatId(qint64 chatId) const
{
    const int listIndex = getChatInfoIndex(chatId);
    // -1 is passed on unmapped, because mapToModelRow would turn it into 0, the placeholder's row.
    return listIndex < 0 ? -1 : mapToModelRow(listIndex);
}

int ChatListModel::getChatInfoIndex(qint64 chatId) const
{
    // Any change that adds, removes or reorders entries of chats_ must call rowsChanged, or this
    // lookup keeps answering from the old positions.
    if (listIndexStale_) {
        // Filled from the bottom up because insert replaces an earlier value: for the ids 5, 8, 5
        // the hash first gets 5 at 2, then 8 at 1, then 5 at 0, and the top row wins.
        listIndexOf_.clear();
        listIndexOf_.reserve(chats_.size());
        // A chat listed twice answers its first row, as a scan from the top would.
        for (int i = chats_.size() - 1; i >= 0; --i)
            listIndexOf_.insert(chats_.at(i).chatId, i);
        listIndexStale_ = false;
    }
    return listIndexOf_.value(chatId, -1);
}

void ChatListModel::setChatMuted(Int64 chatId, bool muted)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCritical() << objectName() << "setChatMuted"
                    << "Chat service is not available!";
        return;
    }
    // The row reads its muted value from the repository's record, so the view shows the change
    // once chatMutedChanged arrives.
    service->setChatMuted(chatId, muted);
}

void ChatListModel::markRead(Int64 chatId)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCritical() << objectName() << "markRead"
                    << "Chat service is not available!";
        return;
    }
    // The row's counters stay as they are until chatUnreadMessageCountChanged is reported.
    service->requestClearChatUnreadMessageCount(chatId);
}

// The row stays until the deletion is reported back, through onDeleteChatResult or
// onChatClosedAndDeleted. Without a repository nothing is requested.
void ChatListModel::deleteChat(Int64 chatId)
{
    GUI_THREAD_ONLY();
    if (auto *repository = Registry::object<ChatRepository>())
        repository->requestDeleteChat(chatId);
}

#include "moc_chat_list_model.cpp"
