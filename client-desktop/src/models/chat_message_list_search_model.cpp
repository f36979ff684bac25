/*
 * Lists the messages a chat search found, keeping only their ids; data() looks each one up in the
 * message repository when a view asks, so an edit leaves no stale copy here. setSearchResult
 * replaces the ids, and onMessagesRemoved and onMessageChanged keep them in step with the
 * repository's signals. When a sender's contact is not loaded yet, senderData starts the load and
 * answers with an empty value; a later messageChanged makes the view read the row again.
 */
#include "models/chat_message_list_search_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcChatMessageListSearchModel, "app.chatMessageListSearchModel", QtWarningMsg)

namespace {

const char *const kNoMessages = "Message repository is not available!";
// The signature the sender lookup's lines name, as the compiler spells it.
const char *const kDataSignature = "virtual QVariant ChatMessageListSearchModel::data(const QModelIndex &, int) const";

} // namespace

ChatMessageListSearchModel::ChatMessageListSearchModel(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("ChatMessageListSearchModel"));
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcChatMessageListSearchModel) << objectName() << "ChatMessageListSearchModel" << kNoMessages;
        return;
    }
    connect(messages, &IMessageRepository::messagesRemoved, this, &ChatMessageListSearchModel::onMessagesRemoved);
}

void ChatMessageListSearchModel::setSearchResult(qint64 chatId, const QList<qint64> &messageIds)
{
    GUI_THREAD_ONLY();
    chatId_ = chatId;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcChatMessageListSearchModel) << objectName() << "setSearchResult" << kNoMessages;
        return;
    }
    // This runs for each search, so the connection has to be unique: a second one would run
    // onMessageChanged twice for a single signal.
    connect(messages, &IMessageRepository::messageChanged, this, &ChatMessageListSearchModel::onMessageChanged,
            Qt::UniqueConnection);
    beginResetModel();
    messageIds_ = messageIds;
    // Ids given as 10, 20, 30 become the rows 30, 20, 10.
    std::reverse(messageIds_.begin(), messageIds_.end());
    endResetModel();
    emit countChanged(messageIds_.size());
}

void ChatMessageListSearchModel::clear()
{
    GUI_THREAD_ONLY();
    beginResetModel();
    messageIds_.clear();
    endResetModel();
}

int ChatMessageListSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : messageIds_.size();
}

QVariant ChatMessageListSearchModel::data(const QModelIndex &index, int role) const
{
    GUI_THREAD_ONLY();
    if (!index.isValid() || index.row() < 0 || index.row() >= messageIds_.size())
        return {};
    const qint64 messageId = messageIds_.at(index.row());
    // The id is answered before any lookup, so it is there even when the repository or the entry
    // is not.
    if (role == IdentificatorRole)
        return QVariant::fromValue(Int64(messageId));
    // Depends on the order of the Role enum: everything from NameRole to TextRole needs the cached
    // entry, and any other role stops here.
    if (role < NameRole || role > TextRole)
        return {};
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcChatMessageListSearchModel) << objectName() << "data" << kNoMessages;
        return {};
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    if (!entry)
        return {};
    switch (role) {
    case DateRole:
        return entry->dateTime().date();
    case DateTimeRole:
        return entry->dateTime();
    case DirectionRole:
        return int(entry->direction());
    case DeliveryStatusRole:
        return int(entry->deliveryStatus());
    case TextRole:
        return entry->displayText({});
    // Only NameRole and AvatarUrlRole get this far, which is why senderData tells just those two
    // apart.
    default:
        return senderData(messageId, entry->contactId(), role);
    }
}

QVariant ChatMessageListSearchModel::senderData(qint64 messageId, qint64 contactId, int role) const
{
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr) {
        qCCritical(lcChatMessageListSearchModel) << kDataSignature << "Unable to access contacts repository";
        return {};
    }
    const QSharedPointer<Contact> contact = contacts->getContactById(contactId);
    if (!contact)
        return {};
    if (contact->isLoaded())
        return role == NameRole ? QVariant(contact->getDisplayName()) : QVariant(contact->getAvatarUrl());
    // The name comes in through onMessageChanged once the record has loaded.
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcChatMessageListSearchModel) << kDataSignature << "Unable to access messages repository";
        return {};
    }
    // The message is registered as waiting before the load starts, so that a load which finishes
    // at once still finds it.
    messages->addWaitForContactLoaded(contactId, messageId);
    contacts->load(contact);
    return {};
}

QHash<int, QByteArray> ChatMessageListSearchModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {IdentificatorRole, "identificator"},
        {NameRole, "name"},
        {AvatarUrlRole, "avatarUrl"},
        {DateRole, "date"},
        {DateTimeRole, "dateTime"},
        {DirectionRole, "direction"},
        {DeliveryStatusRole, "deliveryStatus"},
        {TextRole, "text"},
    };
    return names;
}

void ChatMessageListSearchModel::onMessagesRemoved(qlonglong chatId, QList<qint64> messageIds)
{
    GUI_THREAD_ONLY();
    if (chatId != chatId_)
        return;
    const QSet<qint64> removed(messageIds.cbegin(), messageIds.cend());
    const QSet<qint64> shown(messageIds_.cbegin(), messageIds_.cend());
    // Intersecting the two sets skips ids that are not shown. The row is searched for again on
    // each pass because earlier removals shift the rest: with rows 30, 20, 10, once 30 has gone,
    // 10 is at row 1 and no longer at row 2.
    for (const qint64 id : removed &shown) {
        const int row = messageIds_.indexOf(id);
        beginRemoveRows({}, row, row);
        messageIds_.removeAt(row);
        endRemoveRows();
    }
    emit countChanged(messageIds_.size());
}

void ChatMessageListSearchModel::onMessageChanged(qlonglong messageId)
{
    GUI_THREAD_ONLY();
    const int row = messageIds_.indexOf(messageId);
    if (row < 0)
        return;
    // A message deleted for everyone stays in the chat as a placeholder, which holds no text to
    // have been found by: it leaves the result.
    auto *messages = Registry::object<IMessageRepository>();
    // Without a repository, or with the entry no longer cached, the message is not taken for
    // deleted: its row stays and is announced as changed.
    const QSharedPointer<MessageEntry> entry = messages ? messages->findMessage(messageId) : nullptr;
    if (entry && entry->type() == MessageEntry::Deleted) {
        beginRemoveRows({}, row, row);
        messageIds_.removeAt(row);
        endRemoveRows();
        emit countChanged(messageIds_.size());
        return;
    }
    // Text and time too: an edited found message shows as it is now.
    const QModelIndex changed = index(row);
    // IdentificatorRole is left out because a row's id does not change while the row exists.
    emit dataChanged(changed, changed,
                     {NameRole, AvatarUrlRole, DateRole, DateTimeRole, DirectionRole, DeliveryStatusRole, TextRole});
}

#include "moc_chat_message_list_search_model.cpp"
