#pragma once

// The storages the account side reads and writes, over a real encrypted container in a temporary
// directory, each initialized on the calling thread.
//
//   AccountStoragesFixture storages;           container made and opened, storages up
//   storages.account / settings / cachedRequests / cachedCertificates / chats
//   storages.reopen()                          closes and opens the same container and makes the
//                                              storages again: what they wrote must still be there
//   storages.isReady()                         whether the container opened and every storage came up

#include "core/storages/chats_local_storage.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace CoreApi {
class CryptoContainer;
}

class AccountStoragesFixture
{
public:
    AccountStoragesFixture();
    ~AccountStoragesFixture();

    bool isReady() const { return ready_; }
    bool reopen();
    QString directory() const { return dir_.path(); }
    QSqlDatabase database() const { return database_; }

    std::shared_ptr<LocalAccountStorageInterface> account;
    std::shared_ptr<LocalSettingsStorageInterface> settings;
    std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequests;
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorageInterface> cachedCertificates;
    std::shared_ptr<ChatsLocalStorage> chats;

private:
    bool makeStorages();
    void dropStorages();
    QString path() const { return dir_.filePath(QStringLiteral("container.bin")); }

    QTemporaryDir dir_;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    QSqlDatabase database_;
    bool ready_ = false;
};
