/*
 * Creates an encrypted container, opens its database and runs the account-side storages on it.
 * reopen() takes the storages down, closes the container and builds new storages on the same file,
 * while the container object itself stays. ready_ holds the outcome of the latest attempt.
 */
#include "account_storages_fixture.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/storages/local_settings_storage.h"

namespace {
// Creating and reopening have to use the same password, so both take it from here.
const QString kPassword = QStringLiteral("pw");
constexpr qulonglong kInitialSize = 4 << 20;
} // namespace

AccountStoragesFixture::AccountStoragesFixture()
    : container_(std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path()))
{
    container_->createContainer(path(), kPassword, kInitialSize);
    database_ = container_->getSqlDatabase();
    // With a closed database makeStorages() is skipped and the storage pointers stay null.
    ready_ = database_.isOpen() && makeStorages();
}

AccountStoragesFixture::~AccountStoragesFixture()
{
    dropStorages();
    container_->closeDB();
}

bool AccountStoragesFixture::reopen()
{
    // The storages work on the database, so they go before it is closed. A storage pointer copied
    // before reopen() still refers to the old, deinitialized object.
    dropStorages();
    container_->closeDB();
    container_->openContainer(path(), kPassword);
    database_ = container_->getSqlDatabase();
    ready_ = database_.isOpen() && makeStorages();
    return ready_;
}

bool AccountStoragesFixture::makeStorages()
{
    settings = std::make_shared<LocalSettingsStorage>(nullptr, database_);
    account = std::make_shared<LocalAccountStorage>(nullptr, database_, settings);
    cachedRequests = std::make_shared<LocalCachedRequestsStorage>(nullptr, database_);
    cachedCertificates = std::make_shared<CoreApi::LocalCachedCertificatesStorage>(nullptr, database_);
    chats = std::make_shared<ChatsLocalStorage>(nullptr, database_);
    // The account storage reads the settings: they come up first, as in the core.
    return settings->initialize() && account->initialize() && cachedRequests->initialize()
        && cachedCertificates->initialize() && chats->initialize();
}

void AccountStoragesFixture::dropStorages()
{
    // Reverse of the order they came up, so the account storage stops before the settings it
    // reads.
    for (const auto &storage : std::initializer_list<std::shared_ptr<CoreComponent>> {
             chats, cachedCertificates, cachedRequests, account, settings}) {
        if (storage)
            storage->deinitialize();
    }
    chats.reset();
    cachedCertificates.reset();
    cachedRequests.reset();
    account.reset();
    settings.reset();
}
