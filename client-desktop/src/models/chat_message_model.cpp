/*
 * Keeps a chat's timeline as rows of messages and day dates, filled page by page from the message
 * repository. Openings, jumps and scrolling all end in fetch(), which awaits one answer at a time,
 * known by requestId_. processMessageFetchResult takes that answer, notes whether either end has
 * more, and insertMessages places the ids above or below the rows by their time. While busy_ is
 * set, a page wanted at the other end is remembered and asked for afterwards. A failed or overdue
 * answer goes through forgetAwaitedAnswer, which frees the model again.
 */
#include "models/chat_message_model.h"

#include "base/gui_affinity.h"
#include "records/chat.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QMetaEnum>

#include <utility>

Q_LOGGING_CATEGORY(lcMessagesModel, "app.messagesModel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMessagesModelInserts, "app.messagesModel.inserts", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMessagesModelTrace, "app.messagesModel.trace", QtWarningMsg)

namespace {

using Relative = CoreApi::RelativeMessageType;

const char *relativeName(Relative relative)
{
    switch (relative) {
    case Relative::MessageId:
        return "MessageId";
    case Relative::LastMessage:
        return "LastMessage";
    case Relative::FirstUnreadMessage:
        return "FirstUnreadMessage";
    case Relative::FistUnreadMentionMessage:
        return "FistUnreadMentionMessage";
    }
    return "::CoreApi::RelativeMessageType(<Invalid>)";
}

// The offset counts from the reference message: fetchPrevious passes -portion to start that far
// before the oldest row, fetchNext passes 1 to start right after the newest.
FetchOptions request(Relative relative, qint64 reference, int offset, int count)
{
    FetchOptions options;
    options.relativeMessage = relative;
    options.referenceMessageId = reference;
    options.offset = offset;
    options.count = count;
    return options;
}

} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent) : ExtendedListModel(parent)
{
    setObjectName(QStringLiteral("ChatMessageModel"));
    prefetchPortion_ = fetchPortion() / 2 - 1;
    answerDeadline_.setSingleShot(true);
    answerDeadline_.setInterval(kAnswerDeadlineMs);
    connect(&answerDeadline_, &QTimer::timeout, this, &ChatMessageModel::expireAwaitedAnswer);
    heldRowsTimer_.setSingleShot(true);
    connect(&heldRowsTimer_, &QTimer::timeout, this, &ChatMessageModel::insertHeldRows);
    makeConnections();
}

// Looked up again for each operation and null when there is none, which is logged under the
// operation's name; callers have to check the result.
IMessageRepository *ChatMessageModel::repository(const char *operation) const
{
    auto *repository = Registry::object<IMessageRepository>();
    if (repository == nullptr)
        qCCritical(lcMessagesModel) << objectName() << operation << "Message repository is not available!";
    return repository;
}

void ChatMessageModel::setChatId(Int64 chatId)
{
    GUI_THREAD_ONLY();
    if (chatId == 0)
        return;
    chatId_ = chatId;
    awaitedEnd_ = EndPage::None;
    askedMeanwhile_ = EndPage::None;
    dropHeldRows();
    setInitialFetchCompleted(false);
    messageToCenter_ = 0;
    unreadFromTheEnd_ = -1;
    // fetchPrevious() below asks canFetchPrevious() first, so this flag has to be up before the
    // call. The newer end stays closed until the opening page says whether anything follows it.
    canFetchPrevious_ = true;
    canFetchNext_ = false;
    aroundFirstUnread_ = true;
    fetchPrevious();
    emit chatIdChanged(chatId);
}

void ChatMessageModel::setPrefetchPortion(int portion)
{
    if (portion == prefetchPortion_)
        return;
    prefetchPortion_ = portion;
    emit prefetchPortionChanged();
}

void ChatMessageModel::setOpeningRows(int rows)
{
    if (rows == openingRows_)
        return;
    openingRows_ = rows;
    emit openingRowsChanged();
}

QModelIndex ChatMessageModel::lastMessageIndex() const
{
    return events_.isEmpty() ? QModelIndex() : index(events_.size() - 1, 0);
}

