#pragma once

#include <QByteArray>
#include <QMetaType>

#include <optional>

namespace utility {

// The core's optional value: lookups that may find nothing return one.
template<typename T> using optional = std::optional<T>;

} // namespace utility

// The public API passes avatars that may be absent through queued calls.
Q_DECLARE_METATYPE(utility::optional<QByteArray>)
