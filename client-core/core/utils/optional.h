#pragma once

#include <optional>

namespace utility {

// The core's optional value: lookups that may find nothing return one.
template<typename T> using optional = std::optional<T>;

} // namespace utility