void ChatMessageModel::setInitialFetchCompleted(bool completed)
{
    initialFetchCompleted_ = completed;
    // The messages held back are dropped in both directions, at the start of an opening and at its
    // end; whoever wants them shown has to append them before calling this.
    pendingMessageIds_.clear();
    if (completed)
        aroundFirstUnread_ = false;
}

void ChatMessageModel::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

bool ChatMessageModel::canFetchPrevious() const
{
    if (fetchPortion() == 0) {
        qCDebug(lcMessagesModel) << "canFetchPrevious"
                                 << "fetch is prevented by portion == 0";
        return false;
    }
    // Held rows count as older messages still to come, even when the repository has none left: the
    // view has to keep asking for them.
    return validChatId() && (canFetchPrevious_ || !heldIds_.isEmpty());
}

bool ChatMessageModel::canFetchNext() const
{
    if (fetchPortion() == 0) {
        qCDebug(lcMessagesModel) << "canFetchNext"
                                 << "fetch is prevented by portion == 0";
        return false;
    }
    return !events_.isEmpty() && validChatId() && canFetchNext_;
}

void ChatMessageModel::fetchPrevious()
{
    qCDebug(lcMessagesModel) << "fetchPrevious";
    if (!canFetchPrevious())
        return;
    // Asked for while the view lays out its first rows: the held ones go in on the next turn.
    if (!heldIds_.isEmpty()) {
        heldRowsTimer_.start(0);
        return;
    }
    const int portion = fetchPortion();
    // The opening page is centred on the first unread message: with a portion of 50 it asks for
    // offset -25 and count 50. In an empty model the reference is 0, which leaves finding that
    // message to the one who answers.
    if (aroundFirstUnread_)
        fetch(request(Relative::FirstUnreadMessage, events_.isEmpty() ? 0 : getOldestMessageId(), -(portion / 2),
                      portion));
    else if (events_.isEmpty())
        fetch(request(Relative::MessageId, 0, 0, portion));
    else if (!remembersWhileAwaited(EndPage::Previous))
        fetchEndPage(EndPage::Previous, request(Relative::MessageId, getOldestMessageId(), -portion, portion));
}

void ChatMessageModel::fetchNext()
{
    qCDebug(lcMessagesModel) << "fetchNext";
    // No newer page is asked for, so the wish to fall back to an older one is dropped too; kept,
    // it would act on the empty answer of some later request.
    if (!canFetchNext()) {
        fetchPreviousIfNextEmpty_ = false;
        return;
    }
    if (!remembersWhileAwaited(EndPage::Next))
        fetchEndPage(EndPage::Next, request(Relative::MessageId, getNewestMessageId(), 1, fetchPortion()));
}

void ChatMessageModel::fetchNextOtherwisePrevious()
{
    if (busy_)
        return;
    // The flag is read when the newer page comes back empty: processMessageFetchResult then clears
    // it and asks for an older page.
    fetchPreviousIfNextEmpty_ = true;
    fetchNext();
}

// True means the request was noted and the caller must not fetch. That happens only while the page
// of the opposite end is awaited: fetchNext during an older page stores Next, and askRemembered
// fetches it later. For the same end, or during an opening or a jump, it returns false, and
// fetchEndPage then drops the request because the model is busy.
bool ChatMessageModel::remembersWhileAwaited(EndPage page)
{
    if (!busy_ || awaitedEnd_ == EndPage::None || awaitedEnd_ == page)
        return false;
    askedMeanwhile_ = page;
    return true;
}

void ChatMessageModel::fetchEndPage(EndPage page, const FetchOptions &options)
{
    if (busy_)
        return;
    fetch(options);
    // Set only after fetch(), which clears awaitedEnd_ itself; and only if the model became busy,
    // since a refused request leaves no end to wait for.
    if (busy_)
        awaitedEnd_ = page;
}

void ChatMessageModel::askRemembered()
{
    // Asked for again by the answer itself (an empty newer page falls back to an older one).
    if (busy_) {
        if (awaitedEnd_ == askedMeanwhile_)
            askedMeanwhile_ = EndPage::None;
        return;
    }
    // Emptied before the call, so one remembered request is tried once, even if canFetchPrevious()
    // or canFetchNext() turns it down.
    const EndPage asked = std::exchange(askedMeanwhile_, EndPage::None);
    if (asked == EndPage::None)
        return;
    if (asked == EndPage::Previous)
        fetchPrevious();
    else
        fetchNext();
}

