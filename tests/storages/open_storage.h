#pragma once

#include "container_database_fixture.h"

#include <memory>

// A storage on the fixture's database, initialized on the test's thread; null when it could not
// be initialized.
template<typename Storage> std::unique_ptr<Storage> openStorage(ContainerDatabaseFixture &fixture)
{
    auto storage = std::make_unique<Storage>(nullptr, fixture.database());
    if (!storage->initialize())
        return nullptr;
    return storage;
}
