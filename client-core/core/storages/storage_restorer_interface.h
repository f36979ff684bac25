#pragma once

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/storages/abstract_local_storage.h"

// Adds the contacts of a backup (the stream of contact_backup_format.h) to the stored ones.
// Storage's thread.
class StorageRestorerInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    using AbstractLocalStorage::AbstractLocalStorage;

    // Reads the whole backup from the file, which the caller has opened for reading, and checks it
    // before it writes anything: a damaged, truncated or foreign backup answers false and leaves the
    // contacts as they were. A contact that shares a credential with a stored one is left out, so a
    // backup restored twice adds nothing the second time.
    virtual bool restore(CoreApi::FileGeneratedInterface &file) = 0;

signals:
    // Percent of the restore done; 100 once the contacts are committed.
    void progressChanged(qint8 percent);
};
