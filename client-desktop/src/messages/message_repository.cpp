/*
 * Keeps message entries for the GUI in a bounded cache and fills them from the core.
 * requestMessage() has the chats area gather a ghost, a plain set of the message's fields, then
 * builds the entry from it, caches it and hands it to the delegate. Further content comes in a
 * second step: requestLoadEntry() moves an entry from NotLoaded to loading, and loadEntry() picks
 * the request by type. The functions ending in _nonGUI work off the GUI thread and touch no member
 * of the repository.
 */
#include "messages/message_repository.h"

#include "entries/mini_bubble_message_entry.h"
#include "entries/service_message_entry.h"
#include "entries/voice_message_entry.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "registry/client_root.h"

#include "core/controllers/api/calls_generated_interface.h"
#include "core/utils/dcheck.h"

#include <QDebug>
#include <QThread>

Q_LOGGING_CATEGORY(lcMessageRepository, "app.MessageRepository")

namespace {

// Counts entries, not bytes: addMessage() inserts each one at cost 1, and past 1000 QCache drops
// the least recently used.
constexpr int kCacheCapacity = 1000;
constexpr int kMiniBubbleCacheCapacity = 100;
const char *const kNoChats = "Chat manager is not available!";

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

bool isNewDeviceNotice(const MessageEntry *entry)
{
    // A null entry is allowed: the cast then yields null and the answer is false.
    const auto *notice = dynamic_cast<const ServiceMessageEntry *>(entry);
    return notice != nullptr && notice->serviceType() == CoreApi::ServiceMessageType::NewDeviceAuthorized;
}

// The chats area's thread: the record of a call message's text, from the calls area.
std::optional<CoreApi::CallRecordEntity> fetchCallRecord_nonGUI(const CoreApi::StringResult &text,
                                                                const CoreSide<MessageRepository> &core)
{
    const std::shared_ptr<CoreApi::CallsGeneratedInterface> calls = core.reach(CoreAreas::calls);
    if (!calls) {
        qCWarning(lcMessageRepository) << "fetchMessageGhostData_nonGUI"
                                       << "Unable to get callsManager!";
        return std::nullopt;
    }
    return calls->getCallRecordByServiceMessageData(text.value);
}

} // namespace

// core_ is built from lifetime_.share(), so lifetime_ has to be declared ahead of core_ in the
// class; members are initialised in declaration order, whatever this list says.
MessageRepository::MessageRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : IMessageRepository(parent), core_(coreApi, lifetime_.share(), this, "MessageRepository")
{
    // core_ is already built; this lets go of the parameter's own reference before the connections
    // are made.
    coreApi.reset();
    cache_.setMaxCost(kCacheCapacity);
    miniBubbleCache_.setMaxCost(kMiniBubbleCacheCapacity);
    makeConnections();
    setObjectName(QStringLiteral("MessageRepository"));
}

MessageRepository::~MessageRepository()
{
    // Both calls belong in the body, where the caches and core_ still exist; members are destroyed
    // after it.
    lifetime_.end();
    connections_.flush();
}

// Looks in the cache alone and never asks the core, so null means "not cached", not "no such
// message". The returned pointer shares ownership, so the entry outlives its eviction for as long
// as the caller holds it.
QSharedPointer<MessageEntry> MessageRepository::findMessage(qint64 messageId) const
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> *cached = cache_.object(messageId);
    return cached != nullptr ? *cached : nullptr;
}

void MessageRepository::clearCache()
{
    GUI_THREAD_ONLY();
    cache_.clear();
}

// Takes ownership of the raw entry, which must not belong to another shared pointer yet. Null
// passes through as null and leaves whatever is cached untouched.
QSharedPointer<MessageEntry> MessageRepository::addMessage(MessageEntry *entry)
{
    GUI_THREAD_ONLY();
    if (entry == nullptr)
        return nullptr;
    auto *shared = new QSharedPointer<MessageEntry>(entry);
    // Copied before the insert, because from then on the cache owns the holder and may delete it.
    const QSharedPointer<MessageEntry> result = *shared;
    // An entry already cached under this id is replaced; those who hold the old one keep the old
    // object.
    cache_.insert(entry->id(), shared, 1);
    return result;
}

