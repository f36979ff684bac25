#include "application/application.h"
#include "log_capture.h"
#include "notification_fixture.h"
#include "presenters/tray_icon_painter.h"
#include "presenters/tray_presenter.h"
#include "recording_ui_service.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace tray_presenter_test {

// The user interface whose window the test shows and activates, so that hasFocus answers as it would.
class WindowedUi : public RecordingUiService
{
    Q_OBJECT

public:
    QWindow *applicationWindow() const override { return window; }
    QWindow *window = nullptr;
};

// The painted 32 x 32 picture of a count, on a transparent one.
QImage painted(int count)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    TrayIconPainter painter(&image);
    painter.setNotificationCount(count);
    return image;
}

QStringList menuTexts(const TrayPresenter &presenter)
{
    QStringList texts;
    for (const QAction *action : presenter.contextMenu()->actions())
        texts << action->text();
    return texts;
}

} // namespace tray_presenter_test

// The badge on a picture: nothing for 0, a red ellipse one pixel in from the lower right corner,
// the infinity sign from 100 on, the absolute value of a negative count.
class TstTrayIconPainter : public QObject
{
    Q_OBJECT

private slots:
    void noCountLeavesThePicture()
    {
        const QImage image = tray_presenter_test::painted(0);
        QImage clear(32, 32, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QCOMPARE(image, clear);
    }

    void theBadgeSitsInTheLowerRightCorner()
    {
        const QImage image = tray_presenter_test::painted(3);
        // 32 x 0.66 and 32 x 0.6: 21 x 19 at (32 - 21 - 1, 32 - 19 - 1).
        const QRect badge(10, 12, 21, 19);
        const QColor inside = image.pixelColor(badge.left() + 2, badge.center().y());
        QCOMPARE(inside, QColor(255, 60, 60));
        QVERIFY(image.pixelColor(badge.center()).alpha() == 255);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (x >= badge.left() - 1 && y >= badge.top() - 1)
                    continue;
                QVERIFY2(image.pixel(x, y) == 0, qPrintable(QStringLiteral("touched at %1, %2").arg(x).arg(y)));
            }
        }
    }

    void countsAreDrawnAsTheyShouldRead_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1"_s;
        QTest::newRow("99") << 99 << "99"_s;
        QTest::newRow("100") << 100 << QStringLiteral("\u221E");
        QTest::newRow("2^31-1") << 2147483647 << QStringLiteral("\u221E");
        QTest::newRow("-3") << -3 << "3"_s;
        QTest::newRow("lowest int") << int(0x80000000) << QStringLiteral("\u221E");
    }

    void countsAreDrawnAsTheyShouldRead()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(TrayIconPainter::counterText(count), text);
    }

    void aNegativeCountLooksLikeItsValueAndManyLikeInfinity()
    {
        QCOMPARE(tray_presenter_test::painted(-3), tray_presenter_test::painted(3));
        QVERIFY(tray_presenter_test::painted(3) != tray_presenter_test::painted(4));
        QCOMPARE(tray_presenter_test::painted(100), tray_presenter_test::painted(2147483647));
        QVERIFY(tray_presenter_test::painted(99) != tray_presenter_test::painted(100));
    }

    void aNullPictureGetsNothing()
    {
        QImage none;
        TrayIconPainter painter(&none);
        painter.setNotificationCount(5);
        QVERIFY(none.isNull());
    }
};

// The tray icon's presenter over the fake core's chat repository: its menu in and out of the
// tray, the clicks that count, the unread total it asks for, and the icon it paints.
class TstTrayPresenter : public QObject
{
    Q_OBJECT

    using WindowedUi = tray_presenter_test::WindowedUi;

private slots:
    void init() { scene_ = std::make_unique<NotificationFixture>("tray-presenter-test"_s); }

    void cleanup() { scene_.reset(); }

    void theMenuFollowsTheTray()
    {
        TrayPresenter presenter(nullptr);
        QCOMPARE(tray_presenter_test::menuTexts(presenter),
                 (QStringList {"Minimize to tray"_s, Application::getQuitText()}));
        QSignalSpy inTray(&presenter, &TrayPresenter::inTrayChanged);
        presenter.minimized();
        QVERIFY(presenter.inTray());
        QCOMPARE(tray_presenter_test::menuTexts(presenter),
                 (QStringList {Application::getOpenText(), Application::getQuitText()}));
        presenter.minimized();
        QCOMPARE(inTray.count(), 1);
        QCOMPARE(tray_presenter_test::menuTexts(presenter).size(), 2);

        QSignalSpy restore(&presenter, &TrayPresenter::restoreFromTray);
        QSignalSpy quit(&presenter, &TrayPresenter::quitRequested);
        presenter.contextMenu()->actions().at(0)->trigger();
        presenter.contextMenu()->actions().at(1)->trigger();
        QCOMPARE(restore.count(), 1);
        QCOMPARE(quit.count(), 1);
        presenter.restored();
        QVERIFY(!presenter.inTray());
        QCOMPARE(tray_presenter_test::menuTexts(presenter).first(), "Minimize to tray"_s);
    }

