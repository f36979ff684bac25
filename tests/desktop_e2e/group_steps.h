#pragma once

// What the group roads through a desktop's QML share: the items of dialogs that come and go, the
// new-group flow from the side menu, and a member's row in the members list with its actions. GUI
// thread.

#include "records/chat.h"
#include "road_steps.h"

#include <QJsonArray>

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

// Points at a member's row, which shows its actions while the pointer is over it -> whether it is shown.
inline bool pointAtMember(ProgramOverCore &program, qint64 contactId)
{
    QQuickItem *row = shownItem(program, QStringLiteral("chatMemberList.row.%1").arg(contactId));
    if (!row) {
        program.failure = QStringLiteral("no row of %1").arg(contactId);
        return false;
    }
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseMove(program.scene.window(), centre.toPoint());
    return true;
}

// Clicks one of the actions of a member's row.
inline bool memberAction(ProgramOverCore &program, qint64 contactId, const QString &action)
{
    return pointAtMember(program, contactId)
        && clickShown(program, QStringLiteral("chatMember.%1.%2").arg(action).arg(contactId));
}

// Waits until the members list's row of that contact shows the role -> whether it came in the
// stall time.
inline bool awaitShownRole(const ProgramOverCore &program, qint64 contactId, Chat::ContactRole role)
{
    return QTest::qWaitFor(
        [&] {
            QQuickItem *row = shownItem(program, QStringLiteral("chatMemberList.row.%1").arg(contactId));
            return row && row->property("memberRole").toInt() == int(role);
        },
        zorbel::test::kStallMs);
}

// In the open members list, the member of that contact made an administrator through his row's
// action and its confirmation, until his row says so -> whether it did (program.failure says where not).
inline bool makeAdmin(ProgramOverCore &program, qint64 contactId)
{
    if (!memberAction(program, contactId, QStringLiteral("setAdmin"))
        || !clickShown(program, QStringLiteral("confirmationDialog.proceed")))
        return false;
    program.failure = QStringLiteral("the row of %1 does not say Admin").arg(contactId);
    return awaitShownRole(program, contactId, Chat::Admin);
}

// The role of the member of that login in the client's chat, as its members command lists it (a
// CoreApi::ChatMemberRole); -1 without it.
inline int roleOn(E2eClient &client, qint64 chatId, const QString &login)
{
    const QJsonObject members = client.command(op("members", {{QStringLiteral("chat"), double(chatId)}}));
    for (const QJsonValue &member : members.value(QStringLiteral("members")).toArray()) {
        if (member.toObject().value(QStringLiteral("login")).toString() == login)
            return member.toObject().value(QStringLiteral("role")).toInt();
    }
    return -1;
}

} // namespace group_steps
