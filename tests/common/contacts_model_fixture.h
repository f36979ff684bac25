#pragma once

// The contacts model over the real contacts storage (in an encrypted container in a temporary
// directory), the real salted-hash table (in an SQLite file beside it), the real state dispatcher,
// and fakes of the server API and the account:
//
//   ContactsModelFixture f;                     storages and neighbours up, no model yet
//   f.store({{"alice", Login, registered}}, "Alice")   a stored contact, before the model loads
//   f.initialize()                              makes the model and initializes it
//   f.model() / f.api / f.account / f.dispatcher / f.contacts / f.hashes / f.reports / f.platform
//   f.setOnline(true), f.setImporting(true)     the core's state as the model follows it
//   f.api->answerUserVCard(hash, Ok, card(...)); f.deliver();   a card answered and taken in
//
// Everything lives on the test's thread, so the server API's queued answers need the events run:
// deliver() runs them.

#include "../storages/container_database_fixture.h"
#include "../storages/sqlite_fixture.h"
#include "fake_account_model.h"
#include "fake_contacts_server_api.h"
#include "fake_errors_reports_api.h"
#include "fake_platform.h"

#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_contacts_storage.h"
#include "core/storages/local_contacts_unencrypted_storage.h"
#include "core/storages/local_settings_storage.h"

#include <QCoreApplication>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

constexpr auto Login = CoreApi::CredentialType::Username;
constexpr auto Phone = CoreApi::CredentialType::Phone;

inline QByteArray hashOf(const QString &login)
{
    return ContactsModel::makeLoginHash(login);
}

// The enum each emission carried as its second argument, by number.
template<typename Enum> QList<int> secondArguments(const QList<QList<QVariant>> &emissions)
{
    QList<int> values;
    for (const QList<QVariant> &emission : emissions)
        values.append(int(emission.at(1).value<Enum>()));
    return values;
}

// The contact id each emission carried as its first argument.
inline QList<qint64> idsOf(const QList<QList<QVariant>> &emissions)
{
    QList<qint64> ids;
    for (const QList<QVariant> &emission : emissions)
        ids.append(emission.at(0).toLongLong());
    return ids;
}

struct StoredCredential
{
    QString value;
    CoreApi::CredentialType type = CoreApi::CredentialType::Username;
    bool registered = false;
};

// A card as the server API hands it on, each credential with its hash.
inline ContactsServerApiInterface::VCard card(const QString &name, const QList<StoredCredential> &credentials,
                                              const QString &company = QString(), const QByteArray &photo = {})
{
    ContactsServerApiInterface::VCard result;
    result.name = name;
    result.company = company;
    result.smallAvatar = photo;
    for (const StoredCredential &credential : credentials)
        result.credentials.append({credential.value, hashOf(credential.value), qint8(credential.type)});
    return result;
}

// One entry of the server's contact list.
inline ContactListRecord listEntry(const QByteArray &hash, qint64 timestamp, qint16 flags = 0)
{
    ContactListRecord record;
    record.hash = hash;
    record.serverData = timestamp;
    record.flags = flags;
    return record;
}

using GetFromServerResult = ContactsServerApiInterface::GetFromServerResult;
using AddResult = ContactsModelInterface::AddResult;
using AddFoundResult = ContactsModelInterface::AddFoundResult;
using LookupResult = ContactsModelInterface::LookupResult;
using UpdateResult = ContactsModelInterface::UpdateResult;
using CredentialOriginalResult = ContactsModelInterface::CredentialOriginalResult;

// The stored flags a contact starts with.
struct StoredFlags
{
    bool blocked = false;
    bool hidden = false;
    bool needUpdateAvatar = false;
    bool found = false;
};

