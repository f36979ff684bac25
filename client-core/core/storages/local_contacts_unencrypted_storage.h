/*
 * Declares the SQLite-backed implementation of the two-phase contact hash table, whose callers
 * work through the interface and whose table is made by the createTables override.
 */
#pragma once

#include "core/storages/local_contacts_unencrypted_storage_interface.h"

#include <memory>

// Declared outside zorbel because the class is global; a forward declaration is enough for the
// constructor's shared_ptr reference.
class CoreThread;

namespace zorbel {

// Storage's thread (CoreExecutionThread).
class LocalContactsUnencryptedStorage : public LocalContactsUnencryptedStorageInterface
{
    Q_OBJECT
public:
    LocalContactsUnencryptedStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalContactsUnencryptedStorage() override;

    bool insertContactP1(const QByteArray &hash) override;
    bool insertContactP2(const QByteArray &hash) override;
    bool removeContactP1(const QByteArray &hash) override;
    bool removeContactP2(const QByteArray &hash) override;
    void checkConsistency(const QSet<QByteArray> &saltedHashes) override;
    bool insertContact(const QByteArray &hash) override;
    bool lookupContact(const QByteArray &hash) override;

protected:
    bool createTables() override;
};

} // namespace zorbel
