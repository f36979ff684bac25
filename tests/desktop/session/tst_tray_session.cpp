#include "log_capture.h"
#include "notification_fixture.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/ui_service_qml.h"
#include "recording_ui_service.h"
#include "status_notifier_watcher.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QMenu>

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

namespace tray_session_test {

QString busAddress()
{
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

// The answer of the call, once the test thread's events have brought it; an error message when
// none came within 10 s.
QDBusMessage answerOf(QDBusPendingCall call)
{
    if (!QTest::qWaitFor([&call] { return call.isFinished(); }, 10000))
        return QDBusMessage::createError(QStringLiteral("zorbel.Timeout"), QStringLiteral("no answer"));
    return call.reply();
}

// How many of the picture's pixels in that part are the badge's red.
int redPixels(const QImage &image, const QRect &part)
{
    int red = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (color.alpha() > 200 && color.red() > 220 && color.green() < 100 && color.blue() < 100)
                ++red;
        }
    }
    return red;
}

} // namespace tray_session_test

// The tray icon on a desktop whose tray is a status notifier watcher on a private session bus: the
// item registers once shown, carries the badge of the unread count in its pixmap, and a panel's
// click on it in the tray brings the window back. When the watcher goes, the window is no longer
// hidden into a tray that is not there.
class TstTraySession : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(watcher_.start(tray_session_test::busAddress()));
        scene_ = std::make_unique<NotificationFixture>("tray-session-test"_s);
    }

    void cleanup()
    {
        scene_.reset();
        watcher_.stop();
        watcher_.forgetItems();
    }

    void theItemRegistersWithTheBadge()
    {
        TrayPresenter presenter(&ui_);
        Design design;
        presenter.setIconLoader([&design](const QString &path) { return UiService_QML::themedIcon(&design, path); });
        presenter.setIconPath("icon:///qml/imports/com/desktop/target/images/app_icon.svg?theme=light"_s);
        presenter.setToolTip("Zorbel"_s);
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(presenter.isTrayAvailable());
        QVERIFY(watcher_.registeredItems().isEmpty());
        presenter.show();
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        const QString item = watcher_.registeredItems().first();

        const QImage plain = StatusNotifierWatcher::largestPixmap(tray_session_test::answerOf(
            StatusNotifierWatcher::itemProperty(tray_session_test::busAddress(), item, "IconPixmap"_s)));
        QVERIFY(!plain.isNull());
        presenter.onTotalUnreadMessageCountChanged(3);
        QImage badged;
        // The item announces its new icon; a panel reads it again.
        QTRY_VERIFY((badged = StatusNotifierWatcher::largestPixmap(tray_session_test::answerOf(
                         StatusNotifierWatcher::itemProperty(tray_session_test::busAddress(), item, "IconPixmap"_s))))
                    != plain);
        const QRect lowerRight(badged.width() / 2, badged.height() / 2, badged.width() / 2, badged.height() / 2);
        const QRect upperLeft(0, 0, badged.width() / 3, badged.height() / 3);
        QVERIFY(tray_session_test::redPixels(badged, lowerRight) > lowerRight.width() * lowerRight.height() / 4);
        QCOMPARE(tray_session_test::redPixels(badged, upperLeft), tray_session_test::redPixels(plain, upperLeft));
        // The icon itself is drawn, in the theme's colours, under the badge.
        QVERIFY(plain.pixelColor(plain.width() / 4, plain.height() / 4).alpha() == 255);
        // For a person to look at.
        if (const QString shots = qEnvironmentVariable("ZORBEL_SHOT_DIR"); !shots.isEmpty())
            badged.scaled(badged.size() * 4).save(QDir(shots).filePath("tray-badge-3.png"_s));

        const QDBusMessage tip = tray_session_test::answerOf(
            StatusNotifierWatcher::itemProperty(tray_session_test::busAddress(), item, "ToolTip"_s));
        QCOMPARE(tip.type(), QDBusMessage::ReplyMessage);
    }

    void aClickInTheTrayBringsTheWindowBack()
    {
        TrayPresenter presenter(&ui_);
        presenter.setIconPath(TrayPresenter::kFallbackIconResource);
        presenter.show();
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        presenter.minimized();
        QSignalSpy restore(&presenter, &TrayPresenter::restoreFromTray);
        const QDBusMessage answer = tray_session_test::answerOf(StatusNotifierWatcher::activateItem(
            tray_session_test::busAddress(), watcher_.registeredItems().first(), 5, 5));
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QTRY_COMPARE(restore.count(), 1);
    }

    void aTrayThatGoesAwayHidesNothing()
    {
        TrayPresenter presenter(&ui_);
        presenter.setIconPath(TrayPresenter::kFallbackIconResource);
        presenter.show();
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        QSignalSpy minimize(&presenter, &TrayPresenter::minimizeToTray);
        presenter.hideIntoTray();
        QCOMPARE(minimize.count(), 1);

        watcher_.stop();
        QTRY_VERIFY(!presenter.isTrayAvailable());
        LogCapture quiet("app.trayPresenter.warning=false"_s);
        presenter.hideIntoTray();
        presenter.contextMenu()->actions().first()->trigger();
        QCOMPARE(minimize.count(), 1);
    }

private:
    StatusNotifierWatcher watcher_;
    RecordingUiService ui_;
    std::unique_ptr<NotificationFixture> scene_;
};

ZORBEL_TEST(TstTraySession)

#include "tst_tray_session.moc"
