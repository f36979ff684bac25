/*
 * Holds the fields common to the message kinds and turns the core's answers into plain values.
 * setData() passes the gathered answers, except the mention flag, through the same update
 * operations that serve later changes, so a failed answer is treated alike in both cases. The
 * virtual methods give the fallback for a kind without its own: the unsupported text, no
 * attachment, not editable. The message repository, looked up in the registry on each use,
 * supplies the loading and the HTML form of the text; without it load() does nothing.
 */
#include "entries/message_entry.h"

#include "entries/message_processor.h"
#include "interfaces/i_message_repository.h"
#include "links/app_link_service.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace {

// The preview's end: a cut between the two halves of a surrogate pair moves before the pair, so
// that no half character shows.
int previewEnd(const QString &text)
{
    // In a text of 1500 units whose units 999 and 1000 form a pair, the end moves from 1000 to
    // 999; a text of 1000 units or fewer is kept whole. Testing end against the size first keeps
    // at(end) in range.
    int end = qMin(int(text.size()), MessageEntry::kTextPreviewLength);
    if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return end;
}

} // namespace

MessageEntry::MessageEntry(qint64 id) : MessageEntry(UnknownType, id)
{ }

MessageEntry::MessageEntry(Type type, qint64 id) : LoadableObject(id), type_(type)
{ }

MessageEntry::~MessageEntry() = default;

void MessageEntry::load()
{
    if (auto *repository = Registry::object<IMessageRepository>())
        repository->requestLoadEntry(id());
}

void MessageEntry::setData(const GhostDataType &ghost)
{
    updateChatId(ghost.chatId);
    updateContactId(ghost.contactId);
    updateDirection(ghost.messageType);
    updateDateTime(ghost.dateTime);
    updateDeliveryStatus(ghost.deliveryStatus);
    updateReplyMarkup(ghost.replyMarkup);
    updateText(ghost.text, ghost.textEntities);
    updateReplyMessageId(ghost.replyMessageId);
    updateSharedContactId(ghost.sharedContactId);
    updateEdited(ghost.edited);
    updateForwarded(ghost.forwarded);
    updateReferrer(ghost.referrer);
    // There is no update operation for this flag, so the test of the result code is made here; a
    // failed answer counts as not mentioned.
    mentioned_ = ghost.mentioned.result == CoreApi::APIResult::Ok && ghost.mentioned.value;
}

QString MessageEntry::displayText(TextFormatOptions) const
{
    return unsupportedText();
}

QString MessageEntry::textForReply()
{
    return QString();
}

QVariantMap MessageEntry::getContent()
{
    // displayText() is virtual, so a subclass that overrides it but not this method gets its own
    // text under the first two keys.
    return {
        {QStringLiteral("text"), displayText({})},
        {QStringLiteral("textPreview"), displayText({})},
        {QStringLiteral("textOriginal"), textOriginal_},
    };
}

QString MessageEntry::commentsReferenceUrl() const
{
    return QString();
}

QByteArray MessageEntry::thumbnail() const
{
    return QByteArray();
}

bool MessageEntry::hasAttachment()
{
    return false;
}

bool MessageEntry::isEditable() const
{
    return false;
}

bool MessageEntry::isForwardable() const
{
    // A kind missing from this list cannot be forwarded unless its class overrides the method, as
    // the file entries do to look at the state of the file too.
    static const std::array<Type, 7> forwardable {Text, TextWithPreview, Attachment, MiniBubble, Image, Voice, Contact};
    return std::find(forwardable.begin(), forwardable.end(), type_) != forwardable.end();
}

void MessageEntry::updateChatId(const CoreApi::Int64Result &chatId)
{
    chatId_ = chatId.result == CoreApi::APIResult::Ok ? chatId.value : 0;
}

void MessageEntry::updateContactId(const CoreApi::Int64Result &contactId)
{
    contactId_ = contactId.result == CoreApi::APIResult::Ok ? contactId.value : 0;
}

void MessageEntry::updateDirection(const CoreApi::MessageTypeResult &messageType)
{
    direction_ = mapDirection(messageType);
}

void MessageEntry::updateDateTime(const CoreApi::DateTimeResult &dateTime)
{
    dateTime_ = dateTime.result == CoreApi::APIResult::Ok ? dateTime.value : QDateTime();
}

void MessageEntry::updateDeliveryStatus(const CoreApi::MessageDeliveryStatusResult &deliveryStatus)
{
    deliveryStatus_ = mapDeliveryStatus(deliveryStatus);
}

void MessageEntry::updateReplyMarkup(const CoreApi::ByteArrayResult &replyMarkup)
{
    replyMarkup_
        = ReplyMarkup::fromJson(replyMarkup.result == CoreApi::APIResult::Ok ? replyMarkup.value : QByteArray());
}

