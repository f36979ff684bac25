#pragma once

#include "base/int64.h"
#include "models/chat_meta_information.h"
#include "records/chat.h"

#include "core/types/group_chat_results.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVariantMap>

#include <functional>

class ChatListMetaInfoProvider;
class LastMessageProvider;
class MessageEntry;

Q_DECLARE_LOGGING_CATEGORY(lcChatListModel)

// The user's chats for the chat list panel, the most recent activity first. Row 0 is a placeholder
// that belongs to no chat (the view hides it); chat rows are rows 1 to n. A row keeps only its chat
// id and two times: every other value is read from the chat repository's record, the last message
// from the registered last-message provider, when the view asks.
// The whole list is taken over once, through the loader; afterwards only signals change it (a new
// or opened chat inserts, a deleted chat removes, a new last message moves, a changed field
// refreshes). Chats announced while the full list is still on its way are kept and inserted after
// it. QML creates it (com.desktop.models). GUI thread.
class ChatListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role : int {
        ChatIdRole = Qt::UserRole + 200,
        ChatTypeRole,
        ChatNameRole,
        ChatAvatarUrlRole,
        ChatUnreadMentionCountRole,
        ChatUnreadMessageCountRole,
        ChatMutedRole,
        ChatDraftPreviewRole,
        ChatActivitiesRole,
        ChatLastMessageRole,
    };
    Q_ENUM(Role)

    // How many characters of a draft are taken before its white space is simplified.
    static constexpr int kDraftPreviewLength = 1000;

    explicit ChatListModel(QObject *parent = nullptr);
    ~ChatListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // True for the invalid parent exactly while the loader has not been taken by the repository.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Navigation over the chat rows (never the placeholder); 0 where there is no such chat.
    Q_INVOKABLE Int64 getFirstChat() const;
    Q_INVOKABLE Int64 getNextChat(Int64 chatId) const;
    Q_INVOKABLE Int64 getPreviousChat(Int64 chatId) const;
    // The context menu's data of a chat: chatId, muted, type, name, unreadMessageCount and
    // unreadMentionsCount; empty when there is no record.
    Q_INVOKABLE QVariantMap getChatData(Int64 chatId) const;
    // The context menu's actions, passed on to the chat service or the chat repository; the row
    // changes when the repository reports the change (a deletion removes it).
    Q_INVOKABLE void setChatMuted(Int64 chatId, bool muted);
    Q_INVOKABLE void markRead(Int64 chatId);
    Q_INVOKABLE void deleteChat(Int64 chatId);

    bool isInitialized() const { return initialized_; }
    // 0 for the placeholder row and for any index outside the rows.
    qint64 chatIdByIndex(const QModelIndex &index) const;
    // The repository's record, asked to load; null for id 0 (the placeholder) or without a repository.
    QSharedPointer<Chat> getChat(qint64 chatId) const;
    QSharedPointer<Chat> chatByIndex(const QModelIndex &index) const;
    // The row's index when it is a chat row with a record; invalid otherwise.
    QModelIndex cachedIndex(int row) const;
    QModelIndex indexByChatId(qint64 chatId) const;
    int rowByChatId(qint64 chatId) const;
    int getChatInfoIndex(qint64 chatId) const;
    static int mapFromModelRow(int modelRow) { return modelRow - 1; }
    static int mapToModelRow(int listIndex) { return listIndex + 1; }

    // The list changes; each refuses before the full list with a warning, and says whether it acted.
    // insertChat does not look for an existing row of the chat: its callers do.
    bool insertChat(qint64 chatId, const ChatMetaInformation &info);
    // Places the chat by the record's lastMessageDateTime; the rest of the row stays.
    bool moveChat(qint64 chatId, const ChatMetaInformation &info);
    bool removeChat(qint64 chatId);

public slots:
    void onFullChatListLoaded(const QList<ChatMetaInformation> &chats);
    void onLastMessageInfoChanged(qlonglong chatId);
    void onChatDataLoaded(qlonglong chatId);
    void onChatNameChanged(qlonglong chatId);
    void onChatAvatarUrlChanged(qlonglong chatId);
    void onChatMutedChanged(qlonglong chatId);
    void onChatUnreadMessageCountChanged(qlonglong chatId);
    void onChatDraftChanged(qlonglong chatId);
    void onNewChatResult(QSharedPointer<Chat> chat, CoreApi::NewChatResult result);
    void onDeleteChatResult(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result);
    // A chat closed and deleted on the server goes from the list whether or not a screen shows it.
    void onChatClosedAndDeleted(QSharedPointer<Chat> chat);
    // The chat's last message came at dateTime (invalid: it has none now): a chat with a row moves
    // to its place; one without a row is not inserted. What the message repository's last-message
    // signal leads to.
    void onLastMessageDateTimeChanged(qlonglong chatId, const QDateTime &dateTime);
    // The message repository's word on a chat's last message: the chat moves by its time, a null
    // message back to the chat's creation time.
    void onLastMessageChanged(qlonglong chatId, QSharedPointer<MessageEntry> message);
    void onSingleChatOpenResult(qint64 chatId);

private:
    void makeConnections();
    // The value of a role for a chat row's record.
    QVariant chatData(const Chat &chat, int role) const;
    // The placeholder row's value of a role.
    static QVariant placeholderData(int role);
    // dataChanged of the chat's row alone, after the per-chat slots' common checks.
    void refreshRow(const char *slot, qlonglong chatId, const QVector<int> &roles);
    // A chat that has no row gets one at the place of its creation time; before the full list its id
    // is kept for after it.
    void insertAnnouncedChat(const QSharedPointer<Chat> &chat);
    // The first index whose row does not come before info: where info belongs.
    int lowerBound(const ChatMetaInformation &info) const;
    // Called right after chats_ changes, before the change is announced, so the views' handlers
    // already find the rows where they now are.
    void rowsChanged() { listIndexStale_ = true; }

    bool initialized_ = false;
    QList<ChatMetaInformation> chats_;
    // The list index of each chat id, rebuilt on the first lookup after a change: every returning
    // record and every filter pass looks a row up, and a scan each time made them quadratic.
    mutable QHash<qint64, int> listIndexOf_;
    mutable bool listIndexStale_ = true;
    ChatListMetaInfoProvider *metaInfoProvider_ = nullptr;
    // The registry's, looked up once; null when none was registered, or once it is gone.
    QPointer<LastMessageProvider> lastMessageProvider_;
    // Chats announced before the full list arrived, in arrival order.
    QList<qint64> announcedBeforeLoad_;
    // Chats whose rows a closed-and-deleted notice took: the success of their deletion that the
    // chat's screen reports afterwards is expected and finds no row.
    QSet<qint64> droppedByNotice_;
};
