#pragma once

// The steps through the settings screens a person takes: waiting for a screen to open, going back
// with its header's arrow, the hints the overview's rows read, and the container's unlock screen.
// Test (GUI) thread.

#include "desktop_test_kit.h"
#include "program_over_core.h"
#include "settings/navigation.h"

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

// Empties a field as a person selecting its text and deleting it would.
inline void emptyField(ProgramOverCore &program, const QString &objectName)
{
    if (QQuickItem *field = program.scene.item(objectName))
        field->setProperty("text", QString());
}

// The password typed into the unlock screen, which opens the container, or is refused: the field
// highlighted, "Incorrect password" under it and the text left there.
inline bool unlocks(ProgramOverCore &program, const QString &password, bool opens)
{
    emptyField(program, road::openContainerPassword);
    if (!program.type(road::openContainerPassword, password) || !program.click(road::openContainerUnlock))
        return false;
    if (opens) {
        const bool opened = QTest::qWaitFor([&] { return program.destination() == Navigation::MainWindow; },
                                            ProgramOverCore::kAnswerMs);
        program.failure
            = QStringLiteral("the container did not open, the destination is %1").arg(program.destination());
        return opened;
    }
    program.failure = QStringLiteral("a wrong password is not told as such");
    return QTest::qWaitFor(
        [&] {
            QQuickItem *highlight = program.scene.item(road::openContainerWrongHighlight);
            QQuickItem *text = program.scene.item(road::openContainerWrongText);
            QQuickItem *field = program.scene.item(road::openContainerPassword);
            return highlight && highlight->isVisible() && text && text->isVisible()
                && text->property("text").toString() == QLatin1String("Incorrect password") && field
                && field->property("text").toString() == password && program.destination() == Navigation::OpenContainer;
        },
        ProgramOverCore::kAnswerMs);
}

} // namespace settings_steps
