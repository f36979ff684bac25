#include "core/storages/local_account_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/utils/builtin_values.h"
#include "core/utils/corethread.h"
#include "core/utils/crypto/x509_utils.h"

#include <QRandomGenerator>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcLocalAccountStorage, "c.accnt.st")

namespace {

QByteArray subjectKeyIdOf(const QByteArray &certificate)
{
    if (certificate.isEmpty())
        return {};
    return getX509SubjectKeyId(makeSharedX509(certificate).get());
}

KeyPair keyPair(const QByteArray &privateKey, const QByteArray &certificate, qint64 reqId, int state)
{
    KeyPair pair;
    pair.reqId = reqId;
    pair.state = CoreApi::CertificateState(state);
    pair.privateKey = privateKey;
    pair.certificate = certificate;
    pair.subjectKeyId = subjectKeyIdOf(certificate);
    return pair;
}

} // namespace

LocalAccountStorage::LocalAccountStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database,
                                         std::shared_ptr<LocalSettingsStorageInterface> settings)
    : LocalAccountStorageInterface(std::move(database), QStringLiteral("LocalAccountStorage"))
    , settings_(std::move(settings))
    , clock_([] { return QDateTime::currentDateTime(); })
{
    if (thread)
        moveToThread(thread.get());
}

LocalAccountStorage::~LocalAccountStorage() = default;

int LocalAccountStorage::version() const
{
    return builtin_values::local_account_storage::version;
}

bool LocalAccountStorage::migrate(int)
{
    return true;
}

bool LocalAccountStorage::createTables()
{
    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS Accounts(id INTEGER PRIMARY KEY, contactId INTEGER, "
                       "deviceHash INTEGER, deviceUniqueHash BLOB, deviceName TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS AccountCredentials(accountId INTEGER PRIMARY KEY, type INTEGER, "
                       "original TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS AccountKeys(id INTEGER PRIMARY KEY AUTOINCREMENT, accountId INTEGER, "
            "loginPrivKey BLOB, encPrivKey BLOB, loginCert BLOB, encCert BLOB, state INTEGER, "
            "reqId INTEGER UNIQUE)"),
    };
    for (const QString &statement : statements) {
        if (!exec(statement)) {
            qCCritical(lcLocalAccountStorage)
                << objectName() << "LocalAccountStorage::createTables" << lastError().text();
            return false;
        }
    }
    return migrateIfNeeded();
}

void LocalAccountStorage::logFailedStatement(const char *operation)
{
    qCDebug(lcLocalAccountStorage) << objectName() << operation << lastError().text();
}

qint64 LocalAccountStorage::randomNonPositiveRequestId()
{
    const qint64 random = qint64(QRandomGenerator::system()->generate64());
    return random > 0 ? -random : random;
}

AccountModelData LocalAccountStorage::loadAccount()
{
    AccountModelData account;
    QSqlQuery accounts(database_);
    if (!run(accounts, "LocalAccountStorage::loadAccount",
             QStringLiteral("SELECT id, contactId, deviceHash, deviceName, deviceUniqueHash FROM Accounts "
                            "WHERE id = :id"),
             {{QStringLiteral(":id"), kAccountId}}))
        return account;
    if (accounts.next()) {
        account.id = accounts.value(0).toLongLong();
        account.contactId = accounts.value(1).toLongLong();
        account.deviceHash = accounts.value(2).toLongLong();
        account.deviceName = accounts.value(3).toString();
        account.deviceUniqueHash = accounts.value(4).toByteArray();
    }

    QSqlQuery credentials(database_);
    if (run(credentials, "LocalAccountStorage::loadAccount",
            QStringLiteral("SELECT type, original FROM AccountCredentials WHERE accountId = :accountId"),
            {{QStringLiteral(":accountId"), kAccountId}})
        && credentials.next()) {
        account.credentialType = CoreApi::CredentialType(credentials.value(0).toInt());
        account.credentialOrigin = credentials.value(1).toString();
    }

    loadKeyPairs(account);
    account.testMark = getTestMark();
    return account;
}

void LocalAccountStorage::loadKeyPairs(AccountModelData &account)
{
    QSqlQuery keys(database_);
    // Sets of one state keep the order they were stored in.
    if (!run(keys, "LocalAccountStorage::loadAccount",
             QStringLiteral("SELECT encPrivKey, loginPrivKey, encCert, loginCert, state, reqId FROM AccountKeys "
                            "ORDER BY state, id")))
        return;
    while (keys.next()) {
        const int state = keys.value(4).toInt();
        const qint64 reqId = keys.value(5).toLongLong();
        const KeyPair login = keyPair(keys.value(1).toByteArray(), keys.value(3).toByteArray(), reqId, state);
        qCDebug(lcLocalAccountStorage) << "LocalAccountStorage::loginKeyPair.subjectKeyId" << login.subjectKeyId.toHex()
                                       << "state:" << login.state;
        account.loginKeyPairs.append(login);
        account.encKeyPairs.append(keyPair(keys.value(0).toByteArray(), keys.value(2).toByteArray(), reqId, state));
    }
}

AccountModelData LocalAccountStorage::upsertAccount(qint64 contactId, const QString &credential,
                                                    const CoreApi::DeviceIdent &deviceIdent,
                                                    CoreApi::CredentialType credentialType)
{
    if (!writeAccount(contactId, credential, deviceIdent, credentialType))
        qCDebug(lcLocalAccountStorage) << objectName() << "LocalAccountStorage::upsertAccount" << lastError().text();
    return loadAccount();
}

