#pragma once

#include <QObject>

#include <typeindex>

// The process-wide directory of shared GUI-side objects (the repositories, the last-message
// provider): list models, presenters and services look an object up by the interface type they
// need instead of being handed it. The registry owns what it holds: removing an entry deletes its
// object. Objects still registered at process exit are not deleted. GUI thread.
class Registry
{
public:
    Registry() = delete;

    // Whether the registry took the object. A null object is refused; so is any object for a type
    // that already has an entry, which keeps it: a refused object stays its caller's, who deletes
    // it unless it has a parent.
    static bool registerObject(std::type_index type, QObject *object);
    // Deletes the entry's object, then removes the entry; nothing without an entry.
    static void unregisterObject(std::type_index type);
    static bool hasObject(std::type_index type);
    // The object registered for the type, or null; callers cast it to the key type.
    static QObject *object(std::type_index type);
    // Deletes every registered object, in the map's order, then removes every entry.
    static void unregisterAll();

    template<typename Key> static bool registerObject(Key *object) { return registerObject(typeid(Key), object); }
    template<typename Key> static void unregisterObject() { unregisterObject(typeid(Key)); }
    template<typename Key> static Key *object() { return static_cast<Key *>(object(typeid(Key))); }
};
