#include "qml_registration.h"

#include "int64.h"

namespace zorbel::desktop::qml {

const std::vector<TypeRow> &typeRows()
{
    static const std::vector<TypeRow> rows {};
    return rows;
}

void registerRows(const std::vector<TypeRow> &rows)
{
    for (const TypeRow &row : rows)
        row.registration();
}

void registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // A module with no type in it yet still imports, so QML written against it loads.
    for (const char *module : {kProjectModule, kProjectModelsModule, kModelsModule})
        qmlRegisterModule(module, kMajor, kMinor);
    Int64::registerConversions();
    registerRows(typeRows());
}

} // namespace zorbel::desktop::qml
