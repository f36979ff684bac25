#pragma once

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/storages/abstract_local_storage.h"

// Writes the backup of the contacts (the stream of contact_backup_format.h).
// Storage's thread.
class StoragePackerInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    using AbstractLocalStorage::AbstractLocalStorage;

    // Writes the backup into the file, which the caller has opened for writing. True on success.
    virtual bool getPack(CoreApi::FileGeneratedInterface &file) = 0;

signals:
    // Percent of the backup written; 100 once it is complete.
    void progressChanged(qint8 percent);
};
