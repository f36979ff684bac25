#include "fake_message_repository.h"

#include "registry/registry.h"

void FakeMessageRepository::clearCache()
{
    entries_.clear();
    ++clearCount;
}

qint64 FakeMessageRepository::requestFetchChatMessages(qint64 chatId, const FetchOptions &options,
                                                       const FetchDelegate &delegate)
{
    fetches.append({chatId, options, delegate});
    return fetches.size();
}

void FakeMessageRepository::requestMessage(qint64 messageId, const MessageDelegate &delegate)
{
    messageRequests.append({messageId, delegate});
}

void FakeMessageRepository::addEntry(const QSharedPointer<MessageEntry> &entry)
{
    entries_.insert(entry->id(), entry);
}

RegisteredMessageRepository::RegisteredMessageRepository() : repository_(new FakeMessageRepository)
{
    // A repository left registered by an earlier test would answer in this one's place.
    if (!Registry::registerObject<IMessageRepository>(repository_))
        qFatal("a message repository is registered already");
}

RegisteredMessageRepository::~RegisteredMessageRepository()
{
    Registry::unregisterObject<IMessageRepository>();
}

#include "moc_fake_message_repository.cpp"
