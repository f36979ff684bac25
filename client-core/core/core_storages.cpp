#include "core/api/errorsreportsapi/errors_reports_api.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/network/frontend_connection.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/external_storage_manager.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_analytics_storage.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/storages/local_calls_storage.h"
#include "core/storages/local_contacts_storage.h"
#include "core/storages/local_contacts_unencrypted_storage.h"
#include "core/storages/local_messages_storage.h"
#include "core/storages/local_settings_storage.h"
#include "core/storages/push_messages_storage.h"
#include "core/storages/storage_packer.h"
#include "core/storages/storage_restorer.h"

#include <QDateTime>

namespace CoreApi {

void Core::createStorages()
{
    const auto thread = coreThread(CoreThreadPool::CoreExecutionThread);
    // Copies of the two connections: the container's opens in stage 0 before stage 1 runs, the
    // unencrypted one when the external storage manager comes up.
    const QSqlDatabase container = cryptoContainer_->getSqlDatabase();
    const QSqlDatabase unencrypted = externalStorageManager_->getSqlDatabase();

    storages_.settings
        = add(QStringLiteral("localSettingsStorage_"), std::make_shared<LocalSettingsStorage>(thread, container));
    storages_.chats = add(QStringLiteral("chatsLocalStorage_"), std::make_shared<ChatsLocalStorage>(thread, container));
    storages_.account = add(QStringLiteral("localAccountStorage_"),
                            std::make_shared<LocalAccountStorage>(thread, container, storages_.settings));
    storages_.cachedRequests = add(QStringLiteral("localCachedRequestsStorage_"),
                                   std::make_shared<LocalCachedRequestsStorage>(thread, container));
    storages_.cachedCertificates = add(QStringLiteral("localCachedCertificatesStorage_"),
                                       std::make_shared<LocalCachedCertificatesStorage>(thread, container));
    storages_.calls = add(QStringLiteral("localCallsStorage_"), std::make_shared<LocalCallsStorage>(thread, container));
    storages_.contacts
        = add(QStringLiteral("localContactsStorage_"), std::make_shared<LocalContactsStorage>(thread, container));
    storages_.contactsUnencrypted = add(QStringLiteral("localContactsUnencryptedStorage_"),
                                        std::make_shared<zorbel::LocalContactsUnencryptedStorage>(thread, unencrypted));
    storages_.analytics
        = add(QStringLiteral("localAnalyticsStorage_"), std::make_shared<LocalAnalyticsStorage>(thread, unencrypted));
    storages_.pushMessages
        = add(QStringLiteral("pushMessagesStorage_"), std::make_shared<PushMessagesStorage>(thread, unencrypted));
    // Made among the storages: the messages storage reports its failed statements to it, and it keeps
    // its own reports in the cached-request table until the server takes them.
    errorsReportsApi_ = add(QStringLiteral("errorsApi_"),
                            std::make_shared<ErrorsReportsApi>(thread, frontendConnection_, storages_.cachedRequests));
    // A message the user sends carries its local id as the sender's id, and its receivers and the
    // message service know it by the sender's account and that id. A new container that counted
    // from 1, after the account was signed in anew or on another device, would reuse the ids of
    // the account's earlier devices: the service would answer its texts as repeats of old ones and
    // every receiver would drop them as texts it has. So a new container counts from the time it
    // is first opened (also after a sign-out in the same run), in milliseconds since 1970: an earlier device started at
    // its own, earlier making and takes one id for each message it stores, so it stays below a later start unless it
    // stored more than a thousand messages a second over its whole life. The milliseconds stay far
    // below 2^53, so the ids stay exact where they travel as doubles (QML, JSON). A clock set back
    // before the earlier device's making defeats this; nothing on the device could know better.
    storages_.messages
        = add(QStringLiteral("localMessagesStorage_"),
              std::make_shared<LocalMessagesStorage>(thread, container, cryptoContainer_, errorsReportsApi_,
                                                     [] { return QDateTime::currentMSecsSinceEpoch(); }));
    storages_.packer = add(QStringLiteral("storagePacker_"), std::make_shared<StoragePacker>(thread, container));
    storages_.restorer = add(QStringLiteral("storageRestorer_"), std::make_shared<StorageRestorer>(thread, container));
}

} // namespace CoreApi
