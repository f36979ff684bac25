// The message selection with its three flags, and forwarding and deleting messages through the
// chat service.
#include "presenters/chat_message_selection.h"

#include "base/gui_affinity.h"
#include "entries/attachment_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_contact_service.h"
#include "interfaces/i_message_repository.h"
#include "presenters/chat_presenter_log.h"
#include "presenters/qml_ids.h"
#include "registry/client_root.h"
#include "registry/registry.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

// The ids of a list, in its order; nothing when one of them is not a positive id, so a request
// never carries a part of what the user picked.
std::optional<QList<qint64>> idsFromVariants(const QVariantList &values)
{
    QList<qint64> ids;
    ids.reserve(values.size());
    for (const QVariant &value : values) {
        const qint64 id = idFromVariant(value);
        // Zero is refused along with negatives, and one bad element discards the whole list: 5, 0,
        // 7 gives nullopt, not 5, 7.
        if (id <= 0)
            return std::nullopt;
        ids.append(id);
    }
    // An empty input gives an engaged optional holding an empty list, which differs from nullopt;
    // callers that treat empty specially have to test for it themselves.
    return ids;
}

QString contentNotLoadedText()
{
    // A free function has no tr() of its own, so the translation context is named by hand. The
    // context and the source text together are the lookup key; changing either one loses the
    // existing translations.
    return QCoreApplication::translate("ChatPresenter", "Message content not loaded");
}

QString forwardFailedText()
{
    return QCoreApplication::translate("ChatPresenter", "Failed to forward message");
}

// The text a forward's result shows: none for success (unless the caller names one).
QString forwardResultText(CoreApi::MessageForwardResult result, const QString &successText)
{
    // An empty text means that nothing is shown, so Ok with an empty successText stays silent,
    // while every result not named here falls to the general failure text.
    switch (result) {
    case CoreApi::MessageForwardResult::Ok:
        return successText;
    case CoreApi::MessageForwardResult::ContentNotAvailable:
        return contentNotLoadedText();
    default:
        return forwardFailedText();
    }
}

// The ids of a forward of several messages: none for an empty list, which asks nothing, and none
// with the failure shown for a destination or a list that holds no valid id.
std::optional<QList<qint64>> idsToForward(ChatMessageSelection *selection, qint64 destination,
                                          const QVariantList &values)
{
    // Tested before the destination, so an empty list stays silent even when the destination is
    // invalid too.
    if (values.isEmpty())
        return std::nullopt;
    std::optional<QList<qint64>> ids = idsFromVariants(values);
    // The destination is a chat id or a contact id depending on the caller; both have to be
    // positive.
    if (!ids || destination <= 0) {
        emit selection->forwardResultNotification(forwardFailedText());
        return std::nullopt;
    }
    return ids;
}

} // namespace

// The owner is kept as a plain pointer for the log lines and is not made the QObject parent, so it
// has to outlive this object and does not delete it through Qt's parent ownership. The function is
// stored rather than its value, so a later change of the bound chat is seen at the next call.
ChatMessageSelection::ChatMessageSelection(const QObject *owner, std::function<qint64()> boundChatId)
    : owner_(owner), boundChatId_(std::move(boundChatId))
{ }

QVariantList ChatMessageSelection::ids() const
{
    QVariantList ids;
    // QMap iterates by ascending key, and the key starts with the date-time, which is what puts
    // the oldest first.
    for (const SelectedMessage &message : selectedMessages_)
        ids.append(QVariant::fromValue(Int64(message.messageId)));
    return ids;
}

bool ChatMessageSelection::haveAttachment() const
{
    return std::any_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [](const SelectedMessage &message) { return message.hasAttachment; });
}

bool ChatMessageSelection::canForward() const
{
    return std::all_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [](const SelectedMessage &message) { return message.forwardable; });
}

bool ChatMessageSelection::canSave() const
{
    // Messages without an attachment do not stand in the way: a text plus an available attachment
    // can be saved, two attachments with one unavailable cannot. The haveAttachment() part is
    // needed because all_of alone would be true for an empty or text-only selection.
    return haveAttachment()
        && std::all_of(selectedMessages_.cbegin(), selectedMessages_.cend(), [](const SelectedMessage &message) {
               return !message.hasAttachment || message.attachmentAvailable;
           });
}

