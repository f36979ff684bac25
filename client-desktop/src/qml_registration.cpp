#include "qml_registration.h"

#include "int64.h"
#include "utils/app_utils.h"
#include "utils/format_utils.h"
#include "utils/input_validator.h"
#include "utils/io_utils.h"
#include "utils/text_metrics.h"

namespace zorbel::desktop::qml {

const std::vector<TypeRow> &typeRows()
{
    static const std::vector<TypeRow> rows {
        // The helpers: per-engine singletons without parent, which their engine deletes.
        factorySingleton<AppUtils>(kProjectModule, "AppUtils", [](QQmlEngine *) { return new AppUtils; }),
        factorySingleton<FormatUtils>(kProjectModule, "FormatUtils", [](QQmlEngine *) { return new FormatUtils; }),
        factorySingleton<IoUtils>(kProjectModule, "IoUtils", [](QQmlEngine *) { return new IoUtils; }),
        creatable<TextMetrics>(kProjectModule, "TextMetrics"),
        creatable<InputValidator>(kProjectModule, "InputValidator"),
    };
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