// With replacesAwaited the request goes out even while another is awaited. The older answer may
// still arrive, but its id no longer equals requestId_, and processMessageFetchResult ignores it.
void ChatMessageModel::fetch(const FetchOptions &options, bool replacesAwaited)
{
    if (busy_ && !replacesAwaited)
        return;
    // A jump replaces the awaited page, and with it the other end's asked for meanwhile.
    awaitedEnd_ = EndPage::None;
    askedMeanwhile_ = EndPage::None;
    qCDebug(lcMessagesModelTrace).nospace() << "fetch(relativeMessage = " << relativeName(options.relativeMessage)
                                            << ", referenceMessageId = " << options.referenceMessageId
                                            << ", offset = " << options.offset << ", count = " << options.count;
    IMessageRepository *messages = repository("fetch");
    if (messages == nullptr)
        return;
    const qint64 requestId = messages->requestFetchChatMessages(
        chatId_, options, IMessageRepository::FetchDelegate(this, &ChatMessageModel::processMessageFetchResult));
    // A refused request has no answer to wait for: the model stays free. A jump that replaces the
    // awaited answer makes that one stale by its id.
    requestId_ = requestId;
    if (requestId == 0) {
        answerDeadline_.stop();
        setBusy(false);
        openWithoutPage();
        return;
    }
    // Starting a running timer restarts it, so a request that replaces another gets the full
    // deadline.
    answerDeadline_.start();
    setBusy(true);
}

void ChatMessageModel::expireAwaitedAnswer()
{
    if (requestId_ == 0)
        return;
    qCWarning(lcMessagesModel) << objectName() << "expireAwaitedAnswer"
                               << "no answer to request" << requestId_;
    forgetAwaitedAnswer();
}

// Shared by the overdue and the failed answer. With requestId_ at 0 an answer that still comes in
// late no longer matches and is ignored. The model has to be free before askRemembered(), which
// fetches only when busy_ is down. canFetchPrevious_ and canFetchNext_ stay as they were, so the
// same end can be asked for again.
void ChatMessageModel::forgetAwaitedAnswer()
{
    requestId_ = 0;
    answerDeadline_.stop();
    awaitedEnd_ = EndPage::None;
    setBusy(false);
    openWithoutPage();
    askRemembered();
}

void ChatMessageModel::resetRows()
{
    // A jump replaces the window, also one still opening around the first unread message: its
    // page is no longer awaited, and no other page makes the sign.
    aroundFirstUnread_ = false;
    unreadFromTheEnd_ = -1;
    dropHeldRows();
    beginResetModel();
    events_.clear();
    endResetModel();
    emit countChanged();
}

void ChatMessageModel::showMessage(Int64 messageId)
{
    IMessageRepository *messages = repository("showMessage");
    if (messages == nullptr || !messages->findMessage(messageId))
        return;
    // A message already among the rows is only centred; the window is neither emptied nor fetched
    // again.
    if (getMessageIdRow(messageId) >= 0) {
        emit centerViewOnMessage(messageId);
        return;
    }
    messageToCenter_ = messageId;
    setInitialFetchCompleted(false);
    // Both ends are opened before the request because the answer can only close them:
    // processMessageFetchResult combines each flag with the answer by &&, and one left false would
    // stay false.
    canFetchPrevious_ = true;
    canFetchNext_ = true;
    resetRows();
    // The page begins before the message so that it has rows on both sides: with a portion of 50
    // and the default prefetch of 24 this asks for offset -25 and count 50.
    fetch(request(Relative::MessageId, messageId, -getClampedPrefetchPortion(), fetchPortion()), true);
}

void ChatMessageModel::showLastMessage()
{
    messageToCenter_ = 0;
    setInitialFetchCompleted(false);
    canFetchPrevious_ = true;
    // The window ends at the last message, so the newer end is closed here and stays closed
    // whatever the answer says about newer messages.
    canFetchNext_ = false;
    resetRows();
    fetch(request(Relative::LastMessage, 0, 0, fetchPortion()), true);
}

