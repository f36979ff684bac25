#pragma once

#include "core/storages/abstract_local_storage.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QReadWriteLock>
#include <QVariant>

#include <memory>
#include <string>

class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

namespace zorbel::settings {

// What a read of one key found. A read that failed tells nothing about the key: it is neither the
// stored value nor "missing", so a caller that would delete or overwrite on a negative answer can
// refuse instead.
enum class ReadOutcome { Found, Missing, Failed };

template<typename T> struct ReadResult
{
    ReadOutcome outcome = ReadOutcome::Failed;
    // The stored value when found; T's default value otherwise.
    T value {};
};

// The key/value table "Settings" of the unencrypted database, readable before the container is
// open. Every value is a streamed QVariant, so one key may hold any variant type. At its first
// initialization the legacy JSON settings file is copied into the table once.
// Core execution thread.
class Settings : public AbstractLocalStorage
{
    Q_OBJECT
public:
    Settings(const std::shared_ptr<CoreThread> &thread, const QString &jsonFilePath, QSqlDatabase database);
    ~Settings() override;

    // An invalid variant when the key is missing or the query fails.
    void getVariant(const QString &key, QVariant *value);
    // The same read with its outcome: Missing when no valid value is stored under the key, Failed
    // when the query fails or the stored bytes are not a streamed variant.
    ReadOutcome readVariant(const QString &key, QVariant *value);
    bool setVariant(const QString &key, const QVariant &value);
    void erase(const QString &key);
    void erase(const std::string &key);
    void clear();

    // The stored value converted to T (T's default value when the conversion fails), or the given
    // default when the key is missing.
    template<typename T> T getValue(const QString &key, const T &defaultValue)
    {
        QVariant value;
        getVariant(key, &value);
        return value.isValid() ? qvariant_cast<T>(value) : defaultValue;
    }

    // The stored value as T; Failed also when the stored value does not convert to T.
    template<typename T> ReadResult<T> readValue(const QString &key)
    {
        QVariant value;
        const ReadOutcome outcome = readVariant(key, &value);
        if (outcome != ReadOutcome::Found)
            return {outcome, T {}};
        if (!value.convert(qMetaTypeId<T>()))
            return {ReadOutcome::Failed, T {}};
        return {outcome, value.value<T>()};
    }

    template<typename T> bool setValue(const QString &key, const T &value)
    {
        return setVariant(key, QVariant::fromValue(value));
    }

    bool needToMigrate();
    void migrateSettingFromJsonToDatabaseIfNeed();
    bool readJsonFromFile(const QString &path);

    template<typename T> static T toDesiredType(const QJsonValue &value, const T &defaultValue);
    template<typename T> static QJsonValue fromType(const T &value) { return QJsonValue(value); }

    static const char kMigrationMarkerKey[];

    // The key as the table holds it: backslashes and apostrophes doubled, line feeds written as
    // two backslashes and "n". Kept because existing databases hold their keys in this form.
    static QString storedKey(const QString &key);
    // A value as the table holds it (storedvariant, shared with the encrypted settings).
    static QByteArray encodeValue(const QVariant &value);
    // `complete` tells whether the bytes were a whole streamed variant.
    static QVariant decodeValue(const QByteArray &stored, bool *complete = nullptr);

protected:
    bool createTables() override;
    QStringList tablesDefinitions() const override;

private:
    ReadOutcome read(const QString &key, QVariant *value, const char *operation);

    QReadWriteLock jsonLock_ {QReadWriteLock::NonRecursive};
    QString jsonFilePath_;
    QString temporaryPath_;
    QJsonObject json_;
};

template<> inline bool Settings::toDesiredType<bool>(const QJsonValue &value, const bool &defaultValue)
{
    return value.toBool(defaultValue);
}

template<> inline int Settings::toDesiredType<int>(const QJsonValue &value, const int &defaultValue)
{
    return value.toInt(defaultValue);
}

template<> inline double Settings::toDesiredType<double>(const QJsonValue &value, const double &defaultValue)
{
    return value.toDouble(defaultValue);
}

template<> inline QString Settings::toDesiredType<QString>(const QJsonValue &value, const QString &defaultValue)
{
    return value.toString(defaultValue);
}

} // namespace zorbel::settings