bool ChatMessageSelection::contains(qint64 id) const
{
    // A scan over the values, since the map's key begins with the date-time and cannot be looked
    // up by id alone.
    return std::any_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [id](const SelectedMessage &message) { return message.messageId == id; });
}

QList<qint64> ChatMessageSelection::attachmentIds() const
{
    QList<qint64> ids;
    for (const SelectedMessage &selected : selectedMessages_) {
        if (selected.hasAttachment)
            ids.append(selected.messageId);
    }
    return ids;
}

void ChatMessageSelection::add(qint64 id)
{
    GUI_THREAD_ONLY();
    // Selecting a message twice changes nothing and emits nothing. This also keeps each id in the
    // map at most once, which remove() relies on when it stops at its first match.
    if (contains(id))
        return;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(owner_, "addSelectedMessage", kNoMessageRepository);
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(id);
    // Only this chat's messages belong in its selection.
    const qint64 bound = boundChatId_();
    // With no chat bound (0) the chat comparison is skipped, and a cached message of any chat is
    // accepted.
    if (!entry || (bound != 0 && entry->chatId() != bound))
        return;
    SelectedMessage selected;
    selected.messageId = id;
    selected.forwardable = entry->isForwardable();
    selected.hasAttachment = entry->hasAttachment();
    if (selected.hasAttachment) {
        auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data());
        // An entry that reports an attachment but is of another class counts as unavailable, which
        // makes canSave() false for the whole selection.
        selected.attachmentAvailable
            = attachment != nullptr && attachment->getState() == MessageEntry::ContentAvailable;
    }
    // The date-time is copied into the key here, so the message keeps its place in the order
    // whatever happens to the entry later.
    selectedMessages_.insert({entry->dateTime(), id}, selected);
    emit changed();
}

void ChatMessageSelection::remove(qint64 id)
{
    GUI_THREAD_ONLY();
    // Matched by id and not by a rebuilt key, so no repository lookup is needed and a message that
    // is no longer cached can still be deselected.
    for (auto it = selectedMessages_.begin(); it != selectedMessages_.end(); ++it) {
        if (it->messageId == id) {
            selectedMessages_.erase(it);
            emit changed();
            // erase() invalidates the iterator, so the loop must not go on after it.
            return;
        }
    }
}

void ChatMessageSelection::clear()
{
    GUI_THREAD_ONLY();
    if (selectedMessages_.isEmpty())
        return;
    selectedMessages_.clear();
    emit changed();
}

void ChatMessageSelection::forwardMessageToChat(qint64 chatId, qint64 messageId, const QString &successText)
{
    forwardIdsToChat(chatId, {messageId}, "forwardMessageToChat", successText);
}

void ChatMessageSelection::forward(qint64 destinationId, qint64 messageId, bool isDestinationChat)
{
    GUI_THREAD_ONLY();
    // Checked here because the steps below pass the ids on without testing them again.
    if (destinationId <= 0 || messageId <= 0) {
        emit forwardResultNotification(forwardFailedText());
        return;
    }
    if (isDestinationChat) {
        forwardMessageToChat(destinationId, messageId, QString());
        return;
    }
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(owner_, "forwardMessage", kNoChatService);
        return;
    }
    const qint64 message = messageId;
    // QPointer becomes null when this object is destroyed, so an answer that arrives after that
    // does nothing. The same guard is used for every request below.
    QPointer<ChatMessageSelection> self(this);
    service->requestOpenSingleChat(
        destinationId,
        Delegate<OpenChatResult, long long>(this, [self, message](OpenChatResult result, long long chat) {
            // A chat that cannot be opened was the user's own pick: nothing to tell.
            if (self && result == OpenChatResult::Opened && ClientRoot::chatService() != nullptr)
                self->forwardMessageToChat(chat, message, QString());
        }));
}

// The last step of all forwards, whether the chat was given or has just been opened. The operation
// name serves only the log line, so that it tells which public call found no service.
void ChatMessageSelection::forwardIdsToChat(qint64 chatId, const QList<qint64> &ids, const char *operation,
                                            const QString &successText)
{
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(owner_, operation, kNoChatService);
        return;
    }
    QPointer<ChatMessageSelection> self(this);
    service->requestForwardMessages(chatId, ids,
                                    Delegate<const CoreApi::MessageForwardResult &>(
                                        this, [self, successText](const CoreApi::MessageForwardResult &result) {
                                            // Works on the captured text alone, so it may run
                                            // before the check of self.
                                            const QString text = forwardResultText(result, successText);
                                            if (self && !text.isEmpty())
                                                emit self->forwardResultNotification(text);
                                        }));
}

