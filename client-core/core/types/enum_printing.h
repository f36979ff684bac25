#pragma once

#include <QDebug>

#include <cstddef>

namespace CoreApi {

// Prints a result or state by its enumerator name. `names` is indexed by value; a gap in the values is
// a null entry. Anything without a name prints as "::CoreApi::<enumName>(<Invalid>)", so a value that
// came from a newer peer or a damaged row stands out in a log instead of passing for a real one.
template<typename Enum, std::size_t N>
QDebug printEnumByName(QDebug debug, Enum value, const char *enumName, const char *const (&names)[N])
{
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    const auto index = static_cast<long long>(value);
    if (index >= 0 && index < static_cast<long long>(N) && names[index])
        return debug << names[index];
    return debug << "::CoreApi::" << enumName << "(<Invalid>)";
}

} // namespace CoreApi
