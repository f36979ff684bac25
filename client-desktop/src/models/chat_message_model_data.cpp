/*
 * Answers what the view reads from each timeline row and turns a page of message ids into events,
 * the rows' compact form. A request passes from data() through getData(), which settles date rows
 * and the unread sign from the event alone, to the message and reply lookups, which read the
 * repository's cache. A miss there returns an empty value and starts one request; its answer comes
 * back to the model, which emits dataChanged so that the view reads the row again. The const
 * readers can start these requests because the sets of ids under way are mutable.
 */
#include "models/chat_message_model.h"

#include "entries/deleted_message_entry.h"
#include "entries/image_message_entry.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QMetaEnum>
#include <QSize>

// The timeline's rows: the conversion of a page into events with its date rows and the unread sign,
// and the data of every role.

namespace {

// An image's frame in the timeline; no frame (-1 x -1) for every other entry.
QSize imageSize(MessageEntry &entry)
{
    // Both the entry's type and its class have to agree: the cast gives null for an entry that
    // calls itself an image but is of another class, and it then has no frame.
    auto *image = entry.type() == MessageEntry::Image ? dynamic_cast<ImageMessageEntry *>(&entry) : nullptr;
    return image != nullptr ? image->size() : QSize(-1, -1);
}

} // namespace

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    // Built at the first call and shared by all models, since the names depend on no instance.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> table;
        // RolesCount and Invalid are bounds and markers, so the loop ends before them and QML gets
        // no names for them.
        for (int role = Type; role < RolesCount; ++role)
            table.insert(role, roleName(Role(role)));
        return table;
    }();
    return names;
}

QByteArray ChatMessageModel::roleName(Role role)
{
    // Indexed by the role's number, so the order here has to follow the Role enum: ImageSize is 17
    // and finds "imageSize" at index 17. A role added to the enum needs its name at the same
    // place, or every later role answers under a wrong name. QML knows ReplySenderName as
    // "replySender".
    static const char *const names[] = {
        "type",
        "identificator",
        "senderIdentificator",
        "date",
        "dateTime",
        "direction",
        "deliveryStatus",
        "commentsReferenceUrl",
        "commentsLoaded",
        "commentsCount",
        "commentatorsIds",
        "content",
        "replyMarkup",
        "edited",
        "editable",
        "forwarded",
        "forwardable",
        "imageSize",
        "replyMessageId",
        "replyText",
        "replySender",
        "replyType",
    };
    return role >= Type && role < RolesCount ? QByteArray(names[role]) : QByteArray();
}

// Qt's own role numbers share this range: Qt::DisplayRole is 0 and so reads Type, while
// Qt::UserRole, 256, becomes Invalid and gets an empty value.
ChatMessageModel::Role ChatMessageModel::intToRole(int role)
{
    return role >= Type && role < RolesCount ? Role(role) : Invalid;
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : events_.size();
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !validChatId())
        return QVariant();
    return getData(index.row(), intToRole(role));
}

