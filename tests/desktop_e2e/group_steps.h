#pragma once

// What the group roads through a desktop's QML share: the items of dialogs that come and go, and
// the new-group flow from the side menu. GUI thread.

#include "road_steps.h"

#include <QQuickItem>
#include <QTest>

namespace group_steps {

// The shown item of that name: dialogs that closed may linger hidden until they are collected.
inline QQuickItem *shownItem(const ProgramOverCore &program, const QString &objectName)
{
    const QList<QQuickItem *> shown = road_steps::itemsNamed(program.scene.window()->contentItem(), objectName);
    return shown.isEmpty() ? nullptr : shown.last();
}

inline bool clickShown(ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *item = nullptr;
    const bool came = QTest::qWaitFor(
        [&] {
            item = shownItem(program, objectName);
            return item && item->isEnabled() && item->height() > 0;
        },
        ProgramOverCore::kAnswerMs);
    // Popups and dialogs move into place in an animation: the click goes where the next frame puts it.
    if (came)
        program.awaitFrame();
    program.failure = objectName + QStringLiteral(" is not shown");
    return came && program.scene.click(item);
}

// The user starts a group (or, by the side menu's entry "createChannel", a channel) from the side
// menu, names it and picks its members by their contact ids -> whether the dialogs took each step
// (program.failure says where they did not).
inline bool createGroupByMenu(ProgramOverCore &program, const QString &name, const QList<qint64> &members,
                              const QString &entry = QStringLiteral("createGroup"))
{
    if (!road_steps::clickSideMenuEntry(program, entry) || !program.type(QStringLiteral("newChatName.name.field"), name)
        || !clickShown(program, QStringLiteral("newChatName.next")))
        return false;
    for (const qint64 member : members) {
        if (!clickShown(program, QStringLiteral("newChatMembers.row.%1").arg(member)))
            return false;
    }
    return clickShown(program, QStringLiteral("newChatMembers.create"));
}

} // namespace group_steps
