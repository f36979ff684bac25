#pragma once

#include "core/storages/local_settings_storage_interface.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class CoreThread;
class QSqlQuery;

// The encrypted settings, table "settings" of the container database. A value's time is kept as
// milliseconds since the epoch, so times of any zone compare correctly.
// Storage's thread (CoreExecutionThread).
class LocalSettingsStorage : public LocalSettingsStorageInterface
{
    Q_OBJECT
public:
    LocalSettingsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalSettingsStorage() override;

    QVariant getValue(const QString &section, const QString &key) override;
    bool setValue(const QString &section, const QString &key, const QVariant &value, bool isTemp) override;
    bool clearSection(const QString &section) override;
    bool increment(const QString &section, const QString &key, qint64 &value) override;
    bool clearSectionOlderThan(const QString &section, const QDateTime &time) override;

    // What stamps the values; the current time unless replaced (tests need no waiting).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    static const char *const kTableName;

protected:
    bool createTables() override;

private:
    enum class Read { Found, Missing, Failed };
    Read read(const QString &section, const QString &key, QVariant *value);
    bool write(const QString &section, const QString &key, const QVariant &value, bool isTemp);

    std::function<QDateTime()> clock_;
};
