#pragma once

#include <memory>

class ChatsLocalStorage;
class LocalAccountStorage;
class LocalAnalyticsStorage;
class LocalCachedRequestsStorage;
class LocalCallsStorage;
class LocalContactsStorage;
class LocalMessagesStorage;
class LocalSettingsStorage;
class PushMessagesStorage;
class StoragePacker;
class StorageRestorer;

namespace CoreApi {
class LocalCachedCertificatesStorage;
}

namespace zorbel {
class LocalContactsUnencryptedStorage;
}

// The core's local storages, as the services made after them are handed them. The encrypted ones
// keep their tables in the container and come up in stage 1; the unencrypted ones share the
// unencrypted database and come up in stage 0. Each lives on CoreExecutionThread.
struct CoreStorages
{
    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<ChatsLocalStorage> chats;
    std::shared_ptr<LocalAccountStorage> account;
    std::shared_ptr<LocalCachedRequestsStorage> cachedRequests;
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorage> cachedCertificates;
    std::shared_ptr<LocalCallsStorage> calls;
    std::shared_ptr<LocalContactsStorage> contacts;
    std::shared_ptr<zorbel::LocalContactsUnencryptedStorage> contactsUnencrypted;
    std::shared_ptr<LocalAnalyticsStorage> analytics;
    std::shared_ptr<PushMessagesStorage> pushMessages;
    std::shared_ptr<LocalMessagesStorage> messages;
    std::shared_ptr<StoragePacker> packer;
    std::shared_ptr<StorageRestorer> restorer;
};
