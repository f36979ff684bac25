/*
 * Keeps message entries by id in a bounded cache on the GUI thread and fills it from the core. A
 * request gathers a ghost, the message's raw answers, on the core's thread; the entry is built
 * from it and cached on the GUI thread. An entry is loaded at once or takes a second step through
 * requestLoadEntry, depending on its type. Messages waiting for a contact are kept per contact id
 * and announced when that contact arrives. The lifetime token ties the work on the core's thread
 * to this object's life.
 */
#include "repositories/messages/message_repository.h"

#include "base/gui_affinity.h"

#include "core/utils/dcheck.h"

#include <QDebug>
#include <QThread>

Q_LOGGING_CATEGORY(lcMessageRepository, "app.MessageRepository")

namespace {

// Entries are inserted at cost 1 each, so this cost limit is a number of entries.
constexpr int kCacheCapacity = 1000;
const char *const kNoChats = "Chat manager is not available!";

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

} // namespace

// core_ takes a share of lifetime_, so lifetime_ has to be declared ahead of core_ in the class:
// members are built in order of declaration, not in the order written here.
MessageRepository::MessageRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : IMessageRepository(parent), core_(coreApi, lifetime_.share(), this, "MessageRepository")
{
    // Drops the parameter's own reference, so this frame does not hold the core while the
    // connections are made.
    coreApi.reset();
    cache_.setMaxCost(kCacheCapacity);
    makeConnections();
    setObjectName(QStringLiteral("MessageRepository"));
}

MessageRepository::~MessageRepository()
{
    // Must come first: it waits for a guarded call in progress on another thread and lets none
    // start later, while the members such a call may use still exist.
    lifetime_.end();
    connections_.flush();
}

QSharedPointer<MessageEntry> MessageRepository::findMessage(qint64 messageId) const
{
    GUI_THREAD_ONLY();
    // The cache owns the pointed-to QSharedPointer and may delete it at a later insert, so callers
    // get a copy, which keeps the entry alive after it has left the cache.
    const QSharedPointer<MessageEntry> *cached = cache_.object(messageId);
    return cached != nullptr ? *cached : nullptr;
}

void MessageRepository::clearCache()
{
    GUI_THREAD_ONLY();
    cache_.clear();
}

// Takes ownership of the entry. Null is passed through, so callers can hand over a failed creation
// untested; an entry already cached under that id then stays.
QSharedPointer<MessageEntry> MessageRepository::addMessage(MessageEntry *entry)
{
    GUI_THREAD_ONLY();
    if (entry == nullptr)
        return nullptr;
    auto *shared = new QSharedPointer<MessageEntry>(entry);
    // Copied before the insert, because from then on the cache owns shared and decides when it is
    // deleted.
    const QSharedPointer<MessageEntry> result = *shared;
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
    if (entry != nullptr && checkIfLoaded(entry))
        entry->markLoaded();
    return entry;
}

// False for the types that need the second loading step. loadEntry leaves the same four in the
// loading state, so a type added to one switch belongs in the other too.
bool MessageRepository::checkIfLoaded(const MessageEntry *entry)
{
    switch (entry->type()) {
    case MessageEntry::Attachment:
    case MessageEntry::Captcha:
    case MessageEntry::Image:
    case MessageEntry::Voice:
        return false;
    default:
        return true;
    }
}

void MessageRepository::cacheEntry(const MessageEntry::GhostDataType &ghost)
{
    addMessage(createEntry(ghost));
}

void MessageRepository::requestLoadEntry(qint64 messageId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (!entry || entry->state() != Loadable::NotLoaded)
        return;
    // Set before anything else happens, so a second request for the same entry stops at the state
    // test above.
    entry->markLoading();
    // Id 0 is marked loaded whatever its type, without going through loadEntry.
    if (messageId == 0) {
        entry->markLoaded();
        return;
    }
    loadEntry(messageId);
}

void MessageRepository::loadEntry(qint64 messageId)
{
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (!entry)
        return;
    switch (entry->type()) {
    case MessageEntry::Attachment:
    case MessageEntry::Image:
    case MessageEntry::Voice:
    case MessageEntry::Captcha:
        // Their data comes with the attachment and captcha requests; until then they stay loading.
        break;
    default:
        entry->markLoaded();
        break;
    }
}