void ChatMessageModel::showTheNextMention()
{
    messageToCenter_ = 0;
    setInitialFetchCompleted(false);
    canFetchPrevious_ = true;
    canFetchNext_ = true;
    resetRows();
    // The mention's id is not known yet, hence the reference 0; the answer's options bring it, and
    // processMessageFetchResult then makes it the message to centre.
    fetch(request(Relative::FistUnreadMentionMessage, 0, -getClampedPrefetchPortion(), fetchPortion()), true);
}

void ChatMessageModel::processMessageFetchResult(qlonglong chatId, const FetchOptions &answered,
                                                 const FetchResult &result, qlonglong requestId)
{
    // The opening may place its first unread itself.
    FetchOptions options = answered;
    qCDebug(lcMessagesModelTrace) << "processMessageFetchResult" << chatId << relativeName(options.relativeMessage)
                                  << options.referenceMessageId << result.ids;
    if (!validateChatId(chatId))
        return;
    // Answers to requests that were replaced or given up end here, before they can touch the rows,
    // the flags or the deadline of the current request.
    if (requestId != requestId_) {
        qCWarning(lcMessagesModel) << "processMessageFetchResult"
                                   << "ignore request" << requestId << "(waiting for)" << requestId_;
        return;
    }
    if (result.failed) {
        // Nothing newer or older is known from it: that end is asked for again when it is reached.
        qCWarning(lcMessagesModel) << objectName() << "processMessageFetchResult"
                                   << "no page for request" << requestId;
        forgetAwaitedAnswer();
        return;
    }
    requestId_ = 0;
    answerDeadline_.stop();
    awaitedEnd_ = EndPage::None;
    // True means this answer was set aside and another request is on its way; the model stays
    // busy, and the opening goes on with the next answer.
    if (aroundFirstUnread_ && events_.isEmpty() && findTheFirstUnreadItself(options, result))
        return;
    // The opening page sets both ends outright, since setChatId could only guess them. Later pages
    // can only close an end: an older page naturally has newer messages after it, and false &&
    // true keeps a finished newer end from being opened again.
    if (aroundFirstUnread_) {
        canFetchPrevious_ = result.hasPrevious;
        canFetchNext_ = result.hasNext;
        messageToCenter_ = options.referenceMessageId;
    } else {
        canFetchPrevious_ = canFetchPrevious_ && result.hasPrevious;
        canFetchNext_ = canFetchNext_ && result.hasNext;
    }
    if (options.relativeMessage == Relative::FistUnreadMentionMessage && options.referenceMessageId != 0)
        messageToCenter_ = options.referenceMessageId;
    if (!result.ids.isEmpty()) {
        // busy_ comes down only after the rows are in. A view that asks for more while it is told
        // of them gets no second fetch in the middle of the insertion.
        insertMessages(result.ids, options);
        setBusy(false);
    } else if (fetchPreviousIfNextEmpty_) {
        // The model has to be free before fetchPrevious(), as fetchEndPage does nothing while
        // busy_ is set.
        fetchPreviousIfNextEmpty_ = false;
        setBusy(false);
        fetchPrevious();
    } else {
        setBusy(false);
    }
    // Has to come before setInitialFetchCompleted(true), which clears the waiting ids and makes
    // this call do nothing.
    appendArrivedWhileOpening();
    setInitialFetchCompleted(true);
    askRemembered();
}

void ChatMessageModel::appendArrivedWhileOpening()
{
    if (initialFetchCompleted_)
        return;
    const qint64 newest = getNewestMessageId();
    // Works on a copy, so the list may change while rows are announced. Only ids above the page's
    // newest are added: with 40 as the newest, 38 is skipped and 41 appended. An empty model gives
    // 0 as its newest, so any positive id passes. What appendMessages refuses because newer pages
    // remain is left to those pages.
    for (const qint64 messageId : QVector<qint64>(pendingMessageIds_)) {
        if (messageId > newest)
            appendMessages({messageId});
    }
    pendingMessageIds_.clear();
}