MessageEntry *MessageRepository::createEntry(const MessageEntry::GhostDataType &ghost)
{
    // The core answers an id it does not know with failures only: there is nothing to show, and an
    // entry of empty fields would stand in the cache for the message until it is dropped.
    if (!ok(ghost.chatId.result))
        return nullptr;
    MessageEntry *entry = MessageEntry::create(ghost);
    if (auto *card = dynamic_cast<MiniBubbleMessageEntry *>(entry)) {
        // A card whose short URL has been met before is filled at once from the remembered data.
        if (const MiniBubbleInfo *known = miniBubbleCache_.object(card->chatShortUrl()))
            handleMiniBubbleData(card, *known);
    }
    if (entry != nullptr && checkIfLoaded(entry))
        entry->markLoaded();
    return entry;
}

// Tells whether the ghost alone completes an entry. The types answered false here must match those
// for which loadEntry() makes a request: a type marked loaded too early is turned away by
// requestLoadEntry() and never gets its data.
bool MessageRepository::checkIfLoaded(const MessageEntry *entry)
{
    switch (entry->type()) {
    case MessageEntry::Attachment:
    case MessageEntry::Captcha:
    case MessageEntry::Image:
    case MessageEntry::Voice:
        return false;
    case MessageEntry::Service:
        return !isNewDeviceNotice(entry);
    default:
        return true;
    }
}

void MessageRepository::cacheEntry(const MessageEntry::GhostDataType &ghost)
{
    MessageEntry *entry = createEntry(ghost);
    // A voice message keeps its playback across a fresh entry: the player goes on, and only its
    // next change of state would tell the new entry that it plays. Its row keeps its length and
    // wave meanwhile, instead of 00:00 and none until the new entry has read the file.
    auto *fresh = dynamic_cast<VoiceMessageEntry *>(entry);
    // The lookup has to precede addMessage(), which replaces the old entry under the same id. The
    // raw pointer stays valid until then because the cache still holds its own reference.
    auto *cached = fresh != nullptr ? dynamic_cast<VoiceMessageEntry *>(findMessage(ghost.messageId).data()) : nullptr;
    if (cached != nullptr)
        fresh->carryOverFrom(*cached);
    addMessage(entry);
}

void MessageRepository::requestLoadEntry(qint64 messageId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    // Only the first request gets through: once the entry is loading or loaded, repeated calls end
    // here and send nothing.
    if (!entry || entry->state() != Loadable::NotLoaded)
        return;
    entry->markLoading();
    // Id 0 is completed on the spot, with no request to the core.
    if (messageId == 0) {
        entry->markLoaded();
        return;
    }
    loadEntry(messageId);
}

// Does not check or set the loading state itself; requestLoadEntry() has done so. Branches that
// send a request leave the entry loading, and the others finish it here.
void MessageRepository::loadEntry(qint64 messageId)
{
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (!entry)
        return;
    switch (entry->type()) {
    case MessageEntry::Attachment:
    case MessageEntry::Image:
    case MessageEntry::Voice:
        requestAttachmentData(messageId,
                              Delegate<const AttachmentData &>(this, &MessageRepository::handleAttachmentDataResult));
        break;
    case MessageEntry::Service:
        // The notice's details come from the core; the answer finishes the load.
        if (isNewDeviceNotice(entry.data()))
            requestNewDeviceInfo(messageId);
        else
            entry->markLoaded();
        break;
    case MessageEntry::Captcha:
        // This application's chat service has no captcha to give: the entry stays loading.
        if (IChatService *chatService = ClientRoot::chatService())
            chatService->requestCaptchaData(
                messageId, IChatService::CaptchaDataDelegate(this, &MessageRepository::handleCaptchaDataResult));
        break;
    default:
        entry->markLoaded();
        break;
    }
}

void MessageRepository::requestMessage(qint64 messageId, const MessageDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestMessage" << kNoChats;
        // A caller waiting for the entry would wait for good.
        delegate(messageId, nullptr);
        return;
    }
    using Ghost = MessageEntry::GhostDataType;
    // The first function runs in the chats area, so it captures a copy of core_ and the id, not
    // this. The second is handed the repository and may use its cache.
    core_.request(
        CoreAreas::chats,
        [core = core_, messageId](CoreApi::ChatsGeneratedInterface *chats) {
            // Without the chats area the data is the unknown id's, and the caller hears null.
            return chats != nullptr ? fetchMessageGhostData_nonGUI(messageId, *chats, core) : Ghost();
        },
        [messageId, delegate](MessageRepository &repository, const Ghost &ghost) {
            // Built anew and not marked loaded: the caller's first use asks for the rest.
            MessageEntry *entry = ok(ghost.chatId.result) ? MessageEntry::create(ghost) : nullptr;
            // For a failed ghost the entry is null: the cache stays as it is and the delegate
            // receives null.
            delegate(messageId, repository.addMessage(entry));
        });
}

