#pragma once

// What the contacts benches share: a server API that stays silent, a large address book stored
// straight into the contacts storage, and the store a contacts model is made over.
//
//   ContactsBenchStore store(arguments, QStringLiteral("x_bench"), 5000);   files in arguments' directory
//   if (!store.isReady()) return 1;                                          the reason is on standard error
//   auto model = store.makeModel();                                          offline, not yet initialized
//
// or, for a bench whose command line is [directory] [--contacts N]:
//   const auto store = contactsBenchStore(application, QStringLiteral("x_bench"), 5000);
//   if (!store) return 1;                                                    store->count() contacts

#include "bench_files.h"

#include "core/api/contactsserverapi/contacts_server_api_interface.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_contacts_storage.h"
#include "core/storages/local_contacts_unencrypted_storage.h"
#include "core/storages/local_settings_storage.h"

#include <QChar>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLatin1Char>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <random>

// Nothing is asked of it while the model is offline.
class SilentContactsServerApi : public ContactsServerApiInterface
{
public:
    SilentContactsServerApi() : ContactsServerApiInterface(false) { }
    void requestGetUserVCardV2(const QString &) override { }
    void requestGetUserVCardByOriginHashV2(const QByteArray &) override { }
    void requestGetUserAvatar(const QString &) override { }
    void requestGetUserAvatarByOriginHash(const QByteArray &) override { }
    void requestPublishMyVCardV2(const VCard &, const QByteArray &, const QList<QByteArray> &) override { }
    void sendMyActivityToUser(QByteArray &, CoreApi::ChatActivity) override { }
    void requestGetBlockedContactsList(quint64) override { }
    void requestAddContactToBlockList(quint64, const QByteArray &) override { }
    void requestRemoveContactFromBlockList(quint64, const QByteArray &) override { }
    void sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &) override { }
    VCard parseVCard(const QByteArray &) override { return {}; }
    QByteArray packVcard(const VCard &) override { return {}; }
    void requestAddToContactList(QByteArray) override { }
    void requestRemoveFromContactList(QByteArray) override { }
    void requestGetContactList(quint64) override { }
    void requestSaveContactVCard(const QByteArray &, const VCard &, const QByteArray &) override { }
    void requestGetContactVCard(const QByteArray &) override { }
    void requestGetContactAvatar(const QByteArray &) override { }
};

// Each contact has a login and a phone number, a name and a company; the names come in no
// particular order and of mixed case, so a sort has real work to do.
inline bool storeContacts(LocalContactsStorage &storage, int count)
{
    std::mt19937 random(12);
    std::uniform_int_distribution<int> letter(0, 25);
    if (!storage.beginTransaction())
        return false;
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int length = 0; length < 8; ++length)
            name.append(QChar(QLatin1Char(char((length == 0 || i % 3 == 0 ? 'A' : 'a') + letter(random)))));
        const QString login = QStringLiteral("user%1").arg(i);
        const QString phone = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
        qint64 id = 0;
        if (!storage.addNewContact(
                {{CoreApi::CredentialType::Username, login}, {CoreApi::CredentialType::Phone, phone}}, id)
            || !storage.updateContactNameStrings(id, name, QStringLiteral("Company %1").arg(i % 100))
            || !storage.updateContactRegistered(ContactsModel::makeLoginHash(login), true))
            return false;
    }
    return storage.commitTransaction();
}

class ContactsBenchStore
{
public:
    ContactsBenchStore(const QStringList &arguments, const QString &baseName, int count)
        : directory_(!arguments.isEmpty() ? arguments.first() : temporary_.path()), count_(count)
    {
        if (!QDir(directory_).exists()) {
            std::fprintf(stderr, "no directory to work in\n");
            return;
        }
        const QString path = QDir(directory_).absoluteFilePath(baseName + QStringLiteral(".bin"));
        const QString unencryptedPath = QDir(directory_).absoluteFilePath(baseName + QStringLiteral("_unencrypted"));
        QFile::remove(path);
        QFile::remove(unencryptedPath);
        removed_.paths = QStringList {path, unencryptedPath};
        container_ = std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path);
        container_->createContainer(path, QStringLiteral("bench"), 4 << 20);
        QSqlDatabase database = container_->getSqlDatabase();
        unencrypted_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        unencrypted_.setDatabaseName(unencryptedPath);
        if (!database.isOpen() || !unencrypted_.open()) {
            std::fprintf(stderr, "the databases did not open\n");
            return;
        }
        contacts = std::make_shared<LocalContactsStorage>(nullptr, database);
        settings = std::make_shared<LocalSettingsStorage>(nullptr, database);
        hashes = std::make_shared<zorbel::LocalContactsUnencryptedStorage>(nullptr, unencrypted_);
        dispatcher = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        api = std::make_shared<SilentContactsServerApi>();
        ready_ = contacts->initialize() && settings->initialize() && hashes->initialize() && dispatcher->initialize()
            && api->initialize() && storeContacts(*contacts, count);
        if (!ready_)
            std::fprintf(stderr, "the contacts were not stored\n");
    }

    ~ContactsBenchStore()
    {
        if (contacts) {
            for (const std::shared_ptr<CoreComponent> &component :
                 std::initializer_list<std::shared_ptr<CoreComponent>> {api, dispatcher, hashes, settings, contacts})
                component->deinitialize();
        }
        api.reset();
        dispatcher.reset();
        hashes.reset();
        settings.reset();
        contacts.reset();
        unencrypted_.close();
        unencrypted_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        if (container_)
            container_->closeDB();
    }

    ContactsBenchStore(const ContactsBenchStore &) = delete;
    ContactsBenchStore &operator=(const ContactsBenchStore &) = delete;

    bool isReady() const { return ready_; }
    int count() const { return count_; }
    // The container the contacts are stored in, for more storages beside them.
    QSqlDatabase database() const { return container_->getSqlDatabase(); }
    std::shared_ptr<CoreApi::CryptoContainer> container() const { return container_; }

    // A model over the store, offline and without an account.
    std::shared_ptr<ContactsModel> makeModel() const
    {
        return std::make_shared<ContactsModel>(nullptr, dispatcher, api, contacts, hashes, nullptr, settings, nullptr,
                                               nullptr);
    }

    std::shared_ptr<LocalContactsStorage> contacts;
    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<zorbel::LocalContactsUnencryptedStorage> hashes;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<SilentContactsServerApi> api;

private:
    QTemporaryDir temporary_;
    QString directory_;
    int count_ = 0;
    // Declared before the container, so that the files go after it.
    RemovedOnExit removed_;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    QSqlDatabase unencrypted_;
    bool ready_ = false;
};

// The store of a bench run as `bench [directory] [--contacts N]`, with the core's areas silent as
// they are by default (until logs.ini names them); empty, the reason on standard error, when the
// command line is refused or the contacts could not be stored.
inline std::unique_ptr<ContactsBenchStore> contactsBenchStore(const QCoreApplication &application,
                                                              const QString &baseName, int defaultCount)
{
    QLoggingCategory::setFilterRules(QStringLiteral("c.*.debug=false"));
    QStringList arguments = application.arguments().mid(1);
    const int count = countOption(arguments, QStringLiteral("--contacts"), defaultCount);
    if (count < 0)
        return nullptr;
    auto store = std::make_unique<ContactsBenchStore>(arguments, baseName, count);
    if (!store->isReady())
        return nullptr;
    return store;
}
