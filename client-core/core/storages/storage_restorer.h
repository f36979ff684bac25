#pragma once

#include "core/storages/contact_backup_format.h"
#include "core/storages/storage_restorer_interface.h"

#include <memory>

class CoreThread;

// Writes the contacts and their credentials straight into the container's tables.
// Storage's thread (CoreExecutionThread).
class StorageRestorer : public StorageRestorerInterface
{
    Q_OBJECT
public:
    StorageRestorer(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~StorageRestorer() override;

    bool restore(CoreApi::FileGeneratedInterface &file) override;

protected:
    // The tables are the contacts storage's; the restorer makes none.
    bool createTables() override { return true; }

private:
    bool readStream(CoreApi::FileGeneratedInterface &file, QByteArray &stream);
    // Answers through `present` whether any of the contact's credentials is stored already.
    bool isPresent(const contactbackup::Contact &contact, bool &present);
    bool insert(const contactbackup::Contact &contact);
    void reportProgress(int percent);

    int lastProgress_ = -1;
};
