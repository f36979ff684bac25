#pragma once

#include "base/int64.h"
#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "models/chat_event.h"
#include "models/extended_list_model.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QModelIndex>
#include <QMultiHash>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

// The QML side's list of ids, for the roles that carry several.
using Int64List = QList<Int64>;
Q_DECLARE_METATYPE(Int64List)

// All three at warning and above: their debug lines show only when a logging rule asks for them.
Q_DECLARE_LOGGING_CATEGORY(lcMessagesModel)
Q_DECLARE_LOGGING_CATEGORY(lcMessagesModelInserts)
Q_DECLARE_LOGGING_CATEGORY(lcMessagesModelTrace)

// The timeline of one chat: a window of its messages, oldest first, with a date row before each
// day and at most one sign before the first unread message. The window opens around the first
// unread message, grows a page at either end, and is replaced by a jump to a message, to the last
// one or to the next mention. Pages come from the message repository, which caches the entries the
// rows show; the model keeps ids only and reads each entry anew at every data request. One request
// is in flight at a time; an answer overdue by 30 s frees the model for the next. QML creates one
// per open chat. GUI thread.
class ChatMessageModel : public ExtendedListModel
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex lastMessageIndex READ lastMessageIndex NOTIFY lastMessageIndexChanged)
    Q_PROPERTY(Int64 chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(int prefetchPortion READ prefetchPortion WRITE setPrefetchPortion NOTIFY prefetchPortionChanged)
    Q_PROPERTY(int openingRows READ openingRows WRITE setOpeningRows NOTIFY openingRowsChanged)

public:
    enum Role : int {
        Type = 0,
        Identificator = 1,
        SenderIdentificator = 2,
        Date = 3,
        DateTime = 4,
        Direction = 5,
        DeliveryStatus = 6,
        CommentsReferenceUrl = 7,
        CommentsLoaded = 8,
        CommentsCount = 9,
        CommentatorsIds = 10,
        Content = 11,
        ReplyMarkup = 12,
        Edited = 13,
        Editable = 14,
        Forwarded = 15,
        Forwardable = 16,
        ImageSize = 17,
        ReplyMessageId = 18,
        ReplyText = 19,
        ReplySenderName = 20,
        ReplyType = 21,
        RolesCount = 22,
        Invalid = 23,
    };
    Q_ENUM(Role)

    // How long an answer may be awaited before the model stops waiting for it.
    static constexpr int kAnswerDeadlineMs = 30000;
    // How long the older part of an opening page is held back: well past the frame that shows the
    // newest rows, so that frame's layout makes only those, and still before a hand can flick up
    // to the top of them.
    static constexpr int kHeldRowsDelayMs = 100;

    explicit ChatMessageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Int64 chatId() const { return chatId_; }
    // Opens the window around the chat's first unread message; 0 does nothing.
    void setChatId(Int64 chatId);
    bool isBusy() const { return busy_; }
    int prefetchPortion() const { return prefetchPortion_; }
    void setPrefetchPortion(int portion);
    // How many of the newest messages a page that opens the chat at its end puts in first; the
    // page's older messages follow shortly after, or at once when an older page is asked for. The
    // view makes a row for every message that its first layout places on screen by an estimate,
    // so a whole page made that layout reach far above the screen. 0 (the default) holds nothing.
    int openingRows() const { return openingRows_; }
    void setOpeningRows(int rows);
    QModelIndex lastMessageIndex() const;

    Q_INVOKABLE bool canFetchPrevious() const;
    Q_INVOKABLE bool canFetchNext() const;
    // The Date role of the row.
    Q_INVOKABLE QDate getDate(int index) const;
    // Every role of the message's row by name; empty when it is not among the rows.
    Q_INVOKABLE QVariantMap getMessageData(Int64 messageId) const;
    Q_INVOKABLE QString getMessageReplyText(Int64 messageId) const;
    // The newest message row the user may edit; 0 when none.
    Q_INVOKABLE Int64 getLastEditableMessage() const;
    Q_INVOKABLE int getMessageIndex(Int64 messageId) const;
    // Unread messages came in after everything was read: the sign moves before the first of them,
    // counted back from the newest row (the user's own left out). Nothing while newer rows are still
    // to come, or when the count reaches beyond the rows.
    Q_INVOKABLE void placeUnreadSign(int unread);

public slots:
    void fetchPrevious();
    void fetchNext();
    void fetchNextOtherwisePrevious();
    void showMessage(Int64 messageId);
    void showLastMessage();
    void showTheNextMention();
    void processMessageFetchResult(qlonglong chatId, const FetchOptions &options, const FetchResult &result,
                                   qlonglong requestId);
    // The deadline of the awaited answer has passed: it is forgotten and the model is free again.
    // The model's timer calls it; a test may stand in for the timer.
    void expireAwaitedAnswer();
    // The held older messages of the opening page go in now; the model's timer calls it, a test
    // may stand in for the timer.
    void insertHeldRows();
    void dumpEvents();
    void dumpIdsDates(QList<qint64> ids);
    // The repository's announcements (chat_message_model_live.cpp).
    void onMessageAdded(qlonglong chatId, qlonglong messageId);
    void onMessageChanged(qlonglong messageId);
    void onMessagesRemoved(qlonglong chatId, QList<qint64> messageIds);
    // A row's delegate asks for what the message shows of another object (an invitation card's
    // chat); the change comes back as the repository's messageChanged.
    void updateMessage(Int64 messageId);
    // A row that shows comments asks for its post's comments info: once per reference URL and
    // message for the model's life; the answer refreshes the comment roles of every row of the URL.
    void updateMessageCommentsInfo(Int64 messageId);
    void onCommentsInfoReceived(const QString &referenceUrl, const CommentsInfo &commentsInfo);

signals:
    void centerViewOnMessage(Int64 messageId);
    void busyChanged();
    void chatIdChanged(Int64 chatId);
    void prefetchPortionChanged();
    void openingRowsChanged();
    void lastMessageIndexChanged();

private:
    // Follows the registered repository's changes; without one at construction, none.
    void makeConnections();
    // Removes the rows of the ids, and the date rows their days no longer need.
    void deleteMessages(const QList<qint64> &ids);
    void clear();
    void removeRow(int row);
    // Every row in one removal, without countChanged.
    void removeAllRows();
    // A jump replaces whatever is awaited; a page at either end waits for it.
    void fetch(const FetchOptions &options, bool replacesAwaited = false);
    // The pages at the two ends, one awaited at a time.
    enum class EndPage { None, Previous, Next };
    // A page of one end asked for while the other end's is awaited: true when it is remembered.
    bool remembersWhileAwaited(EndPage page);
    void fetchEndPage(EndPage page, const FetchOptions &options);
    // The page asked for meanwhile goes out once the model is free.
    void askRemembered();
    // The awaited page is not coming (its deadline passed, or the core could not give it): the
    // model is free, and the window and what may lie beyond it stay as they were.
    void forgetAwaitedAnswer();
    void insertMessages(const QList<qint64> &ids, const FetchOptions &options);
    void insertFetchInitial(const QList<qint64> &ids);
    // The opening page's newest messages go in; its older ones are held back when it ends at the
    // chat's newest message and centres none of them.
    void insertOpeningPage(const QList<qint64> &ids);
    void dropHeldRows();
    void insertFetchPrevious(const QList<qint64> &ids);
    void insertFetchNext(const QList<qint64> &ids);
    bool appendMessages(const QList<qint64> &ids);
    void setInitialFetchCompleted(bool completed);
    void appendArrivedWhileOpening();
    void openWithoutPage();
    void setBusy(bool busy);
    void resetRows();
    int getClampedPrefetchPortion() const;
    qint64 getOldestMessageId() const;
    qint64 getNewestMessageId() const;
    int getMessageIdRow(qint64 messageId) const;
    bool validChatId() const { return chatId_ != 0; }
    bool validateChatId(qint64 chatId) const { return chatId == chatId_; }

    // The rows' data (chat_message_model_data.cpp).
    QVariant getData(int row, Role role) const;
    QVariant getMessageData(IMessageRepository *repository, qint64 messageId, Role role) const;
    QVariant getReplyData(IMessageRepository *repository, const QSharedPointer<MessageEntry> &entry, Role role) const;
    QVariantMap getRowData(int row) const;
    static QByteArray roleName(Role role);
    static Role intToRole(int role);
    QList<ChatEvent> processIdsToEvents(const QList<qint64> &ids, const QDate &previousDate) const;
    QDateTime getMessageDateTime(qint64 messageId) const;
    QDate getEventDate(int row) const;
    // A row whose entry left the cache asks the repository for it once; the row is refreshed
    // when it is back.
    void recoverEntry(qint64 messageId) const;
    void onEntryRecovered(qint64 messageId, const QSharedPointer<MessageEntry> &entry);
    // A quoted message not in the cache is asked for once; one the core no longer has, or that
    // was deleted while the chat was open, is quoted as deleted.
    void recoverReply(qint64 replyId) const;
    void onReplyRecovered(qint64 replyId, const QSharedPointer<MessageEntry> &entry);
    // An opening the core answered without its first unread message asks for the newest page and
    // finds it there: true while that page is awaited.
    bool findTheFirstUnreadItself(FetchOptions &options, const FetchResult &result);
    qint64 unreadCountedFromTheEnd(const QList<qint64> &ids, int unread) const;
    int chatUnreadMessageCount() const;
    // The rows that quote one of the messages, for the reply roles given.
    void refreshRepliesTo(const QList<qint64> &quotedIds, const QVector<int> &roles);
    inline static const QVector<int> kAllReplyRoles {ReplyMessageId, ReplyText, ReplySenderName, ReplyType};
    IMessageRepository *repository(const char *operation) const;

    qint64 chatId_ = 0;
    QList<ChatEvent> events_;
    qint64 requestId_ = 0;
    QVector<qint64> pendingMessageIds_;
    qint64 messageToCenter_ = 0;
    int prefetchPortion_ = 0;
    int openingRows_ = 0;
    // The opening page's older messages, oldest first, not yet among the rows.
    QList<qint64> heldIds_;
    QTimer heldRowsTimer_;
    bool initialFetchCompleted_ = false;
    bool canFetchPrevious_ = false;
    bool canFetchNext_ = false;
    bool fetchPreviousIfNextEmpty_ = false;
    // The end page awaited, and the other one asked for meanwhile: the view asks only as it
    // reaches an end, and one reached while the other end's page was on its way stays reached.
    EndPage awaitedEnd_ = EndPage::None;
    EndPage askedMeanwhile_ = EndPage::None;
    bool aroundFirstUnread_ = false;
    // The chat's unread count while an opening looks for its first unread in the newest page, else -1.
    int unreadFromTheEnd_ = -1;
    bool busy_ = false;
    QTimer answerDeadline_;
    mutable QSet<qint64> recovering_;
    mutable QSet<qint64> recoveringReplies_;
    QSet<qint64> goneReplies_;
    // The messages that asked for each reference URL's comments, and the last info of each URL.
    QMultiHash<QString, qint64> messageIdsByCommentsUrl_;
    QHash<QString, CommentsInfo> commentsInfo_;
};
