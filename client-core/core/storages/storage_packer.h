#pragma once

#include "core/storages/contact_backup_format.h"
#include "core/storages/storage_packer_interface.h"

#include <memory>

class CoreThread;

// Reads the contacts and their credentials straight from the container's tables.
// Storage's thread (CoreExecutionThread).
class StoragePacker : public StoragePackerInterface
{
    Q_OBJECT
public:
    StoragePacker(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~StoragePacker() override;

    bool getPack(CoreApi::FileGeneratedInterface &file) override;

protected:
    // The tables are the contacts storage's; the packer makes none.
    bool createTables() override { return true; }

private:
    bool readContacts(QList<contactbackup::Contact> &contacts);
};