class ContactsModelFixture
{
public:
    ContactsModelFixture()
        : api(std::make_shared<FakeContactsServerApi>())
        , account(std::make_shared<FakeAccountModel>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , contacts(std::make_shared<LocalContactsStorage>(nullptr, container.database()))
        , settings(std::make_shared<LocalSettingsStorage>(nullptr, container.database()))
        , hashes(std::make_shared<zorbel::LocalContactsUnencryptedStorage>(nullptr, unencrypted.database()))
    {
        ready_ = api->initialize() && dispatcher->initialize() && contacts->initialize() && settings->initialize()
            && hashes->initialize();
    }

    ~ContactsModelFixture()
    {
        if (model_)
            model_->deinitialize();
        model_.reset();
        for (const std::shared_ptr<CoreComponent> &component :
             std::initializer_list<std::shared_ptr<CoreComponent>> {hashes, settings, contacts, dispatcher, api})
            component->deinitialize();
    }

    bool isReady() const { return ready_; }

    // A contact as a former run left it; its id, 0 when the storage refused it.
    qint64 store(const QList<StoredCredential> &credentials, const QString &name = QString(),
                 const StoredFlags &flags = StoredFlags())
    {
        QList<CoreApi::Credential> values;
        for (const StoredCredential &credential : credentials)
            values.append({credential.type, credential.value});
        qint64 id = 0;
        if (!contacts->addNewContact(values, id))
            return 0;
        for (const StoredCredential &credential : credentials) {
            if (credential.registered)
                contacts->updateContactRegistered(ContactsModel::makeLoginHash(credential.value), true);
        }
        contacts->updateContactNameStrings(id, name, QString());
        contacts->updateContactBlocked(id, flags.blocked);
        contacts->updateContactHidden(id, flags.hidden);
        contacts->updateContactNeedUpdateAvatar(id, flags.needUpdateAvatar);
        contacts->updateContactFound(id, flags.found);
        return id;
    }

    // A user known only by a hash, as the contact-list sync stores one, under a name.
    qint64 storeByHash(const QByteArray &hash, const QString &name)
    {
        qint64 id = 0;
        if (!contacts->addNewContactWithCredentialHashOnly(hash, id))
            return 0;
        contacts->updateContactNameStrings(id, name, QString());
        return id;
    }

    // As a database written before credentials had to be unique: two contacts may then share one.
    bool allowSharedCredentials()
    {
        return container.run(QStringLiteral("CREATE TABLE Shared(id INTEGER PRIMARY KEY AUTOINCREMENT, contactId "
                                            "INTEGER NOT NULL REFERENCES Contacts(id) ON DELETE CASCADE, hash BLOB "
                                            "NOT NULL, type INTEGER, original TEXT, registered INTEGER DEFAULT 0)"))
            && container.run(QStringLiteral("INSERT INTO Shared SELECT * FROM ContactCredentials"))
            && container.run(QStringLiteral("DROP TABLE ContactCredentials"))
            && container.run(QStringLiteral("ALTER TABLE Shared RENAME TO ContactCredentials"));
    }

    // One more credential row of a stored contact; a null original is a credential known by its
    // hash only.
    bool addCredential(qint64 contactId, const QByteArray &hash, const QVariant &original, CoreApi::CredentialType type,
                       bool registered)
    {
        return container.run(QStringLiteral("INSERT INTO ContactCredentials(contactId, hash, type, original, "
                                            "registered) VALUES(?, ?, ?, ?, ?)"),
                             {contactId, hash, static_cast<int>(type), original, registered ? 1 : 0});
    }

    ContactsModel &model()
    {
        if (!model_)
            model_ = std::make_shared<ContactsModel>(nullptr, dispatcher, api, contacts, hashes, account, settings,
                                                     reports, platform);
        return *model_;
    }
    const std::shared_ptr<ContactsModel> &modelPointer()
    {
        model();
        return model_;
    }
    bool initialize() { return model().initialize(); }

    void setOnline(bool online) { dispatcher->setOnlineState(online); }
    // The queued calls posted so far, and those they post.
    void deliver() { QCoreApplication::sendPostedEvents(); }
    QString nameOf(qint64 id)
    {
        QString name;
        model().getContactName(id, name);
        return name;
    }
    QList<CoreApi::Credential> credentialsOf(qint64 id)
    {
        QList<CoreApi::Credential> credentials;
        model().getContactKnownCredentials(id, credentials);
        return credentials;
    }
    bool fetchingContactData() { return dispatcher->getCurrentState()->isFetchingContactDataState(); }
    QVariant storedListTimestamp()
    {
        return settings->getValue(QStringLiteral("Contacts"),
                                  QStringLiteral("SettingsContactsListLastUpdateTimestamp"));
    }
    // The contact's stored column.
    QVariant stored(qint64 id, const QString &column)
    {
        return container.scalar(QStringLiteral("SELECT %1 FROM Contacts WHERE id = ?").arg(column), {id});
    }
    // The model down and up again, every contact read back from storage.
    bool restart()
    {
        model().deinitialize();
        return model().initialize();
    }
    void setImporting(bool importing) { dispatcher->setImportingAccountData(importing); }

    // The status of a salted hash's row in the unencrypted table; -1 when there is none.
    int saltedStatus(const QByteArray &saltedHash)
    {
        QSqlQuery query(unencrypted.database());
        query.prepare(QStringLiteral("SELECT status FROM Contacts WHERE hash = :hash"));
        query.bindValue(QStringLiteral(":hash"), saltedHash);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // Declared first, so that the databases outlive everything on them.
    ContainerDatabaseFixture container;
    SqliteFixture unencrypted;
    std::shared_ptr<FakeContactsServerApi> api;
    std::shared_ptr<FakeAccountModel> account;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<LocalContactsStorage> contacts;
    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<zorbel::LocalContactsUnencryptedStorage> hashes;
    std::shared_ptr<FakeErrorsReportsApi> reports = std::make_shared<FakeErrorsReportsApi>();
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();

private:
    std::shared_ptr<ContactsModel> model_;
    bool ready_ = false;
};