void MessageEntry::updateText(const CoreApi::StringResult &text, const CoreApi::ByteArrayResult &entities)
{
    const QString raw = text.result == CoreApi::APIResult::Ok ? text.value : QString();
    text_ = raw;
    // The cut comes first; each line feed is then replaced by one blank, so the length stays the
    // same. left() returns a copy, which leaves raw with its line feeds for the HTML form below.
    textPreview_ = raw.left(previewEnd(raw)).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The bytes are kept beside the list parsed from them, so textEntitiesData() and
    // textEntities() go back to the same answer.
    textEntitiesData_ = entities.result == CoreApi::APIResult::Ok ? entities.value : QByteArray();
    textEntities_ = TextEntity::listFromJson(textEntitiesData_);
    auto *repository = Registry::object<IMessageRepository>();
    // Escaping has to come before the line breaks are put in, or the break tags would be escaped
    // too and show as text.
    if (repository == nullptr) {
        // The HTML form is shown as rich text: without the processor it is the text escaped, so
        // that nothing the sender wrote becomes markup.
        text_ = raw.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
        return;
    }
    textOriginal_ = raw;
    text_ = repository->messageProcessor().processMessage(raw, textEntities_);
}

void MessageEntry::updateReplyMessageId(const CoreApi::Int64Result &replyMessageId)
{
    replyMessageId_ = replyMessageId.result == CoreApi::APIResult::Ok ? replyMessageId.value : 0;
}

void MessageEntry::updateSharedContactId(const CoreApi::Int64Result &sharedContactId)
{
    sharedContactId_ = sharedContactId.result == CoreApi::APIResult::Ok ? sharedContactId.value : 0;
}

void MessageEntry::updateEdited(const CoreApi::BoolResult &edited)
{
    // A failed answer clears the flag, even one that setEdited() has set.
    edited_ = edited.result == CoreApi::APIResult::Ok && edited.value;
}

void MessageEntry::updateForwarded(const CoreApi::BoolResult &forwarded)
{
    forwarded_ = forwarded.result == CoreApi::APIResult::Ok && forwarded.value;
}

void MessageEntry::updateReferrer(const CoreApi::StringResult &referrer)
{
    referrer_ = referrer.result == CoreApi::APIResult::Ok ? referrer.value : QString();
}

QString MessageEntry::getContactText(qint64 contactId, TextFormatOptions flags) const
{
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr)
        return QString();
    // The leading :: is needed: inside this class Contact names the enumerator of Type, which
    // hides the global class.
    const QSharedPointer<::Contact> contact = contacts->getContactById(contactId);
    // For an id without a contact nothing is loaded and no wait is registered, so the text stays
    // empty.
    if (contact.isNull())
        return QString();
    if (contact->isLoaded()) {
        const QString name = contact->getDisplayName();
        // Only Html matters here; SingleLine does not change the name.
        return flags.testFlag(Html) ? AppLinkService::makeContactLink(contactId, name) : name;
    }
    // Registered before the load starts, so that a load finishing within the call would find this
    // message already waiting. Without a message repository the contact is still loaded, but no
    // announcement is requested.
    if (auto *repository = Registry::object<IMessageRepository>())
        repository->addWaitForContactLoaded(contactId, id());
    contacts->load(contact);
    return QString();
}

QString MessageEntry::unsupportedText()
{
    return QCoreApplication::translate("MessageEntry", "Unsupported message type");
}

MessageEntry::Direction MessageEntry::mapDirection(const CoreApi::MessageTypeResult &messageType)
{
    if (messageType.result != CoreApi::APIResult::Ok)
        return NoDirection;
    switch (messageType.value) {
    case CoreApi::MessageType::Incoming:
        return Incoming;
    case CoreApi::MessageType::Sent:
    case CoreApi::MessageType::SentFromOtherDevice:
        return Outgoing;
    // A core type not listed above, including one added later, leaves the message without a
    // direction.
    default:
        return NoDirection;
    }
}

MessageEntry::DeliveryStatus MessageEntry::mapDeliveryStatus(const CoreApi::MessageDeliveryStatusResult &deliveryStatus)
{
    if (deliveryStatus.result != CoreApi::APIResult::Ok)
        return UnknownStatus;
    const int value = int(deliveryStatus.value);
    // The range is checked before the cast, which would otherwise let through numbers that no
    // enumerator has. A status added to the core after Error reads as UnknownStatus until this
    // check and the enumeration are extended.
    if (value < int(CoreApi::MessageDeliveryStatus::Uploaded) || value > int(CoreApi::MessageDeliveryStatus::Error))
        return UnknownStatus;
    // The entry's statuses are the core's moved up by one, which leaves 0 for UnknownStatus: a
    // core value of 2 becomes 3, StatusRead. Both enumerations must therefore keep the same order.
    return DeliveryStatus(value + 1);
}

#include "moc_message_entry.cpp"
