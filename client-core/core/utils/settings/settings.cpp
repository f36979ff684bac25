#include "core/utils/settings/settings.h"

#include "core/storages/stored_variant.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSqlQuery>
#include <QWriteLocker>

Q_LOGGING_CATEGORY(lcSettings, "c.stngs.ut")

namespace zorbel::settings {

const char Settings::kMigrationMarkerKey[] = "MIGRATION_FROM_JSON_FILE_TO_SQLITE_COMPETED";

Settings::Settings(const std::shared_ptr<CoreThread> &thread, const QString &jsonFilePath, QSqlDatabase database)
    : AbstractLocalStorage(std::move(database), QStringLiteral("Settings"))
    , jsonFilePath_(jsonFilePath)
    , temporaryPath_(jsonFilePath + QStringLiteral(".tmp"))
{
    if (thread)
        moveToThread(thread.get());
}

Settings::~Settings() = default;

QString Settings::storedKey(const QString &key)
{
    QString stored = key;
    stored.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    stored.replace(QLatin1Char('\''), QStringLiteral("''"));
    stored.replace(QLatin1Char('\n'), QStringLiteral("\\\\n"));
    return stored;
}

QByteArray Settings::encodeValue(const QVariant &value)
{
    return storedvariant::encode(value);
}

QVariant Settings::decodeValue(const QByteArray &stored, bool *complete)
{
    return storedvariant::decode(stored, complete);
}

ReadOutcome Settings::read(const QString &key, QVariant *value, const char *operation)
{
    *value = QVariant();
    QSqlQuery query(database_);
    query.prepare(QStringLiteral("SELECT value FROM Settings WHERE key = :key;"));
    query.bindValue(QStringLiteral(":key"), storedKey(key));
    if (!execQuery(query)) {
        qCCritical(lcSettings) << objectName().toLatin1().constData() << operation << query.lastError().text();
        return ReadOutcome::Failed;
    }
    if (!query.next()) {
        // A step that fails after the first row is not the end of the rows.
        if (query.lastError().isValid()) {
            qCCritical(lcSettings) << objectName().toLatin1().constData() << operation << query.lastError().text();
            return ReadOutcome::Failed;
        }
        return ReadOutcome::Missing;
    }
    bool complete = false;
    *value = decodeValue(query.value(0).toByteArray(), &complete);
    if (!complete)
        return ReadOutcome::Failed;
    return value->isValid() ? ReadOutcome::Found : ReadOutcome::Missing;
}

void Settings::getVariant(const QString &key, QVariant *value)
{
    read(key, value, "getVariant");
}

ReadOutcome Settings::readVariant(const QString &key, QVariant *value)
{
    return read(key, value, "readVariant");
}

bool Settings::setVariant(const QString &key, const QVariant &value)
{
    DCHECK(value.isValid()) << "Settings::setVariant invalid QVariant value";
    QSqlQuery query(database_);
    query.prepare(QStringLiteral("REPLACE INTO Settings (key, value) VALUES (:key, :value);"));
    query.bindValue(QStringLiteral(":value"), encodeValue(value));
    query.bindValue(QStringLiteral(":key"), storedKey(key));
    if (!execQuery(query)) {
        qCCritical(lcSettings) << objectName().toLatin1().constData() << "setVariant" << query.lastError().text();
        return false;
    }
    query.finish();
    return true;
}

void Settings::erase(const QString &key)
{
    QSqlQuery query(database_);
    query.prepare(QStringLiteral("DELETE FROM Settings WHERE key = :key;"));
    query.bindValue(QStringLiteral(":key"), storedKey(key));
    if (!execQuery(query))
        qCCritical(lcSettings) << objectName().toLatin1().constData() << "erase" << query.lastError().text();
}

void Settings::erase(const std::string &key)
{
    erase(QString::fromStdString(key));
}

void Settings::clear()
{
    QSqlQuery query(database_);
    if (!query.exec(QStringLiteral("DELETE FROM Settings;")))
        qCCritical(lcSettings) << objectName().toLatin1().constData() << "clear" << query.lastError().text();
}

bool Settings::needToMigrate()
{
    return !getValue<bool>(QLatin1String(kMigrationMarkerKey), false);
}

bool Settings::readJsonFromFile(const QString &path)
{
    QWriteLocker locker(&jsonLock_);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject object = document.object();
    if (object.isEmpty())
        return false;
    json_ = object;
    return true;
}

void Settings::migrateSettingFromJsonToDatabaseIfNeed()
{
    if (!needToMigrate())
        return;
    json_ = QJsonObject();

    // A ".tmp" file with settings is what an interrupted earlier copy left: put it back and copy
    // it at the next start.
    if (readJsonFromFile(temporaryPath_)) {
        QFile::remove(jsonFilePath_);
        QFile::rename(temporaryPath_, jsonFilePath_);
        return;
    }
    QFile::remove(temporaryPath_);
    readJsonFromFile(jsonFilePath_);

    for (const QString &key : json_.keys()) {
        if (!setVariant(key, json_.value(key).toVariant())) {
            qCCritical(lcSettings) << objectName().toLatin1().constData() << "migrateSettingFromJsonToDatabaseIfNeed"
                                   << "failed";
            return;
        }
    }
    if (!setVariant(QLatin1String(kMigrationMarkerKey), true))
        qCCritical(lcSettings) << objectName().toLatin1().constData() << "migrateSettingFromJsonToDatabaseIfNeed"
                               << "failed";
}

QStringList Settings::tablesDefinitions() const
{
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS Settings( key TEXT, value TEXT)")};
}

bool Settings::createTables()
{
    for (const QString &statement : tablesDefinitions()) {
        if (!exec(statement)) {
            qCCritical(lcSettings) << objectName().toLatin1().constData() << lastError().text();
            return false;
        }
    }
    QSqlQuery(database_).exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS SettingsKeyIndex ON Settings (key);"));
    migrateSettingFromJsonToDatabaseIfNeed();
    return true;
}

} // namespace zorbel::settings

#include "moc_settings.cpp"
