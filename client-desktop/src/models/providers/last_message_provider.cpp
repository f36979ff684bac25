#include "models/providers/last_message_provider.h"

#include "base/gui_affinity.h"
#include "entries/service_message_entry.h"
#include "interfaces/i_message_repository.h"
#include "models/providers/last_message_map.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QDebug>

namespace {

bool isContact(const QSharedPointer<Contact> &held, qint64 contactId)
{
    return held && held->getId() == contactId;
}

} // namespace

LastMessageProvider::LastMessageProvider(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("LastMessageProvider"));
    makeConnections();
}

LastMessageProvider::~LastMessageProvider() = default;

void LastMessageProvider::makeConnections()
{
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &LastMessageProvider::onContactDataChanged);
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCritical() << objectName() << "makeConnections"
                    << "Message repository is not available!";
        return;
    }
    connect(messages, &IMessageRepository::lastChatMessageChanged, this, &LastMessageProvider::onLastMessageChanged);
    connect(messages, &IMessageRepository::messageChanged, this, &LastMessageProvider::onMessageChanged);
}

void LastMessageProvider::onLastMessageChanged(qlonglong chatId, QSharedPointer<MessageEntry> message)
{
    GUI_THREAD_ONLY();
    LastMessageInfo &info = cache_[chatId];
    info.message = message;
    auto *contacts = Registry::object<ContactRepository>();
    if (message && contacts != nullptr) {
        // A null record (id 0) is neither kept nor loaded; load fetches only a ghost.
        info.sender = contacts->getContactById(message->contactId());
        if (info.sender)
            contacts->load(info.sender);
        // A notice's second participant is followed too: the row shows that name.
        if (message->type() == MessageEntry::Service) {
            const auto *notice = dynamic_cast<const ServiceMessageEntry *>(message.data());
            const qint64 targetId = notice != nullptr ? notice->targetContactId() : 0;
            info.targetContact = targetId != 0 ? contacts->getContactById(targetId) : nullptr;
            if (info.targetContact)
                contacts->load(info.targetContact);
        }
    }
    emit lastMessageInfoChanged(chatId);
}

void LastMessageProvider::onMessageChanged(qlonglong messageId)
{
    GUI_THREAD_ONLY();
    for (auto it = cache_.cbegin(); it != cache_.cend(); ++it) {
        if (it->message && it->message->id() == messageId) {
            emit lastMessageInfoChanged(it.key());
            return;
        }
    }
}

void LastMessageProvider::onContactDataChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    // By id: the repository may have replaced the record this chat holds.
    const qint64 contactId = contact->getId();
    QList<qint64> chats;
    for (auto it = cache_.cbegin(); it != cache_.cend(); ++it) {
        if (isContact(it->sender, contactId) || isContact(it->targetContact, contactId))
            chats.append(it.key());
    }
    // Collected first: a slot of the signal may change the cache.
    for (const qint64 chatId : qAsConst(chats))
        emit lastMessageInfoChanged(chatId);
}

QSharedPointer<MessageEntry> LastMessageProvider::currentEntry(const QSharedPointer<MessageEntry> &kept) const
{
    // The repository replaces an entry when a message changes; the chat then shows the new one.
    auto *messages = Registry::object<IMessageRepository>();
    const QSharedPointer<MessageEntry> cached = messages != nullptr ? messages->findMessage(kept->id()) : nullptr;
    return cached ? cached : kept;
}

QVariantMap LastMessageProvider::getLastMessage(qint64 chatId) const
{
    GUI_THREAD_ONLY();
    const auto found = cache_.constFind(chatId);
    if (found == cache_.cend() || !found->message)
        return LastMessageMap::defaultMap();
    const QSharedPointer<MessageEntry> entry = currentEntry(found->message);
    QString sender;
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts != nullptr && found->sender)
        sender = contacts->getContactDisplayNameOrYou(found->sender->getId());
    using namespace LastMessageMap;
    return {
        {key(MessageId), QVariant::fromValue(qint64(entry->id()))},
        {key(Sender), sender},
        {key(Direction), int(entry->direction())},
        {key(Type), int(entry->type())},
        {key(DisplayDescription), entry->displayText(MessageEntry::SingleLine)},
        {key(DeliveryStatus), int(entry->deliveryStatus())},
        {key(DateTime), entry->dateTime()},
    };
}

void LastMessageProvider::clearCache()
{
    GUI_THREAD_ONLY();
    cache_ = {};
}

#include "moc_last_message_provider.cpp"