// No opening page comes for the awaited request (refused, or its answer overdue): what arrived
// meanwhile is shown, and what comes next is appended as it comes, as after an opening page; a
// chat whose first page never came (a new device's empty chat) would otherwise hold them back
// until it is opened again. The next page asked still opens the way this one was to.
void ChatMessageModel::openWithoutPage()
{
    appendArrivedWhileOpening();
    // The field is set directly because setInitialFetchCompleted(true) would also clear
    // aroundFirstUnread_, and the next page would no longer open around the first unread message.
    initialFetchCompleted_ = true;
}

// Works in up to two steps. An answer without a first unread either gets one counted from its end,
// if it reaches the newest message, or leads to a second request for the newest page, with the
// count kept in unreadFromTheEnd_. The answer to that request is then counted in the same way. The
// result goes into options.referenceMessageId, from which the caller takes the message to centre.
bool ChatMessageModel::findTheFirstUnreadItself(FetchOptions &options, const FetchResult &result)
{
    if (options.relativeMessage == Relative::FirstUnreadMessage && options.referenceMessageId == 0) {
        // The core had no place for it (the message after the last read one is the user's own, or
        // one this device never stored): the newest page instead, the unread counted from its end.
        // A page that ends at the newest message is counted in as it is.
        qCDebug(lcMessagesModel) << "findTheFirstUnreadItself"
                                 << "no first unread in the answer of" << result.ids.size();
        const int unread = chatUnreadMessageCount();
        if (!result.hasNext) {
            options.referenceMessageId = unreadCountedFromTheEnd(result.ids, unread);
            return false;
        }
        unreadFromTheEnd_ = unread;
        // The page that ends at the last message, the offset saying so as for any anchor.
        const int count = qMax(fetchPortion(), unread + fetchPortion() / 2);
        // The page has room for all the unread and half a portion of context: with a portion of
        // 50, 10 unread ask for 50 messages from offset -49, and 80 unread ask for 105 from offset
        // -104. The replacing form is needed because busy_ is still set from the request just
        // answered.
        fetch(request(Relative::LastMessage, 0, 1 - count, count), true);
        return true;
    }
    // The value -1 means no count is waiting; 0 is a real count and yields no message to centre.
    if (options.relativeMessage == Relative::LastMessage && unreadFromTheEnd_ >= 0) {
        options.referenceMessageId = unreadCountedFromTheEnd(result.ids, unreadFromTheEnd_);
        unreadFromTheEnd_ = -1;
    }
    return false;
}

qint64 ChatMessageModel::unreadCountedFromTheEnd(const QList<qint64> &ids, int unread) const
{
    IMessageRepository *messages = repository("unreadCountedFromTheEnd");
    if (messages == nullptr || unread <= 0)
        return 0;
    // The user's own messages are never unread; a page shorter than the count ends at its oldest.
    qint64 first = 0;
    // Goes from the newest message back. For ids 11, 12, 13, 14 with 13 outgoing and 2 unread, 14
    // is counted, 13 passed over, 12 counted, and 12 is returned. A message the repository does
    // not find counts as unread; a page of outgoing messages alone gives 0.
    for (int row = ids.size() - 1; row >= 0 && unread > 0; --row) {
        const QSharedPointer<MessageEntry> entry = messages->findMessage(ids.at(row));
        if (entry && entry->direction() == MessageEntry::Outgoing)
            continue;
        first = ids.at(row);
        --unread;
    }
    return first;
}

int ChatMessageModel::chatUnreadMessageCount() const
{
    auto *chats = Registry::object<ChatRepository>();
    const QSharedPointer<Chat> chat = chats != nullptr ? chats->getChatById(chatId_) : nullptr;
    return chat ? chat->getUnreadMessageCount() : 0;
}