QVariant ChatMessageModel::getData(int row, Role role) const
{
    if (row < 0 || row >= events_.size())
        return QVariant();
    const ChatEvent &event = events_.at(row);
    // Answered before the repository is looked up, so the id is there even when the entry has left
    // the cache. Date rows and the unread sign give 0, which is how the loops below tell them from
    // messages.
    if (role == Identificator)
        return QVariant::fromValue(Int64(event.id));
    IMessageRepository *messages = repository("getData");
    if (messages == nullptr)
        return QVariant();
    // An event of type 0 stands for a message, whose real type comes from its entry; the other
    // events carry their own type.
    switch (event.type) {
    case 0:
        return getMessageData(messages, event.id, role);
    case MessageEntry::Date:
    case MessageEntry::UnreadSign:
        // These rows have no entry behind them: Type and Date come from the event and the
        // remaining roles stay empty.
        if (role == Type)
            return event.type;
        if (role == Date)
            return event.date;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ChatMessageModel::getMessageData(IMessageRepository *messages, qint64 messageId, Role role) const
{
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    if (!entry) {
        // The row shows empty values until the entry is back; onEntryRecovered() then has the view
        // read it again.
        recoverEntry(messageId);
        return QVariant();
    }
    // Identificator has no case, because getData() answers it before coming here.
    switch (role) {
    case Type:
        return int(entry->type());
    case SenderIdentificator:
        return QVariant::fromValue(Int64(entry->contactId()));
    case Date:
        return entry->dateTime().date();
    case DateTime:
        return entry->dateTime();
    case Direction:
        return int(entry->direction());
    case DeliveryStatus:
        return int(entry->deliveryStatus());
    case CommentsReferenceUrl:
        return entry->commentsReferenceUrl();
    // The stored answer for the message's reference URL; none until it came.
    case CommentsLoaded:
        return commentsInfo_.contains(entry->commentsReferenceUrl());
    case CommentsCount:
        return commentsInfo_.value(entry->commentsReferenceUrl()).commentsCount;
    case CommentatorsIds: {
        Int64List ids;
        for (const qint64 id : commentsInfo_.value(entry->commentsReferenceUrl()).commentatorsIds)
            ids.append(Int64(id));
        return QVariant::fromValue(ids);
    }
    case Content:
        return entry->getContent();
    case ReplyMarkup:
        return entry->replyMarkup().toVariantMap();
    case Edited:
        return entry->isEdited();
    case Editable:
        return entry->isEditable();
    case Forwarded:
        return entry->isForwarded();
    case Forwardable:
        return entry->isForwardable();
    case ImageSize:
        return imageSize(*entry);
    case ReplyMessageId:
    case ReplyText:
    case ReplySenderName:
    case ReplyType:
        return getReplyData(messages, entry, role);
    default:
        return QVariant();
    }
}

QVariant ChatMessageModel::getReplyData(IMessageRepository *messages, const QSharedPointer<MessageEntry> &entry,
                                        Role role) const
{
    // What a row without a quote shows: ReplyMessageId gives 0, so a number comes back in any
    // case, and the other reply roles are empty.
    const QVariant none = role == ReplyMessageId ? QVariant(qlonglong(0)) : QVariant();
    const qint64 replyId = entry->replyMessageId();
    if (replyId == 0)
        return none;
    // -1 is the core's word for a reply whose quoted message it removed: quoted as deleted.
    const bool pointedAway = replyId == -1;
    const QSharedPointer<MessageEntry> reply = pointedAway ? nullptr : messages->findMessage(replyId);
    if (!reply) {
        // A quoted message that is merely not cached is asked for, and until the answer the row
        // looks as if it quoted nothing. Only -1 or an id known to be gone goes on to the deleted
        // quote below; -1 names no message, so it is not requested.
        if (!pointedAway && !goneReplies_.contains(replyId)) {
            recoverReply(replyId);
            return none;
        }
        // The deleted quote keeps the id it was given, -1 included, and has an empty sender name.
        switch (role) {
        case ReplyMessageId:
            return QVariant::fromValue(Int64(replyId));
        case ReplyText:
            return DeletedMessageEntry(replyId).textForReply();
        case ReplyType:
            return int(MessageEntry::Deleted);
        default:
            return QString();
        }
    }
    switch (role) {
    case ReplyMessageId:
        return QVariant::fromValue(Int64(replyId));
    case ReplyText:
        return reply->textForReply();
    case ReplyType:
        return int(reply->type());
    case ReplySenderName: {
        auto *contacts = Registry::object<ContactRepository>();
        if (contacts == nullptr) {
            qCCritical(lcMessagesModel) << objectName() << "getReplyData"
                                        << "Contact repository is not available!";
            return QVariant();
        }
        const QString name = contacts->getContactDisplayNameOrYou(reply->contactId());
        // Null means the name is not known yet; an empty name that is not null is taken as it
        // stands. The wait ties the contact to this message and is registered before the load
        // starts.
        if (name.isNull()) {
            messages->addWaitForContactLoaded(reply->contactId(), entry->id());
            // A name not cached yet is only waited for once it is asked for: the load starts here.
            if (const QSharedPointer<::Contact> sender = contacts->getContactById(reply->contactId()))
                contacts->load(sender);
        }
        return name;
    }
    default:
        return QVariant();
    }
}

void ChatMessageModel::recoverEntry(qint64 messageId) const
{
    // The view reads many roles of one row, and each of them can miss. For an uncached entry
    // getRowData() comes here 21 times, once for every role but Identificator, and while the first
    // request is pending the others stop at this check.
    if (messageId == 0 || recovering_.contains(messageId))
        return;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    // Marked before the request goes out: an answer delivered within the call would otherwise
    // clear the mark first and leave the id blocked for good.
    recovering_.insert(messageId);
    // The readers are const, while the delegate that receives the answer changes the model.
    auto *self = const_cast<ChatMessageModel *>(this);
    messages->requestMessage(messageId, IMessageRepository::MessageDelegate(self, &ChatMessageModel::onEntryRecovered));
}

void ChatMessageModel::onEntryRecovered(qint64 messageId, const QSharedPointer<MessageEntry> &entry)
{
    // Cleared on failure too, so a later read of the row may ask again.
    recovering_.remove(messageId);
    // Looked up now and not remembered from the request, since rows may have been inserted or
    // removed meanwhile. Without an entry nothing is emitted: the view would read the row, miss
    // again and send the next request at once.
    const int row = getMessageIdRow(messageId);
    if (entry && row >= 0)
        emit dataChanged(index(row, 0), index(row, 0));
}

void ChatMessageModel::recoverReply(qint64 replyId) const
{
    if (recoveringReplies_.contains(replyId))
        return;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    recoveringReplies_.insert(replyId);
    auto *self = const_cast<ChatMessageModel *>(this);
    messages->requestMessage(replyId, IMessageRepository::MessageDelegate(self, &ChatMessageModel::onReplyRecovered));
}

void ChatMessageModel::onReplyRecovered(qint64 replyId, const QSharedPointer<MessageEntry> &entry)
{
    recoveringReplies_.remove(replyId);
    // Recorded before the refresh, which makes the view read the reply roles again: they then find
    // the id among the gone and show the deleted quote instead of requesting it anew.
    if (!entry)
        goneReplies_.insert(replyId);
    refreshRepliesTo({replyId}, kAllReplyRoles);
}

void ChatMessageModel::refreshRepliesTo(const QList<qint64> &quotedIds, const QVector<int> &roles)
{
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    // Goes through all rows, as several messages may quote the same one. The quoted id is held by
    // the entry and not by the event, so a row whose entry is not cached is passed over.
    for (int row = 0; row < events_.size(); ++row) {
        const qint64 id = events_.at(row).id;
        if (id == 0)
            continue;
        const QSharedPointer<MessageEntry> entry = messages->findMessage(id);
        if (entry && quotedIds.contains(entry->replyMessageId()))
            emit dataChanged(index(row, 0), index(row, 0), roles);
    }
}

QVariantMap ChatMessageModel::getRowData(int row) const
{
    QVariantMap map;
    // Also takes the row of a message that is not in the list, for which getMessageData() then
    // returns an empty map.
    if (row < 0 || row >= events_.size())
        return map;
    for (int role = Type; role < RolesCount; ++role)
        map.insert(QString::fromLatin1(roleName(Role(role))), getData(row, Role(role)));
    return map;
}

QDate ChatMessageModel::getDate(int index) const
{
    // Invalid for a row out of range and for a message whose entry is not cached; in the latter
    // case the read also starts its recovery.
    return getData(index, Date).toDate();
}

QVariantMap ChatMessageModel::getMessageData(Int64 messageId) const
{
    return getRowData(getMessageIdRow(messageId));
}

QString ChatMessageModel::getMessageReplyText(Int64 messageId) const
{
    IMessageRepository *messages = repository("getMessageReplyText");
    if (messages == nullptr)
        return QString();
    // Looks in the cache and not among the rows, so a message outside the window can answer too;
    // one that is not cached gives an empty text and is not requested.
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    return entry ? entry->textForReply() : QString();
}

Int64 ChatMessageModel::getLastEditableMessage() const
{
    IMessageRepository *messages = repository("getLastEditableMessage");
    if (messages == nullptr)
        return 0;
    // From the newest row back, so the first hit is the answer. Row 0 is not looked at; in a list
    // that opens with a date row it holds no message. Entries not in the cache are skipped without
    // a request.
    for (int row = events_.size() - 1; row >= 1; --row) {
        const qint64 id = events_.at(row).id;
        if (id == 0)
            continue;
        const QSharedPointer<MessageEntry> entry = messages->findMessage(id);
        if (entry && entry->isEditable())
            return id;
    }
    return 0;
}

int ChatMessageModel::getMessageIndex(Int64 messageId) const
{
    return getMessageIdRow(messageId);
}

// Takes ids oldest first, and previousDate is the day of what stands before them; an invalid date
// gives the first dated message a date row. With 1 May as previousDate, message 7 of 1 May, 8 and
// 9 of 2 May, and 9 the first unread, the result is 7, date row 2 May, 8, unread sign, 9. The days
// are read from the cache, so the entries have to be there before the call.
QList<ChatEvent> ChatMessageModel::processIdsToEvents(const QList<qint64> &ids, const QDate &previousDate) const
{
    QList<ChatEvent> events;
    events.reserve(ids.size() + 1);
    qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                    << "prepend messages from previous days";
    QDate previous = previousDate;
    for (const qint64 id : ids) {
        const QDate date = getMessageDateTime(id).date();
        qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                        << "the new event date is" << date;
        // Compared with the message just before only, so one date row per day depends on the ids
        // being in order of time.
        if (date != previous) {
            qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                            << "the new event date is different from the previous" << previous;
            qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                            << "append Date event" << date;
            events.append({0, date, MessageEntry::Date});
            previous = date;
        }
        // Comes after the date check, so on a new day the sign stands between the date row and the
        // message. A jump to a message also sets the one to centre, but without aroundFirstUnread_
        // it gets no sign.
        if (aroundFirstUnread_ && id == messageToCenter_) {
            qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                            << "append unread messages sign" << id;
            events.append({0, date, MessageEntry::UnreadSign});
        }
        qCDebug(lcMessagesModelInserts) << "processIdsToEvents"
                                        << "append message" << id;
        // The event of a message holds no date: its day is read from the entry at each request.
        events.append({id, QDate(), 0});
    }
    return events;
}

QDateTime ChatMessageModel::getMessageDateTime(qint64 messageId) const
{
    IMessageRepository *messages = repository("getMessageDateTime");
    if (messages == nullptr)
        return QDateTime();
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    return entry ? entry->dateTime() : QDateTime();
}

QDate ChatMessageModel::getEventDate(int row) const
{
    // The row has to be within the list, as it is not checked here. A date row answers from its
    // event and needs no repository.
    const ChatEvent &event = events_.at(row);
    return event.type == MessageEntry::Date ? event.date : getMessageDateTime(event.id).date();
}

void ChatMessageModel::dumpEvents()
{
    // Spares the walk over all rows when the category's debug lines are off.
    if (!lcMessagesModel().isDebugEnabled())
        return;
    for (int row = 0; row < events_.size(); ++row) {
        const ChatEvent &event = events_.at(row);
        if (event.type == MessageEntry::Date)
            qCDebug(lcMessagesModel) << "Event" << row << ":" << event << event.date;
        else
            qCDebug(lcMessagesModel) << "Event" << row << ":" << event << getMessageDateTime(event.id);
    }
}

void ChatMessageModel::dumpIdsDates(QList<qint64> ids)
{
    IMessageRepository *messages = repository("dumpIdsDates");
    if (messages == nullptr)
        return;
    // Takes any ids, whether or not they are among the rows, and reports one missing from the
    // cache without requesting it, so the dump leaves the model as it was.
    for (const qint64 id : ids) {
        const QSharedPointer<MessageEntry> entry = messages->findMessage(id);
        if (entry)
            qCDebug(lcMessagesModel).nospace() << "Message id: " << id << ", date: " << entry->dateTime();
        else
            qCDebug(lcMessagesModel).nospace() << "Message id: " << id << ", date: not found";
    }
}
