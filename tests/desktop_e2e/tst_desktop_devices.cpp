/*
 * Drives bob's desktop window and a headless second client of the same account against one local
 * service, and checks what each side shows when the desktop ends the other's session. The service
 * is started once for the class and told its mark, a text that comes back at the end as a row of a
 * dialog and as the clipboard's content. The steps form one chain: the id got when the second
 * client signs in names the row that is hovered, closed and at last awaited to vanish. Window
 * state is polled, since it follows clicks and service answers with a delay.
 */
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "search_device_steps.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_devices_test {

using namespace road_steps;
using namespace search_device_steps;

// Used for the wizard's sign-up and again for the second device's sign-in, so both must take the
// same constant or the second device can't enter bob's account.
const QString kDevicesPassword = QStringLiteral("Devices1pass");
// Handed to the service in initTestCase and expected back unchanged in the technical information
// dialog and on the clipboard.
const QString kServerMark = QStringLiteral("Test service 2.4 (frontend)");

// The technical information dialog's content, or null while it is not there.
QQuickItem *technicalInfoContent(const ProgramOverCore &program)
{
    // Looked up afresh on each call, so a caller that polls sees the dialog as soon as it is there
    // and never holds a pointer to a closed one.
    QObject *dialog = program.popup(road::technicalInfoDialog);
    return dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
}

// The texts of the technical information dialog's visible parts of that objectName, top to bottom.
QStringList shownTechnicalValues(const ProgramOverCore &program, const QString &objectName)
{
    // The order by position is what lets the test read a value by its row: index 2 is the third
    // row from the top.
    return textsTopToBottom(itemsNamed(technicalInfoContent(program), objectName), "text");
}

} // namespace desktop_devices_test

using namespace desktop_devices_test;

