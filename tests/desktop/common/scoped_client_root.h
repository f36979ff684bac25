#pragma once

#include "registry/client_root.h"

#include <utility>

// Hands the sources to the code under test for the scope's life, as the application root does for
// its own, and takes them back at its end. GUI thread.
class ScopedClientRoot
{
public:
    explicit ScopedClientRoot(ClientRoot::Sources sources) { ClientRoot::set(std::move(sources)); }
    ~ScopedClientRoot() { ClientRoot::clear(); }

    ScopedClientRoot(const ScopedClientRoot &) = delete;
    ScopedClientRoot &operator=(const ScopedClientRoot &) = delete;
};
