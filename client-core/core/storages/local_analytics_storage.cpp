#include "core/storages/local_analytics_storage.h"

#include "core/utils/corethread.h"

LocalAnalyticsStorage::LocalAnalyticsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : LocalAnalyticsStorageInterface(std::move(database), QStringLiteral("LocalAnalyticsStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalAnalyticsStorage::~LocalAnalyticsStorage() = default;

bool LocalAnalyticsStorage::createTables()
{
    return migrateIfNeeded();
}

#include "moc_local_analytics_storage.cpp"