bool LocalAccountStorage::writeAccount(qint64 contactId, const QString &credential,
                                       const CoreApi::DeviceIdent &deviceIdent, CoreApi::CredentialType credentialType)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("account_upsert"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    QSqlQuery account(database_);
    if (!run(account, "LocalAccountStorage::upsertAccount",
             QStringLiteral("INSERT OR REPLACE INTO Accounts(id, contactId, deviceHash, deviceUniqueHash, deviceName) "
                            "VALUES(:id, :contactId, :deviceHash, :deviceUniqueHash, :deviceName)"),
             {{QStringLiteral(":id"), kAccountId},
              {QStringLiteral(":contactId"), contactId},
              {QStringLiteral(":deviceHash"), deviceIdent.deviceHash},
              {QStringLiteral(":deviceUniqueHash"), deviceIdent.deviceUniqueHash},
              {QStringLiteral(":deviceName"), deviceIdent.deviceName}}))
        return false;
    // The credential is what the certificate sign-in later signs in with, so it is kept with the
    // account it belongs to.
    QSqlQuery accountCredential(database_);
    if (!run(accountCredential, "LocalAccountStorage::upsertAccount",
             QStringLiteral("INSERT OR REPLACE INTO AccountCredentials(accountId, type, original) "
                            "VALUES(:accountId, :type, :original)"),
             {{QStringLiteral(":accountId"), kAccountId},
              {QStringLiteral(":type"), int(credentialType)},
              {QStringLiteral(":original"), credential}}))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}

bool LocalAccountStorage::updateAccountKeysAndCertificates(const QByteArray &loginPrivKey, const QByteArray &encPrivKey,
                                                           const QByteArray &loginCert, const QByteArray &encCert,
                                                           qint64 reqId)
{
    if (reqId == -1)
        reqId = randomNonPositiveRequestId();
    schemamigration::Savepoint savepoint(database_, QStringLiteral("account_keys_update"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalAccountStorage) << objectName() << "LocalAccountStorage::updateAccountKeysAndCertificates"
                                       << lastError().text();
        return false;
    }
    QSqlQuery expire(database_);
    if (!run(expire, "LocalAccountStorage::updateAccountKeysAndCertificates",
             QStringLiteral("UPDATE AccountKeys SET state = :state"),
             {{QStringLiteral(":state"), int(CoreApi::CertificateState::Expired)}}))
        qCDebug(lcLocalAccountStorage) << "UNABLE TO UPDATE OLD KEYS STATE" << lastError().text();

    QSqlQuery insert(database_);
    if (!run(insert, "LocalAccountStorage::updateAccountKeysAndCertificates",
             QStringLiteral("INSERT INTO AccountKeys (accountId, loginPrivKey, encPrivKey, loginCert, encCert, state, "
                            "reqId) VALUES(:accountId, :loginPrivKey, :encPrivKey, :loginCert, :encCert, :state, "
                            ":reqId)"),
             {{QStringLiteral(":accountId"), kAccountId},
              {QStringLiteral(":loginPrivKey"), loginPrivKey},
              {QStringLiteral(":encPrivKey"), encPrivKey},
              {QStringLiteral(":loginCert"), loginCert},
              {QStringLiteral(":encCert"), encCert},
              {QStringLiteral(":state"), int(CoreApi::CertificateState::New)},
              {QStringLiteral(":reqId"), reqId}})) {
        qCDebug(lcLocalAccountStorage)
            << "LocalAccountStorage::updateAccountKeysAndCertificates error in queryUpdAccKeys_" << lastError().text();
        return false; // the savepoint rolls the expiry back
    }
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        qCDebug(lcLocalAccountStorage) << objectName() << "LocalAccountStorage::updateAccountKeysAndCertificates"
                                       << lastError().text();
        return false;
    }
    return true;
}

bool LocalAccountStorage::updateAccountKeysAndCertsState(qint64 reqId, CoreApi::CertificateState state)
{
    return run("LocalAccountStorage::updateAccountKeysAndCertsState",
               QStringLiteral("UPDATE AccountKeys SET state=:state WHERE reqId=:reqId"),
               {{QStringLiteral(":state"), int(state)}, {QStringLiteral(":reqId"), reqId}});
}

bool LocalAccountStorage::insertImportedAccountKeyAndCertificate(const QByteArray &privateKey,
                                                                 const QByteArray &certificate)
{
    QSqlQuery query(database_);
    if (!run(query, "LocalAccountStorage::insertImportedAccountKeyAndCertificate",
             QStringLiteral("INSERT INTO AccountKeys (accountId, loginPrivKey, loginCert, state, reqId) "
                            "VALUES(:accountId, :loginPrivKey, :loginCert, :state, :reqId)"),
             {{QStringLiteral(":accountId"), kAccountId},
              {QStringLiteral(":loginPrivKey"), privateKey},
              {QStringLiteral(":loginCert"), certificate},
              {QStringLiteral(":state"), int(CoreApi::CertificateState::Expired)},
              {QStringLiteral(":reqId"), randomNonPositiveRequestId()}})) {
        qCDebug(lcLocalAccountStorage)
            << "LocalAccountStorage::insertImportedAccountKeyAndCertificate error in queryUpdAccKeys_"
            << lastError().text();
        return false;
    }
    return true;
}

#include "moc_local_account_storage.cpp"
