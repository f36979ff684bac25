#pragma once

// The steps through the settings screens a person takes: waiting for a screen to open, going back
// with its header's arrow, and the hints the overview's rows read. Test (GUI) thread.

#include "program_over_core.h"

#include <QQuickItem>
#include <QTest>

namespace settings_steps {

// The shown dialog of that objectName, once it has opened.
inline QQuickItem *awaitDialog(ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *dialog = nullptr;
    program.failure = objectName + QStringLiteral(" did not open");
    const bool opened = QTest::qWaitFor(
        [&] {
            QObject *found = program.popup(objectName);
            dialog = found && found->property("opened").toBool() ? found->property("contentItem").value<QQuickItem *>()
                                                                 : nullptr;
            return dialog != nullptr && dialog->isVisible();
        },
        ProgramOverCore::kAnswerMs);
    return opened ? dialog : nullptr;
}

// The back arrow in the header of the dialog of that objectName, as a person goes back.
inline bool goBack(ProgramOverCore &program, const QString &objectName)
{
    QObject *dialog = program.popup(objectName);
    auto *header = dialog ? dialog->property("header").value<QQuickItem *>() : nullptr;
    QQuickItem *back = header ? QuickScene::findInVisualTree(header, QStringLiteral("dialogHeader.back")) : nullptr;
    program.failure = objectName + QStringLiteral(" has no back arrow");
    return back && back->isVisible() && program.scene.click(back);
}

// The hint at the end of an overview row.
inline QString rowHint(const ProgramOverCore &program, const QString &row)
{
    QQuickItem *item = program.scene.item(row);
    return item ? item->property("detail").toString() : QString();
}

} // namespace settings_steps