// Bob signs in on a second, headless device, finds this computer under "Current device", marked
// as this device, and the other under "Connected devices", each with its sign-in time, ends the
// other's session through the confirmation, which the other device learns at once, then reads the
// technical information and copies a value. The main window's side menu is not there yet: the
// dialogs are pushed on the dialog stack as it is to do.
class TstDesktopDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(kDevicesPassword), qPrintable(on_.failure));
        // An empty reply counts as failure. The mark is set before any client signs in, so the
        // desktop can't meet the service without it.
        QVERIFY(!on_.service().command(op("login", {{QStringLiteral("text_mark"), kServerMark}})).isEmpty());
    }

    void cleanupTestCase()
    {
        // Null when the test ended before the second device was made. The client is stopped before
        // the service it talks to.
        if (phone_)
            phone_->stop();
        on_.stop();
    }

    void anotherDeviceIsListedAndEnded()
    {
        // Held by pointer so that the program can be ended at a chosen point, while the service
        // still runs.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kDevicesPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("second device");
        // A member and not a local, so that cleanupTestCase can still stop this client when the
        // test method leaves early.
        phone_ = std::make_unique<E2eClient>(QStringLiteral("bob-phone"), on_.path(QStringLiteral("bob-phone")));
        // Zero means that the sign-in failed. Any other value is the device's id, from which the
        // name of its row in the dialog is built below.
        const qint64 phoneId
            = signInAnotherDevice(*phone_, on_.service().port(), QStringLiteral("bob"), kDevicesPassword);
        CHECK(phoneId != 0, phone_->errorText());

        STEP("devices dialog, from the profile the side menu's header opens");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("header")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] { return program->scene.item(QStringLiteral("selfContactActions.devices")) != nullptr; },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("the profile did not open"));
        CHECK(program->click(QStringLiteral("selfContactActions.devices")), program->failure);
        QQuickItem *current = nullptr;
        // Each poll looks the row up again and stores it, so current is the item of the last poll.
        // Waiting for the text, and not just for the item, covers a row that is there before its
        // name is filled in.
        CHECK(QTest::qWaitFor(
                  [&] {
                      current = program->scene.item(road::devicesDialogCurrent);
                      return partText(current, road::devicesDialogRowName).startsWith(QLatin1String("Linux "));
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("this device shows as ") + partText(current, road::devicesDialogRowName));
        CHECK(partText(current, road::devicesDialogRowSystem) == QLatin1String("Desktop"),
              partText(current, road::devicesDialogRowSystem));
        // The loopback address, as the program and the service run on the same computer.
        CHECK(partText(current, road::devicesDialogRowAddress) == QLatin1String("127.0.0.1"),
              partText(current, road::devicesDialogRowAddress));
        QQuickItem *phoneRow = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      phoneRow = program->scene.item(road::devicesDialogDevice(phoneId));
                      return phoneRow && phoneRow->isVisible();
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("no row of the second device"));
        QQuickItem *connectedTitle = program->scene.item(road::devicesDialogConnectedTitle);
        CHECK(connectedTitle && connectedTitle->isVisible(), QStringLiteral("no \"Connected devices\""));
        // The list holds the other devices without the current one, so one row means the second
        // device and nothing else.
        CHECK(program->scene.item(road::devicesDialogList)->property("count").toInt() == 1,
              QStringLiteral("more rows than the second device"));
        CHECK(partText(phoneRow, road::devicesDialogRowSystem) == QLatin1String("Desktop"),
              partText(phoneRow, road::devicesDialogRowSystem));
        // Two desktops of one computer read alike but for this: the current one says so, and each says when it
        // signed in.
        const auto shows = [](QQuickItem *row, const QString &part) {
            // The search starts at the row, because both rows use the same part names and a search
            // of the whole scene couldn't tell them apart. A part that exists but is hidden counts
            // as not shown.
            QQuickItem *item = QuickScene::findInVisualTree(row, part);
            return item && item->isVisible();
        };
        CHECK(shows(current, road::devicesDialogRowThisDevice) && !shows(phoneRow, road::devicesDialogRowThisDevice),
              QStringLiteral("\"This device\" is not on this device's row alone"));
        for (QQuickItem *row : {current, phoneRow})
            CHECK(shows(row, road::devicesDialogRowRegistered)
                      && partText(row, road::devicesDialogRowRegistered).startsWith(QLatin1String("Signed in ")),
                  QStringLiteral("a row says ") + partText(row, road::devicesDialogRowRegistered));

        STEP("hover and close");
        QQuickItem *remove = QuickScene::findInVisualTree(phoneRow, road::devicesDialogRowRemove);
        // The button must exist from the start, hidden, for the hover to reveal. The pointer taken
        // here is the one polled and clicked below.
        CHECK(remove && !remove->isVisible(), QStringLiteral("the close button shows before a hover"));
        // The mouse move takes window coordinates, the row's size is in its own. A row of 300 x 60
        // at (20, 100) in the scene gives the point (170, 130).
        const QPointF middle = phoneRow->mapToScene(QPointF(phoneRow->width() / 2, phoneRow->height() / 2));
        QTest::mouseMove(program->scene.window(), middle.toPoint());
        CHECK(QTest::qWaitFor([&] { return remove->isVisible(); }, ProgramOverCore::kAnswerMs),
              QStringLiteral("no close button on hover"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        holdForALook(QStringLiteral("devices-dialog"));
        CHECK(program->scene.click(remove), QStringLiteral("the close button took no click"));

        STEP("confirmation");
        CHECK(QTest::qWaitFor(
                  [&] {
                      // A popup's opened turns true when its enter transition has ended, so the
                      // button clicked next is no longer moving or fading in.
                      QObject *confirmation = program->popup(road::devicesDialogConfirmation);
                      return confirmation && confirmation->property("opened").toBool();
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("no confirmation"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        holdForALook(QStringLiteral("devices-confirmation"));
        CLICK("devicesDialog.confirmTerminate");

        STEP("ended");
        // The other device's own event is awaited before the list is looked at: a row that
        // vanished from the window alone would not prove that the session ended.
        CHECK(!phone_->takeEvent(QStringLiteral("device_deleted"), ProgramOverCore::kAnswerMs).isEmpty(),
              phone_->errorText());
        CHECK(QTest::qWaitFor(
                  [&] {
                      // Both the count and the lookup by id must agree. From here on phoneRow and
                      // remove may point to a destroyed row and must not be used.
                      QQuickItem *list = program->scene.item(road::devicesDialogList);
                      return list && list->property("count").toInt() == 0
                          && !program->scene.item(road::devicesDialogDevice(phoneId));
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("the ended device's row stays"));
        // Looked up again instead of reusing current, as the list may have been rebuilt by the
        // removal.
        CHECK(partText(program->scene.item(road::devicesDialogCurrent), road::devicesDialogRowName)
                  .startsWith(QLatin1String("Linux ")),
              QStringLiteral("this device's row went"));

        STEP("technical info");
        CHECK(pushSettingsDialog(*program, QStringLiteral("TechnicalInfoDialog.qml")), program->failure);
        // Compared as a whole list, so a missing, extra or moved row fails the wait.
        const QStringList keys {QStringLiteral("App version"), QStringLiteral("Core version"),
                                QStringLiteral("Qt version"), QStringLiteral("Server")};
        CHECK(QTest::qWaitFor([&] { return shownTechnicalValues(*program, road::technicalInfoKey) == keys; },
                              ProgramOverCore::kAnswerMs),
              shownTechnicalValues(*program, road::technicalInfoKey).join(QLatin1String(", ")));
        const QStringList values = shownTechnicalValues(*program, road::technicalInfoValue);
        // The size is tested first, which keeps at(2) within the list. Values follow the order of
        // keys: index 2 is the Qt version, the last is the server's mark. QT_VERSION_STR is the
        // version this test was built with.
        CHECK(values.size() == 4 && values.last() == kServerMark && values.at(2) == QLatin1String(QT_VERSION_STR),
              values.join(QLatin1String(", ")));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        holdForALook(QStringLiteral("technical-info"));
        // The items themselves are needed here, not their texts, since one of them is to be
        // clicked. The loop finds it by its text and leaves server null when no value matches.
        const QList<QQuickItem *> shown = itemsNamed(technicalInfoContent(*program), road::technicalInfoValue);
        QQuickItem *server = nullptr;
        for (QQuickItem *item : shown)
            server = item->property("text").toString() == kServerMark ? item : server;
        CHECK(server && program->scene.click(server), QStringLiteral("the server's value took no click"));
        CHECK(awaitToast(*program, QStringLiteral("Copied to buffer")), program->failure);
        // Read after the toast was awaited, so the copy has had its time to happen.
        CHECK(QGuiApplication::clipboard()->text() == kServerMark, QGuiApplication::clipboard()->text());
        // Ends the program now, before cleanupTestCase stops the second device and the service.
        program.reset();
    }

private:
    // Declared before phone_, so it is destroyed after it: the client never outlives the service
    // object.
    AliceOnService on_ {QStringLiteral("desktop-devices")};
    std::unique_ptr<E2eClient> phone_;
};

ZORBEL_TEST(TstDesktopDevices)
#include "tst_desktop_devices.moc"
