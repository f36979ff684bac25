// The chat presenter's message selection with its three flags, and forwarding and deleting
// messages through the chat service.
#include "base/gui_affinity.h"
#include "models/entries/attachment_message_entry.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "presenters/qml_ids.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/interfaces/i_message_repository.h"
#include "services/interfaces/i_chat_service.h"
#include "services/interfaces/i_contact_service.h"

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
        if (id <= 0)
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

QString contentNotLoadedText()
{
    return ChatPresenter::tr("Message content not loaded");
}

QString forwardFailedText()
{
    return ChatPresenter::tr("Failed to forward message");
}

// The text a forward's result shows: none for success (unless the caller names one).
QString forwardResultText(CoreApi::MessageForwardResult result, const QString &successText)
{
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
std::optional<QList<qint64>> idsToForward(ChatPresenter *presenter, Int64 destination, const QVariantList &values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::optional<QList<qint64>> ids = idsFromVariants(values);
    if (!ids || destination.value() <= 0) {
        emit presenter->messageForwardResultNotification(forwardFailedText());
        return std::nullopt;
    }
    return ids;
}

} // namespace

QVariantList ChatPresenter::selectedMessages() const
{
    QVariantList ids;
    for (const SelectedMessage &message : selectedMessages_)
        ids.append(QVariant::fromValue(Int64(message.messageId)));
    return ids;
}

bool ChatPresenter::selectedMessagesHaveAttachment() const
{
    return std::any_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [](const SelectedMessage &message) { return message.hasAttachment; });
}

bool ChatPresenter::canForwardSelectedMessages() const
{
    return std::all_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [](const SelectedMessage &message) { return message.forwardable; });
}

bool ChatPresenter::canSaveSelectedMessageAttachments() const
{
    return selectedMessagesHaveAttachment()
        && std::all_of(selectedMessages_.cbegin(), selectedMessages_.cend(), [](const SelectedMessage &message) {
               return !message.hasAttachment || message.attachmentAvailable;
           });
}

bool ChatPresenter::selectedMessagesContains(Int64 id) const
{
    return std::any_of(selectedMessages_.cbegin(), selectedMessages_.cend(),
                       [id](const SelectedMessage &message) { return message.messageId == id.value(); });
}

void ChatPresenter::emitSelectionChanged()
{
    emit selectedMessagesChanged();
    emit selectedMessagesHaveAttachmentChanged();
    emit canForwardSelectedMessagesChanged();
    emit canSaveSelectedMessageAttachmentsChanged();
}

void ChatPresenter::addSelectedMessage(Int64 id)
{
    GUI_THREAD_ONLY();
    if (selectedMessagesContains(id))
        return;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "addSelectedMessage", kNoMessageRepository);
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(id);
    // Only this chat's messages belong in its selection.
    if (!entry || (chat_ && entry->chatId() != chat_->getId()))
        return;
    SelectedMessage selected;
    selected.messageId = id;
    selected.forwardable = entry->isForwardable();
    selected.hasAttachment = entry->hasAttachment();
    if (selected.hasAttachment) {
        auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data());
        selected.attachmentAvailable
            = attachment != nullptr && attachment->getState() == MessageEntry::ContentAvailable;
    }
    selectedMessages_.insert({entry->dateTime(), id.value()}, selected);
    emitSelectionChanged();
}

void ChatPresenter::removeSelectedMessage(Int64 id)
{
    GUI_THREAD_ONLY();
    for (auto it = selectedMessages_.begin(); it != selectedMessages_.end(); ++it) {
        if (it->messageId == id.value()) {
            selectedMessages_.erase(it);
            emitSelectionChanged();
            return;
        }
    }
}

void ChatPresenter::clearSelectedMessages()
{
    GUI_THREAD_ONLY();
    if (selectedMessages_.isEmpty())
        return;
    selectedMessages_.clear();
    emitSelectionChanged();
}

void ChatPresenter::forwardMessageToChat(qint64 chatId, qint64 messageId, const QString &successText)
{
    forwardIdsToChat(chatId, {messageId}, "forwardMessageToChat", successText);
}