// Needs at least one id, oldest first, because the times of the first and last id decide where the
// page goes.
void ChatMessageModel::insertMessages(const QList<qint64> &ids, const FetchOptions &options)
{
    qCDebug(lcMessagesModelInserts) << "insertMessages"
                                    << "(referenceId:" << options.referenceMessageId << ", flags:" << options.flags
                                    << ", insertion ids:" << ids << ")";
    qCDebug(lcMessagesModelInserts) << "insertMessages"
                                    << "First new message date/time is" << getMessageDateTime(ids.first());
    qCDebug(lcMessagesModelInserts) << "insertMessages"
                                    << "Lookup for the proper message event position. ReferenceId is"
                                    << options.referenceMessageId;
    qCDebug(lcMessagesModelInserts) << "insertMessages"
                                    << "There are already" << events_.size() << "events in the model:" << events_;
    qCDebug(lcMessagesModelInserts) << "before insert";
    dumpEvents();
    // With rows from 10:00 to 12:00, a page from 09:00 to 09:50 goes above them and one from 12:05
    // to 12:30 below. A page that overlaps the rows is not inserted, only logged.
    const QDateTime first = getMessageDateTime(ids.first());
    const QDateTime last = getMessageDateTime(ids.last());
    if (events_.isEmpty()) {
        insertOpeningPage(ids);
    } else if (options.referenceMessageId == 0) {
        qCCritical(lcMessagesModelInserts)
            << "Internal error: the model events list is empty and fetch request reference messageId is not set";
    } else if (last < getMessageDateTime(getOldestMessageId())) {
        // The oldest message row, not row 1: that may be the unread sign, which has no time.
        insertFetchPrevious(ids);
    } else if (getMessageDateTime(getNewestMessageId()) < first) {
        insertFetchNext(ids);
    } else {
        qCCritical(lcMessagesModelInserts)
            << "Internal error: the fetch result is not recognized as any previous or next messages fetch";
    }
    qCDebug(lcMessagesModelInserts) << "after insert";
    dumpEvents();
    emit countChanged();
    // Done after the insertion, as centring needs the row to exist. The wish is cleared only once
    // it is met, so a message not among the rows yet is tried again with the next page.
    if (messageToCenter_ != 0) {
        if (getMessageIdRow(messageToCenter_) >= 0) {
            emit centerViewOnMessage(messageToCenter_);
            messageToCenter_ = 0;
        } else {
            qCDebug(lcMessagesModelInserts) << "Message to centerOn is not loaded yet";
        }
    }
}

void ChatMessageModel::insertFetchInitial(const QList<qint64> &ids)
{
    if (!events_.isEmpty()) {
        qCCritical(lcMessagesModel) << "The model must be empty for the initial fetch";
        return;
    }
    const QList<ChatEvent> events = processIdsToEvents(ids, QDate());
    // The rows are built before the notice because their number can differ from that of the ids:
    // date rows are among them.
    beginInsertRows(QModelIndex(), 0, events.size() - 1);
    events_ = events;
    endInsertRows();
}

void ChatMessageModel::insertOpeningPage(const QList<qint64> &ids)
{
    // Only a page that ends at the newest message and is shown from its end (its message to centre,
    // if any, the newest one): rows put in above a message centred higher up would move it off the
    // middle.
    const int held = openingRows_ > 0 && !canFetchNext_ ? ids.size() - openingRows_ : 0;
    if (held <= 0 || (messageToCenter_ != 0 && messageToCenter_ != ids.last())) {
        insertFetchInitial(ids);
        return;
    }
    // With 20 opening rows and a page of 50, the oldest 30 ids wait here and the newest 20 are
    // shown. They are stored before the insertion because the view may ask for older rows while it
    // lays out the first ones, and fetchPrevious must then find them instead of fetching from the
    // repository.
    heldIds_ = ids.mid(0, held);
    insertFetchInitial(ids.mid(held));
    heldRowsTimer_.start(kHeldRowsDelayMs);
}

void ChatMessageModel::insertHeldRows()
{
    heldRowsTimer_.stop();
    if (heldIds_.isEmpty() || events_.isEmpty())
        return;
    // Taken out before the insertion, so that a fetchPrevious() set off by the new rows does not
    // find them held and start the timer again.
    const QList<qint64> ids = heldIds_;
    heldIds_.clear();
    insertFetchPrevious(ids);
    emit countChanged();
}

// The held ids belong to the window being replaced; left in place, the timer would put them above
// the rows of the next one.
void ChatMessageModel::dropHeldRows()
{
    heldRowsTimer_.stop();
    heldIds_.clear();
}

