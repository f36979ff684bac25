#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class LocalSettingsStorageInterface;

// Binds an object to one section of the encrypted settings. The storage exists from the start but
// serves values only while the container is open; until then every read finds nothing and every
// write fails, without touching the closed database.
// The storage's thread.
class KeyValueSectionProxy
{
public:
    KeyValueSectionProxy(std::shared_ptr<LocalSettingsStorageInterface> storage, QString section);
    virtual ~KeyValueSectionProxy();

    const QString &section() const { return section_; }

    // An invalid variant when nothing is stored or the storage cannot serve.
    QVariant getValue(const QString &key) const;
    // Stored permanently; true when stored.
    bool setValue(const QString &key, const QVariant &value) const;

private:
    bool storageUsable() const;

    const std::shared_ptr<LocalSettingsStorageInterface> storage_;
    const QString section_;
};
