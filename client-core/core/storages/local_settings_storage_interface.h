#pragma once

#include "core/storages/abstract_local_storage.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The key/value settings of the encrypted database: values of any QVariant type under a section
// and a key. A temporary value may be swept away by clearSectionOlderThan; a permanent one stays
// until it is replaced or its section is cleared.
// Storage's thread.
class LocalSettingsStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    LocalSettingsStorageInterface(QSqlDatabase database, QString storageName)
        : AbstractLocalStorage(std::move(database), std::move(storageName))
    { }

    // The stored value; an invalid variant when none is stored, when an invalid one was stored,
    // or when the read failed. A closed database is a failed check.
    virtual QVariant getValue(const QString &section, const QString &key) = 0;
    // Stores or replaces the value, stamped with the current time. An invalid variant may be
    // stored: it reads back as none. False when the database is closed or the write fails.
    virtual bool setValue(const QString &section, const QString &key, const QVariant &value, bool isTemp) = 0;
    virtual bool clearSection(const QString &section) = 0;
    // Adds one to the stored integer (none counts as 0), keeps the sum as a permanent value and
    // hands it back in `value`. All or nothing: a stored value that is not an integer leaves the
    // value and `value` as they were and answers false.
    virtual bool increment(const QString &section, const QString &key, qint64 &value) = 0;
    // Deletes the section's temporary values written before `time`; permanent values stay.
    virtual bool clearSectionOlderThan(const QString &section, const QDateTime &time) = 0;
};
