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

    // A null object is ignored; a type that already has an entry keeps it and the offered object
    // is not taken over (its caller still owns it).
    static void registerObject(std::type_index type, QObject *object);
    // Deletes the entry's object, then removes the entry; nothing without an entry.
    static void unregisterObject(std::type_index type);
    static bool hasObject(std::type_index type);
    // The object registered for the type, or null; callers cast it to the key type.
    static QObject *object(std::type_index type);
    // Deletes every registered object, then removes every entry.
    static void unregisterAll();

    template<typename Key> static void registerObject(Key *object) { registerObject(typeid(Key), object); }
    template<typename Key> static void unregisterObject() { unregisterObject(typeid(Key)); }
    template<typename Key> static Key *object() { return static_cast<Key *>(object(typeid(Key))); }
};