void ChatMessageModel::insertFetchNext(const QList<qint64> &ids)
{
    if (events_.isEmpty()) {
        qCCritical(lcMessagesModel) << "The model must have something to proceed fetch next";
        return;
    }
    // The day of the last row is passed along so that a page continuing that day does not begin
    // with a second date row.
    const QList<ChatEvent> events = processIdsToEvents(ids, getEventDate(events_.size() - 1));
    if (events.isEmpty())
        return;
    beginInsertRows(QModelIndex(), events_.size(), events_.size() + events.size() - 1);
    events_.append(events);
    endInsertRows();
}

void ChatMessageModel::insertFetchPrevious(const QList<qint64> &ids)
{
    if (events_.isEmpty()) {
        qCCritical(lcMessagesModel) << "The model must have something to proceed fetch previous";
        return;
    }
    // Counts on row 0 being the date row of the oldest day shown; the message rows made below
    // carry a null date and could not name it.
    const QDate firstDay = events_.first().date;
    const auto dayOf = [this](qint64 id) { return getMessageDateTime(id).date(); };
    int split = ids.size();
    if (dayOf(ids.first()) == firstDay) {
        split = 0;
    } else {
        int lastOther = ids.size() - 1;
        while (lastOther >= 0 && dayOf(ids.at(lastOther)) == firstDay)
            --lastOther;
        // Splits the page where the first shown day begins. If the rows start with Tuesday and the
        // page holds two messages of Monday and two of Tuesday, lastOther stops at 1 and split is
        // 2. A page all of Tuesday gives 0, one without Tuesday its full size.
        split = lastOther + 1;
    }
    const QList<qint64> older = ids.mid(0, split);
    const QList<qint64> sameDay = ids.mid(split);
    if (!sameDay.isEmpty()) {
        qCDebug(lcMessagesModelInserts) << "insertFetchPrevious"
                                        << "insert messages for the first (old) day";
        dumpIdsDates(older);
        // Messages of the shown day go right under its date row, from row 1 on. This has to happen
        // before the older days are put on top, while that date row is still row 0.
        beginInsertRows(QModelIndex(), 1, sameDay.size());
        QList<ChatEvent> events;
        events.reserve(sameDay.size());
        for (const qint64 id : sameDay)
            events.append({id, QDate(), 0});
        for (int i = 0; i < events.size(); ++i)
            events_.insert(1 + i, events.at(i));
        endInsertRows();
    }
    if (!older.isEmpty()) {
        const QList<ChatEvent> events = processIdsToEvents(older, QDate());
        beginInsertRows(QModelIndex(), 0, events.size() - 1);
        events_ = events + events_;
        endInsertRows();
    }
}

bool ChatMessageModel::appendMessages(const QList<qint64> &ids)
{
    if (events_.isEmpty()) {
        insertFetchInitial(ids);
        return true;
    }
    // While newer pages remain, appending would leave a gap between the rows and the new message;
    // false tells the caller that nothing was added.
    if (canFetchNext())
        return false;
    // The reference has to be a real id: insertMessages turns down a page with reference 0 once
    // the model has rows.
    FetchOptions options = request(Relative::MessageId, getNewestMessageId(), 0, 0);
    options.flags = 1;
    insertMessages(ids, options);
    return true;
}

int ChatMessageModel::getClampedPrefetchPortion() const
{
    // At least half a portion: for a portion of 50 the constructor's default of 24 is raised to
    // 25, and only a prefetch set higher than that has an effect.
    return qMax(prefetchPortion_, fetchPortion() / 2);
}

// Passes over date rows and the unread sign, so the result can serve as the reference of a
// request; 0 means the model has no message row.
qint64 ChatMessageModel::getOldestMessageId() const
{
    for (const ChatEvent &event : events_) {
        if (event.isMessage() && event.id != 0)
            return event.id;
    }
    return 0;
}

qint64 ChatMessageModel::getNewestMessageId() const
{
    for (auto it = events_.crbegin(); it != events_.crend(); ++it) {
        if (it->isMessage() && it->id != 0)
            return it->id;
    }
    return 0;
}

int ChatMessageModel::getMessageIdRow(qint64 messageId) const
{
    for (int row = 0; row < events_.size(); ++row) {
        if (events_.at(row).isMessage() && events_.at(row).id == messageId)
            return row;
    }
    return -1;
}

#include "moc_chat_message_model.cpp"
