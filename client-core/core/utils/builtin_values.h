#pragma once

// Fixed answers of small virtual operations of core services. The services are declared with their
// subsystems; their implementations return these so that every implementation and test agrees.

namespace builtin_values {

namespace accounts_model {
// AccountsModelInterface::getAutoGenerateNewKeyPairsDaysBefore (default) and
// AccountsModel::getAutoGenerateNewKeyPairsDaysBefore.
constexpr int autoGenerateNewKeyPairsDaysBefore = 10;
} // namespace accounts_model

namespace contacts_controller {
// CoreApi::ContactsController::getSmallAvatarMaxSize, the first own operation of
// CoreApi::ContactsGeneratedInterface: the largest small avatar updateContactAvatarV2 takes.
constexpr int smallAvatarByteSizeLimit = 58100;
// CoreApi::ContactsController::getBigAvatarMaxSize, the second: the largest big avatar;
// deliberately 500 bytes above 1 MiB.
constexpr int bigAvatarByteSizeLimit = 1024 * 1024 + 500;
// The application's contact service, which asks those two as its getSmallAvatarByteSizeLimit and
// getBigAvatarByteSizeLimit, answers this when it has no contacts controller to ask.
constexpr int noContactsControllerLimit = -1;
} // namespace contacts_controller

namespace chats_model {
// ChatsModel::getSmallAvatarMaxSize, forwarded by
// CoreApi::ChatsController::getChatSmallAvatarByteSizeLimit.
constexpr int chatSmallAvatarByteSizeLimit = 58100;
// ChatsModel::getBigAvatarMaxSize, forwarded by
// CoreApi::ChatsController::getChatBigAvatarByteSizeLimit.
constexpr int chatBigAvatarByteSizeLimit = 1024 * 1024 + 500;
} // namespace chats_model

// Schema versions answered by version() of the local storages, and what their migrate(fromVersion)
// has to do. The storage base calls migrate with 0 when no version was stored yet, so 0 counts as
// the oldest schema. Every migrate answers true.

namespace local_account_storage {
// LocalAccountStorage::version.
constexpr int version = 3;
} // namespace local_account_storage

namespace local_calls_storage {
// LocalCallsStorage::version.
constexpr int version = 3;
} // namespace local_calls_storage

namespace local_cached_certificates_storage {
// CoreApi::LocalCachedCertificatesStorage::version.
constexpr int version = 2;
// CoreApi::LocalCachedCertificatesStorage::migrate: an outgoing cache older than schema 2 is
// dropped with clearAllOutCache rather than converted.
constexpr bool migrateClearsOutCache(int fromVersion)
{
    return fromVersion == 0 || fromVersion == 1;
}
} // namespace local_cached_certificates_storage

namespace local_cached_requests_storage {
// LocalCachedRequestsStorage::version.
constexpr int version = 1;
// LocalCachedRequestsStorage::migrate: a fresh or unversioned store drops the requests with tag 0
// through removeRequestsByTag, and migrate answers true whatever that removal answers.
constexpr bool migrateRemovesTagZeroRequests(int fromVersion)
{
    return fromVersion == 0;
}
constexpr int migrateRemovedTag = 0;
} // namespace local_cached_requests_storage

} // namespace builtin_values
