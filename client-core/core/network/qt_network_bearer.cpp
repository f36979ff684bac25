#include "core/network/qt_network_bearer.h"

#include <QCoreApplication>
#include <QNetworkConfigurationManager>
#include <QStringList>

#include <mutex>

namespace zorbel {

void leaveQtBearerEnginesUnloaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        {
            // Qt 5.15 marks the class deprecated; it is made here only to be the first one.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            const QNetworkConfigurationManager first;
            QT_WARNING_POP
        }
        QCoreApplication::setLibraryPaths(paths);
    });
}

} // namespace zorbel
