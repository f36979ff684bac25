#pragma once

#include "core/storages/abstract_local_storage.h"

// The local store of analytics events in the unencrypted database. Nothing records or reads events
// yet; the service-information API is handed one so that it has a place to put them.
// Storage's thread.
class LocalAnalyticsStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    using AbstractLocalStorage::AbstractLocalStorage;
};