void ChatPresenter::forwardMessage(Int64 destinationId, Int64 messageId, bool isDestinationChat)
{
    GUI_THREAD_ONLY();
    if (destinationId.value() <= 0 || messageId.value() <= 0) {
        emit messageForwardResultNotification(forwardFailedText());
        return;
    }
    if (isDestinationChat) {
        forwardMessageToChat(destinationId, messageId, QString());
        return;
    }
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "forwardMessage", kNoChatService);
        return;
    }
    const qint64 message = messageId.value();
    QPointer<ChatPresenter> self(this);
    service->requestOpenSingleChat(
        destinationId,
        Delegate<OpenChatResult, long long>(this, [self, message](OpenChatResult result, long long chat) {
            // A chat that cannot be opened was the user's own pick: nothing to tell.
            if (self && result == OpenChatResult::Opened && ClientRoot::chatService() != nullptr)
                self->forwardMessageToChat(chat, message, QString());
        }));
}

void ChatPresenter::forwardIdsToChat(qint64 chatId, const QList<qint64> &ids, const char *operation,
                                     const QString &successText)
{
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, operation, kNoChatService);
        return;
    }
    QPointer<ChatPresenter> self(this);
    service->requestForwardMessages(chatId, ids,
                                    Delegate<const CoreApi::MessageForwardResult &>(
                                        this, [self, successText](const CoreApi::MessageForwardResult &result) {
                                            const QString text = forwardResultText(result, successText);
                                            if (self && !text.isEmpty())
                                                emit self->messageForwardResultNotification(text);
                                        }));
}

void ChatPresenter::forwardMessages(Int64 chatId, const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    const std::optional<QList<qint64>> ids = idsToForward(this, chatId, messageIds);
    if (ids)
        forwardIdsToChat(chatId, *ids, "forwardMessages");
}

void ChatPresenter::forwardMessagesToContact(Int64 contactId, const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    const std::optional<QList<qint64>> ids = idsToForward(this, contactId, messageIds);
    if (!ids)
        return;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "forwardMessagesToContact", kNoChatService);
        return;
    }
    QPointer<ChatPresenter> self(this);
    const QList<qint64> list = *ids;
    service->requestOpenSingleChat(
        contactId, Delegate<OpenChatResult, long long>(this, [self, list](OpenChatResult result, long long chat) {
            if (self && result == OpenChatResult::Opened)
                self->forwardIdsToChat(chat, list, "forwardMessagesToContact");
        }));
}

void ChatPresenter::forwardToPrivateMessages(const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    const std::optional<QList<qint64>> ids = idsFromVariants(messageIds);
    IContactService *contacts = ClientRoot::contactService();
    IChatService *service = ClientRoot::chatService();
    if (!ids || ids->isEmpty() || contacts == nullptr || contacts->selfContactId() == 0 || service == nullptr) {
        emit messageForwardResultNotification(forwardFailedText());
        return;
    }
    QPointer<ChatPresenter> self(this);
    const QList<qint64> list = *ids;
    service->requestOpenSingleChat(
        contacts->selfContactId(),
        Delegate<OpenChatResult, long long>(this, [self, list](OpenChatResult result, long long chat) {
            if (!self)
                return;
            if (result == OpenChatResult::Opened)
                self->forwardIdsToChat(chat, list, "forwardToPrivateMessages");
            else
                emit self->messageForwardResultNotification(forwardFailedText());
        }));
}

void ChatPresenter::deleteMessage(Int64 messageId)
{
    deleteMessages({QVariant::fromValue(messageId)});
}

void ChatPresenter::deleteMessages(const QVariantList &messageIds)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr)
        return;
    const std::optional<QList<qint64>> ids = idsFromVariants(messageIds);
    if (!ids) {
        qCWarning(lcChatPresenter) << objectName() << "deleteMessages"
                                   << "Refused a list with an invalid id";
        return;
    }
    QPointer<ChatPresenter> self(this);
    service->requestRemoveChatMessages(
        quint64(chatId().value()), *ids,
        IChatService::RemoveMessagesDelegate(
            this, [self](CoreApi::RemoveChatMessagesResult result, const QList<CoreApi::MessageRemoveResultStruct> &) {
                if (!self)
                    return;
                if (result == CoreApi::RemoveChatMessagesResult::ChatNotFound)
                    emit self->chatActionError(tr("The chat does not exist."));
                else if (result == CoreApi::RemoveChatMessagesResult::TooManyMessages)
                    emit self->chatActionError(tr("Too many messages."));
            }));
}