    void onlyAPlainClickCounts_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<QString>("outcome");
        const int trigger = QSystemTrayIcon::Trigger;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false << true << true << "nothing"_s;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << true << false << true << "nothing"_s;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false << false << true << "nothing"_s;
        QTest::newRow("in the tray") << trigger << true << false << true << "restore"_s;
        QTest::newRow("focused") << trigger << false << true << true << "minimize"_s;
        QTest::newRow("focused, no tray") << trigger << false << true << false << "nothing"_s;
        QTest::newRow("behind others") << trigger << false << false << true << "raise"_s;
    }

    void onlyAPlainClickCounts()
    {
        QFETCH(int, reason);
        QFETCH(bool, inTray);
        QFETCH(bool, focused);
        QFETCH(bool, trayAvailable);
        QFETCH(QString, outcome);
        WindowedUi ui;
        QWindow window;
        if (focused) {
            window.show();
            window.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            ui.window = &window;
        }
        TrayPresenter presenter(&ui);
        presenter.setTrayAvailability([trayAvailable] { return trayAvailable; });
        if (inTray)
            presenter.minimized();
        QSignalSpy minimize(&presenter, &TrayPresenter::minimizeToTray);
        QSignalSpy restore(&presenter, &TrayPresenter::restoreFromTray);
        QSignalSpy reset(&scene_->links, &AppLinkService::resetMainView);
        LogCapture quiet("app.trayPresenter.warning=false"_s);
        emit presenter.trayIcon().activated(QSystemTrayIcon::ActivationReason(reason));
        QString seen = "nothing"_s;
        if (restore.count() == 1)
            seen = "restore"_s;
        else if (minimize.count() == 1)
            seen = "minimize"_s;
        else if (reset.count() == 1 && ui.calls == QStringList {"activateApplicationWindow"_s})
            seen = "raise"_s;
        QCOMPARE(seen, outcome);
        QCOMPARE(minimize.count() + restore.count() + reset.count(), outcome == "nothing"_s ? 0 : 1);
    }

    void theCoreAndTheRestoreAskForTheUnreadTotal()
    {
        scene_->fixture.kit().chatsManager()->setTotalUnreadMessagesCount(42);
        TrayPresenter presenter(nullptr);
        QSignalSpy totals(scene_->fixture.repositories().chats(), &ChatRepository::totalUnreadMessageCountChanged);
        emit scene_->core.coreStarted();
        QTRY_COMPARE(totals.count(), 1);
        QCOMPARE(totals.first().first().toInt(), 42);
        emit presenter.restoreFromTray();
        QTRY_COMPARE(totals.count(), 2);
    }

    void withoutTheCoreServiceNothingIsFollowed()
    {
        ClientRoot::clear();
        LogCapture log("app.trayPresenter.critical=true"_s);
        TrayPresenter presenter(nullptr);
        QVERIFY(log.lines.join(QLatin1Char('\n')).contains("Core service is not available!"_s));
        presenter.setToolTip("Zorbel"_s);
        QCOMPARE(presenter.trayIcon().toolTip(), QString());
        QCOMPARE(tray_presenter_test::menuTexts(presenter).size(), 2);
    }

    void theIconIsPaintedWithTheCount()
    {
        TrayPresenter presenter(nullptr);
        presenter.setToolTip("Zorbel"_s);
        QCOMPARE(presenter.trayIcon().toolTip(), "Zorbel"_s);
        // The theme's icon URL names its plain form; the resources keep the light one.
        presenter.setIconPath("icon:///qml/imports/com/desktop/target/images/app_icon.svg?theme=light"_s);
        const QImage plain = presenter.iconPixmap().toImage();
        QVERIFY(!plain.isNull());
        QCOMPARE(plain, TrayPresenter::loadIcon(TrayPresenter::kFallbackIconResource).toImage());
        presenter.onTotalUnreadMessageCountChanged(3);
        const QImage badged = presenter.iconPixmap().toImage();
        QVERIFY(badged != plain);
        QVERIFY(!presenter.trayIcon().icon().isNull());
        // A new path repaints without the badge until the next count.
        presenter.setIconPath("qrc:/no/such/icon.png"_s);
        QCOMPARE(presenter.iconPixmap().toImage(), plain);
    }

private:
    std::unique_ptr<NotificationFixture> scene_;
};

ZORBEL_TEST(TstTrayIconPainter)
ZORBEL_TEST(TstTrayPresenter)

#include "tst_tray_presenter.moc"
