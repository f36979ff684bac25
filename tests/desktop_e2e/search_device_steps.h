#pragma once

// What the desktop's end-to-end tests share of the chat's message search and of the account's
// devices: the search panel's found rows, the timeline's text a found row leads to, the chat that
// tells of a new device and its notice, the rows of "Devices" reached from the side menu, and
// another device signed in to the account. Test (GUI)
// thread; every wait runs the thread's events.

#include "models/providers/last_message_map.h"
#include "road_steps.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>

namespace search_device_steps {

using road_steps::E2eClient;
using road_steps::op;

// The search panel's found rows as drawn, top to bottom: each one's message text.
inline QStringList foundTexts(const ProgramOverCore &program)
{
    QQuickItem *results = program.scene.item(road::searchPanelResults);
    return road_steps::textsTopToBottom(road_steps::itemsNamed(results, QStringLiteral("chatDelegate.message")),
                                        "text");
}

// The found row that shows that text, or null; its objectName names the message by the user's own
// id.
inline QQuickItem *foundRow(const ProgramOverCore &program, const QString &text)
{
    for (QQuickItem *line :
         road_steps::itemsNamed(program.scene.item(road::searchPanelResults), QStringLiteral("chatDelegate.message"))) {
        if (line->property("text").toString() != text)
            continue;
        for (QQuickItem *item = line; item; item = item->parentItem()) {
            if (item->objectName().startsWith(QLatin1String("searchPanel.result.")))
                return item;
        }
    }
    return nullptr;
}

// The visible text row of the open chat that shows exactly that text, or null.
inline QQuickItem *timelineText(const ProgramOverCore &program, const QString &text)
{
    QQuickItem *timeline = road_steps::shownTimeline(program);
    for (QQuickItem *item : road_steps::itemsNamed(timeline, road::messageEntryText)) {
        if (item->property("messageText").toString() == text && road_steps::inViewport(timeline, item))
            return item;
    }
    return nullptr;
}

// The message row's highlight, drawn over its bubble while it is the one asked for.
inline qreal highlightOf(QQuickItem *text)
{
    for (QQuickItem *item = text; item; item = item->parentItem()) {
        if (QQuickItem *highlight = QuickScene::findInVisualTree(item, QStringLiteral("messageDelegate.highlight")))
            return highlight->opacity();
    }
    return 0;
}

// How far the item's middle is from the middle of the timeline's viewport, in scene pixels.
inline qreal offCentre(QQuickItem *timeline, QQuickItem *item)
{
    const qreal middle = timeline->mapToScene(QPointF(0, timeline->height() / 2)).y();
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center().y() - middle;
}

// The text of the row part of that objectName, empty while there is none.
inline QString partText(QQuickItem *row, const QString &objectName)
{
    QQuickItem *part = row ? QuickScene::findInVisualTree(row, objectName) : nullptr;
    return part ? part->property("text").toString() : QString();
}

// The chat of the list whose last message's line starts with that text, 0 while there is none.
inline qint64 chatWhoseLastLineStarts(const ProgramOverCore &program, const QString &start)
{
    ChatListModel *model = road_steps::shownChatList(program);
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString line = index.data(ChatListModel::ChatLastMessageRole)
                                 .toMap()
                                 .value(LastMessageMap::key(LastMessageMap::DisplayDescription))
                                 .toString();
        if (line.startsWith(start))
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

// The open chat's service notice whose text holds all those parts, or null.
inline QQuickItem *shownNotice(const ProgramOverCore &program, const QStringList &parts)
{
    for (QQuickItem *notice :
         road_steps::itemsNamed(road_steps::shownTimeline(program), QStringLiteral("messageEntryService.text"))) {
        const QString text = notice->property("text").toString();
        if (std::all_of(parts.cbegin(), parts.cend(), [&](const QString &part) { return text.contains(part); }))
            return notice;
    }
    return nullptr;
}

// "Devices" opened from the profile the side menu's header opens, as a person does, and this
// device's row shown -> whether it came; program.failure says where it stopped.
inline bool openDevicesFromSideMenu(ProgramOverCore &program)
{
    if (!road_steps::clickSideMenuEntry(program, QStringLiteral("header")))
        return false;
    if (!QTest::qWaitFor([&] { return program.scene.item(QStringLiteral("selfContactActions.devices")) != nullptr; },
                         ProgramOverCore::kAnswerMs)) {
        program.failure = QStringLiteral("the profile did not open");
        return false;
    }
    if (!program.click(QStringLiteral("selfContactActions.devices")))
        return false;
    program.failure = QStringLiteral("this device's row is not shown");
    return QTest::qWaitFor(
        [&] {
            return partText(program.scene.item(road::devicesDialogCurrent), road::devicesDialogRowName)
                .startsWith(QLatin1String("Linux "));
        },
        ProgramOverCore::kAnswerMs);
}

// The shown row of that device in "Devices", once it is there, or null.
inline QQuickItem *awaitDeviceRow(const ProgramOverCore &program, qint64 deviceId)
{
    QQuickItem *row = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            row = program.scene.item(road::devicesDialogDevice(deviceId));
            return row && row->isVisible();
        },
        ProgramOverCore::kAnswerMs);
    return shown ? row : nullptr;
}

// The row's close button, shown by a hover, clicked, and the session's end confirmed -> whether
// each took; program.failure says which did not.
inline bool terminateDevice(ProgramOverCore &program, QQuickItem *row)
{
    QQuickItem *remove = QuickScene::findInVisualTree(row, road::devicesDialogRowRemove);
    program.failure = QStringLiteral("no close button on hover");
    if (!remove)
        return false;
    QTest::mouseMove(program.scene.window(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    if (!QTest::qWaitFor([&] { return remove->isVisible(); }, ProgramOverCore::kAnswerMs) || !program.awaitFrame()
        || !program.scene.click(remove))
        return false;
    program.failure = QStringLiteral("no confirmation");
    const bool confirming = QTest::qWaitFor(
        [&] {
            QObject *confirmation = program.popup(road::devicesDialogConfirmation);
            return confirmation && confirmation->property("opened").toBool();
        },
        ProgramOverCore::kAnswerMs);
    return confirming && program.click(road::devicesDialogConfirmTerminate);
}

// The client, started, signs in to that account as another device of it -> the device's id in the
// account's list, 0 when it did not (the client's errorText says why).
inline qint64 signInAnotherDevice(E2eClient &client, quint16 port, const QString &login, const QString &password)
{
    if (client.start(port, ProgramOverCore::kAnswerMs).isEmpty())
        return 0;
    const QJsonObject signedIn
        = client.command(op("sign_in", {{QStringLiteral("login"), login}, {QStringLiteral("password"), password}}),
                         ProgramOverCore::kAnswerMs);
    if (signedIn.value(QStringLiteral("result")).toInt(-1) != 0)
        return 0;
    return client.command(op("devices", {})).value(QStringLiteral("current")).toString().toLongLong();
}

} // namespace search_device_steps
