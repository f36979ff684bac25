#pragma once

#include "core/storages/abstract_local_storage.h"

#include <QByteArray>
#include <QSet>

namespace zorbel {

// The salted contact hashes in the unencrypted database, readable while the container is closed.
// A row's status says how far a two-phase change around a commit of the encrypted contacts got.
// Storage's thread.
class LocalContactsUnencryptedStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    enum Status : int {
        InsertPending = 0,
        Present = 1,
        RemovalPending = 2,
    };

    using AbstractLocalStorage::AbstractLocalStorage;

    // Inserts or replaces the row as insert pending.
    virtual bool insertContactP1(const QByteArray &hash) = 0;
    virtual bool insertContactP2(const QByteArray &hash) = 0;
    virtual bool removeContactP1(const QByteArray &hash) = 0;
    // Deletes the row only when it is marked for removal.
    virtual bool removeContactP2(const QByteArray &hash) = 0;
    // Finishes what a crash between the phases left: a row that is not present becomes present when
    // its hash is in the set and is removed (when marked for removal) otherwise.
    virtual void checkConsistency(const QSet<QByteArray> &saltedHashes) = 0;
    // Inserts or replaces the row as present, in one step.
    virtual bool insertContact(const QByteArray &hash) = 0;
    // Any status; false also when the query fails.
    virtual bool lookupContact(const QByteArray &hash) = 0;
};

} // namespace zorbel