void MessageRepository::addWaitForContactLoaded(qint64 contactId, qint64 messageId)
{
    GUI_THREAD_ONLY();
    QVector<qint64> &waiting = waitForContactLoaded_[contactId];
    // Keeps one signal per message: if contact 7 is awaited by message 40 twice and by 41 once,
    // the list is 40, 41 and onContactLoaded() emits twice.
    if (!waiting.contains(messageId))
        waiting.append(messageId);
}

void MessageRepository::onContactLoaded(QSharedPointer<::Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    // Taken out of the map before emitting, so a slot that registers the same contact again starts
    // a new list and does not disturb this loop. A contact nobody waits for gives an empty list.
    const QVector<qint64> waiting = waitForContactLoaded_.take(contact->getId());
    for (const qint64 messageId : waiting)
        emit messageChanged(messageId);
}

void MessageRepository::onMessagesRemoved(qint64 chatId, QList<qint64> messagesIds)
{
    GUI_THREAD_ONLY();
    // Dropped from the cache before the signal, so that a listener calling findMessage() no longer
    // gets the removed entries. Ids that are not cached are passed over here but still announced.
    for (const qint64 messageId : messagesIds)
        cache_.remove(messageId);
    emit messagesRemoved(chatId, messagesIds);
}

MessageEntry::GhostDataType MessageRepository::fetchMessageGhostData_nonGUI(qint64 messageId,
                                                                            CoreApi::ChatsGeneratedInterface &chats,
                                                                            const CoreSide<MessageRepository> &core)
{
    DCHECK(QThread::currentThread() == chats.thread()) << "Can't fetch data from non-core thread";
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    const CoreApi::MessageInfoResult info = chats.getMessageInfo(messageId);
    // One call fills all the fields below, so they share its code. That is why createEntry() and
    // requestMessage() need to test only chatId.
    const CoreApi::APIResult code = info.result;
    const CoreApi::MessageInfo &message = info.value;
    ghost.chatId = {code, message.chatId};
    ghost.contactId = {code, message.contactId};
    ghost.text = {code, message.text};
    ghost.messageType = {code, CoreApi::MessageType(message.type)};
    ghost.dateTime = {code, message.dateTime};
    ghost.deliveryStatus = {code, CoreApi::MessageDeliveryStatus(message.deliveryStatus)};
    ghost.mimeType = {code, CoreApi::MessageMimeType(message.messageMimeType)};
    ghost.serviceMessageType = {code, CoreApi::ServiceMessageType(message.serviceMessageType)};
    ghost.textEntities = {code, message.textEntities};
    ghost.replyMessageId = {code, message.replyId};
    ghost.mentioned = {code, message.mentioned};
    ghost.forwarded = {code, message.forwarded};
    ghost.sharedContactId = chats.getContactMessageContactId(messageId);
    // Depends on mimeType and serviceMessageType set above, and decides which of the optional
    // fetches below run, so it must stay between them.
    ghost.type = MessageEntry::mapTypeFromResult(ghost.mimeType, ghost.serviceMessageType);
    ghost.edited = chats.getMessageEditedFlag(messageId);
    ghost.referrer = chats.getReferrerToMessage(messageId);
    if (ghost.type == MessageEntry::Image)
        ghost.imageResizes = chats.getImageMessageResizes(messageId);
    // Chosen by MIME type, unlike its neighbours, which go by the entry type.
    if (ghost.mimeType.mimeType == CoreApi::MessageMimeType::TextMessageWithPreview)
        ghost.previewInfo = chats.getMessagePreviewInfo(messageId);
    // An image passes both tests: it gets its resizes above and its attachment data here.
    if (ghost.type == MessageEntry::Attachment || ghost.type == MessageEntry::Image
        || ghost.type == MessageEntry::Voice)
        ghost.attachmentData = fetchAttachmentData_nonGUI(messageId, info, chats);
    if (ghost.type == MessageEntry::Call)
        ghost.callRecord = fetchCallRecord_nonGUI(ghost.text, core);
    // The reply markup is never gathered.
    return ghost;
}

#include "moc_message_repository.cpp"
