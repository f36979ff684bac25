#include "registry/registry.h"

#include "base/gui_affinity.h"

#include <unordered_map>

namespace {

using Entries = std::unordered_map<std::type_index, QObject *>;

// Made on first use; released at process exit without deleting what it still holds, since the
// objects' own parents may be gone by then.
Entries &entries()
{
    static Entries *map = [] {
        auto *made = new Entries;
        made->max_load_factor(1.0F);
        return made;
    }();
    return *map;
}

} // namespace

bool Registry::registerObject(std::type_index type, QObject *object)
{
    GUI_THREAD_ONLY();
    if (object == nullptr)
        return false;
    return entries().emplace(type, object).second;
}

void Registry::unregisterObject(std::type_index type)
{
    GUI_THREAD_ONLY();
    const auto found = entries().find(type);
    if (found == entries().end())
        return;
    delete found->second;
    entries().erase(type);
}

bool Registry::hasObject(std::type_index type)
{
    return object(type) != nullptr;
}

QObject *Registry::object(std::type_index type)
{
    GUI_THREAD_ONLY();
    const auto found = entries().find(type);
    return found == entries().end() ? nullptr : found->second;
}

void Registry::unregisterAll()
{
    GUI_THREAD_ONLY();
    for (const auto &entry : entries())
        delete entry.second;
    entries().clear();
}
