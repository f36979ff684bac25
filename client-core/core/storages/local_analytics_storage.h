#pragma once

#include "core/storages/local_analytics_storage_interface.h"

#include <memory>

class CoreThread;

// Storage's thread (CoreExecutionThread).
class LocalAnalyticsStorage : public LocalAnalyticsStorageInterface
{
    Q_OBJECT
public:
    LocalAnalyticsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalAnalyticsStorage() override;

protected:
    // No table until events are recorded; only the schema's version row.
    bool createTables() override;
};