void ChatMessageSelection::forwardToChat(qint64 chatId, const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    // On nullopt there is nothing left to do: idsToForward has already shown the failure, or the
    // list was empty.
    const std::optional<QList<qint64>> ids = idsToForward(this, chatId, messageIds);
    if (ids)
        forwardIdsToChat(chatId, *ids, "forwardMessages");
}

void ChatMessageSelection::forwardToContact(qint64 contactId, const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    const std::optional<QList<qint64>> ids = idsToForward(this, contactId, messageIds);
    if (!ids)
        return;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(owner_, "forwardMessagesToContact", kNoChatService);
        return;
    }
    QPointer<ChatMessageSelection> self(this);
    // A copy for the lambda, since the optional is gone by the time a later answer runs.
    const QList<qint64> list = *ids;
    service->requestOpenSingleChat(
        contactId, Delegate<OpenChatResult, long long>(this, [self, list](OpenChatResult result, long long chat) {
            if (self && result == OpenChatResult::Opened)
                self->forwardIdsToChat(chat, list, "forwardMessagesToContact");
        }));
}

void ChatMessageSelection::forwardToPrivateMessages(const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    // idsToForward is not used because the destination comes from the contact service and not from
    // the caller. As a result an empty list shows the failure here, where the other forwards stay
    // silent.
    const std::optional<QList<qint64>> ids = idsFromVariants(messageIds);
    IContactService *contacts = ClientRoot::contactService();
    IChatService *service = ClientRoot::chatService();
    // The order matters: contacts is tested for null before selfContactId() is called on it. An
    // own id of 0 is taken as having no contact to send to.
    if (!ids || ids->isEmpty() || contacts == nullptr || contacts->selfContactId() == 0 || service == nullptr) {
        emit forwardResultNotification(forwardFailedText());
        return;
    }
    QPointer<ChatMessageSelection> self(this);
    const QList<qint64> list = *ids;
    service->requestOpenSingleChat(
        contacts->selfContactId(),
        Delegate<OpenChatResult, long long>(this, [self, list](OpenChatResult result, long long chat) {
            if (!self)
                return;
            // Unlike the forwards to a picked contact, a chat that does not open is reported here.
            if (result == OpenChatResult::Opened)
                self->forwardIdsToChat(chat, list, "forwardToPrivateMessages");
            else
                emit self->forwardResultNotification(forwardFailedText());
        }));
}

void ChatMessageSelection::deleteMessage(qint64 messageId)
{
    // Wrapped as a one-element list so that a single id goes through the same validation as
    // several.
    deleteMessages({QVariant::fromValue(Int64(messageId))});
}

void ChatMessageSelection::deleteMessages(const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr)
        return;
    const std::optional<QList<qint64>> ids = idsFromVariants(messageIds);
    if (!ids) {
        qCWarning(lcChatPresenter) << owner_->objectName() << "deleteMessages"
                                   << "Refused a list with an invalid id";
        return;
    }
    QPointer<ChatMessageSelection> self(this);
    // The chat is read from the presenter at the moment of the request, not when the messages were
    // selected. The selection itself is not touched here.
    service->requestRemoveChatMessages(
        quint64(boundChatId_()), *ids,
        IChatService::RemoveMessagesDelegate(
            this, [self](CoreApi::RemoveChatMessagesResult result, const QList<CoreApi::MessageRemoveResultStruct> &) {
                if (!self)
                    return;
                // Only these two results are told to the user; for any other result, and for the
                // results of the single messages, nothing is emitted.
                if (result == CoreApi::RemoveChatMessagesResult::ChatNotFound)
                    emit self->actionError(QCoreApplication::translate("ChatPresenter", "The chat does not exist."));
                else if (result == CoreApi::RemoveChatMessagesResult::TooManyMessages)
                    emit self->actionError(QCoreApplication::translate("ChatPresenter", "Too many messages."));
            }));
}

#include "moc_chat_message_selection.cpp"