// Gathers the message anew even when it is cached. The delegate hears null on failure; on success
// it gets the new entry, which has replaced a cached one of the same id.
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
    core_.request(
        CoreAreas::chats,
        [messageId](CoreApi::ChatsGeneratedInterface *chats) {
            // Without the chats area the data is the unknown id's, and the caller hears null.
            return chats != nullptr ? fetchMessageGhostData_nonGUI(messageId, *chats) : Ghost();
        },
        [messageId, delegate](MessageRepository &repository, const Ghost &ghost) {
            // Built anew and not marked loaded: the caller's first use asks for the rest.
            MessageEntry *entry = ok(ghost.chatId.result) ? MessageEntry::create(ghost) : nullptr;
            delegate(messageId, repository.addMessage(entry));
        });
}

void MessageRepository::requestMessageThumbnailData(qint64 messageId,
                                                    const Delegate<long long, QByteArray const &> &delegate) const
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestMessageThumbnailData" << kNoChats;
        return;
    }
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (entry && (entry->type() == MessageEntry::MiniBubble || entry->type() == MessageEntry::TextWithPreview)) {
        // The bytes are copied out of the entry here, so the core's thread does not touch the
        // entry. The answer still goes through core_.run, which gives the delegate the same route
        // as a thumbnail read from the core.
        core_.run(CoreAreas::chats,
                  [messageId, delegate, bytes = entry->thumbnail()](CoreApi::ChatsGeneratedInterface *) {
                      delegate(messageId, bytes);
                  });
        return;
    }
    core_.run(CoreAreas::chats, [messageId, delegate](CoreApi::ChatsGeneratedInterface *chats) {
        // A failed read answers empty bytes, which the asker shows as no picture.
        delegate(messageId, chats ? chats->getMessageThumbnail(messageId).value : QByteArray());
    });
}

void MessageRepository::addWaitForContactLoaded(qint64 contactId, qint64 messageId)
{
    GUI_THREAD_ONLY();
    QVector<qint64> &waiting = waitForContactLoaded_[contactId];
    // An id already waiting is not added twice: calls with 7, 9 and 7 for one contact leave 7 and
    // 9, which means two signals in that order.
    if (!waiting.contains(messageId))
        waiting.append(messageId);
}

void MessageRepository::onContactLoaded(QSharedPointer<::Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    // take removes the list before the first signal, so a slot that adds a wait for the same
    // contact starts a new list and does not alter the one being walked. A contact nobody waits
    // for gives an empty list and no signal.
    const QVector<qint64> waiting = waitForContactLoaded_.take(contact->getId());
    for (const qint64 messageId : waiting)
        emit messageChanged(messageId);
}

void MessageRepository::onMessagesRemoved(qint64 chatId, QList<qint64> messagesIds)
{
    GUI_THREAD_ONLY();
    // Entries leave the cache before the signal, so a slot that looks one up finds nothing. Ids
    // that are not cached are passed over here but still announced.
    for (const qint64 messageId : messagesIds)
        cache_.remove(messageId);
    emit messagesRemoved(chatId, messagesIds);
}

MessageEntry::GhostDataType MessageRepository::fetchMessageGhostData_nonGUI(qint64 messageId,
                                                                            CoreApi::ChatsGeneratedInterface &chats)
{
    DCHECK(QThread::currentThread() == chats.thread()) << "Can't fetch data from non-core thread";
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    const CoreApi::MessageInfoResult info = chats.getMessageInfo(messageId);
    // One code covers everything read from this answer and is repeated in each field, which is why
    // callers can test ghost.chatId.result for the whole message. The separate reads below bring
    // codes of their own.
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
    // Needs mimeType and serviceMessageType filled in above, and decides which of the further
    // reads below are made.
    ghost.type = MessageEntry::mapTypeFromResult(ghost.mimeType, ghost.serviceMessageType);
    ghost.edited = chats.getMessageEditedFlag(messageId);
    ghost.referrer = chats.getReferrerToMessage(messageId);
    if (ghost.type == MessageEntry::Image)
        ghost.imageResizes = chats.getImageMessageResizes(messageId);
    if (ghost.mimeType.mimeType == CoreApi::MessageMimeType::TextMessageWithPreview)
        ghost.previewInfo = chats.getMessagePreviewInfo(messageId);
    // An image gets both its resizes and this block; a voice message or attachment gets this block
    // without resizes. For other types attachmentData stays as the ghost was made.
    if (ghost.type == MessageEntry::Attachment || ghost.type == MessageEntry::Image
        || ghost.type == MessageEntry::Voice) {
        AttachmentData data;
        data.messageId = messageId;
        data.filePath = {code, message.contentFileName};
        data.fileSize = {code, qint64(message.contentFileSize)};
        data.contentState = {code, CoreApi::MessageContentState(message.contentState)};
        data.progress = {code, message.progress};
        data.thumbnail = chats.getMessageThumbnail(messageId);
        ghost.attachmentData = data;
    }
    // A call's record comes with call entries; the reply markup is never gathered.
    return ghost;
}
