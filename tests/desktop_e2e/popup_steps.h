#pragma once

// What the popups of new messages show, read from each popup's own engine. Test (GUI) thread.

#include "program_over_core.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/ui_service_qml.h"

#include <QQuickItem>
#include <QQuickView>

namespace popup_steps {

inline NotificationSystem *popupsOf(ProgramOverCore &program)
{
    auto *ui = qobject_cast<UiService_QML *>(program.client.uiService());
    return ui ? ui->notificationSystem() : nullptr;
}

// What the popup at that index shows of the item, read from its own engine's scene.
inline QString popupText(NotificationSystem *popups, int index, const char *item, const char *property)
{
    if (popups == nullptr || index >= popups->views().size())
        return QStringLiteral("<no popup>");
    QQuickItem *root = popups->views().at(index)->rootObject();
    QObject *found = root ? root->findChild<QObject *>(QLatin1String(item)) : nullptr;
    return found ? found->property(property).toString() : QStringLiteral("<no %1>").arg(QLatin1String(item));
}

} // namespace popup_steps
