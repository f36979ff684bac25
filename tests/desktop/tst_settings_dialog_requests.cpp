/*
 * Drives the real main window by clicks and reads its dialog stack through QML expressions. For
 * each row of the table the test opens the settings overview, clicks one row, checks the request
 * the view signals and the dialog that comes up, then goes back. Opening and closing take time, so
 * the top dialog is polled by name, while the stack level is read once the name has settled. A
 * preferences store is made before each run and dropped after it.
 */
#include "chat_list_fixture.h"
#include "desktop_test_kit.h"
#include "main_window_scene.h"
#include "preferences_store.h"
#include "test_registry.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace settings_dialog_requests_test {

// Evaluates script in the main window view's own scope.
QVariant evaluateInView(QQuickItem *view, const QString &script)
{
    // The view's own context makes names such as DialogStack resolve as they do inside its QML
    // file.
    QQmlExpression expression(qmlContext(view), view, script);
    const QVariant result = expression.evaluate();
    // A failed script only warns and gives an invalid value, which callers see as a null object or
    // level 0, so the comparison that follows fails instead of crashing.
    if (expression.hasError())
        qWarning("%s", qPrintable(expression.error().toString()));
    return result;
}

// The name is empty while there is no dialog or while it is not yet opened. Polling for a name
// therefore also waits until the opening has finished.
QString topDialogName(QQuickItem *view)
{
    auto *dialog = evaluateInView(view, QStringLiteral("DialogStack.currentStackableDialog")).value<QObject *>();
    return dialog && dialog->property("opened").toBool() ? dialog->objectName() : QString();
}

} // namespace settings_dialog_requests_test

using namespace settings_dialog_requests_test;

// The settings overview in the main window: each of its rows has the window open its screen over
// the overview, with a back arrow that returns to it.
class TstSettingsDialogRequests : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        store_ = std::make_unique<PreferencesStore>(QStringLiteral("settings-dialog-requests-test"),
                                                    QStringLiteral("settings-dialog-requests-test"));
        QVERIFY(store_->isValid());
    }
    void cleanup() { store_.reset(); }

    // The columns are the object name of the row to click, the QML file the view should ask for,
    // and the object name of the dialog that file shows.
    void eachRowOpensItsScreenOverTheOverview_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("security options")
            << road::settingsSecurityOptions << QStringLiteral("../Settings/SecurityOptionsDialog.qml")
            << QStringLiteral("securityOptions.dialog");
        QTest::newRow("technical info") << road::settingsTechnicalInfo
                                        << QStringLiteral("../Settings/TechnicalInfoDialog.qml")
                                        << road::technicalInfoDialog;
        QTest::newRow("blocked contacts")
            << road::settingsBlockedContacts << QStringLiteral("../Settings/BlockedContactListDialog.qml")
            << QStringLiteral("blockedContacts.dialog");
        QTest::newRow("text size") << road::settingsTextSize << QStringLiteral("../Settings/FontsSettings.qml")
                                   << road::settingsFontsDialog;
        QTest::newRow("theme color") << road::settingsThemeColor
                                     << QStringLiteral("../Settings/ThemeColorPickerDialog.qml")
                                     << road::settingsThemeDialog;
        QTest::newRow("auto-download") << road::settingsAutoDownload
                                       << QStringLiteral("../Settings/AutoDownloadDialog.qml")
                                       << road::settingsAutoDownloadDialog;
        QTest::newRow("notifications") << road::settingsNotifications
                                       << QStringLiteral("../Settings/NotificationSettingsDialog.qml")
                                       << road::settingsNotificationsDialog;
        QTest::newRow("cryptocontainer") << road::settingsCryptocontainer
                                         << QStringLiteral("../Settings/CryptocontainerDialog.qml")
                                         << QStringLiteral("cryptocontainer.dialog");
    }

    void eachRowOpensItsScreenOverTheOverview()
    {
        QFETCH(QString, row);
        QFETCH(QString, file);
        QFETCH(QString, dialog);
        ChatListFixture chats;
        MainWindowScene main;
        QVERIFY(main.exposed());
        QQuickItem *view = main.view();
        // The signal is named by its signature text because QQuickItem has no C++ member for it
        // that a pointer could name.
        QSignalSpy requested(view, SIGNAL(dialogRequested(QString, QVariant)));
        auto *requests = view->property("requests").value<QObject *>();
        QVERIFY(requests);
        // Functions written in QML take their untyped parameters as QVariant, so the arguments
        // must be wrapped as such or the call finds no match.
        QVERIFY(QMetaObject::invokeMethod(requests, "openSettings", Q_ARG(QVariant, QString()),
                                          Q_ARG(QVariant, QVariantMap())));
        QTRY_COMPARE(topDialogName(view), road::settingsDialog);

        // The row is looked up anew on each try, as it may not exist yet when the overview reports
        // itself opened.
        QTRY_VERIFY(main.item(row) && main.item(row)->isVisible());
        QVERIFY(main.click(main.item(row)));
        // The first request came from openSettings and the second from the click. It is compared
        // without waiting, so the signal has to be sent during the click.
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.last().at(0).toString(), file);
        QTRY_COMPARE(topDialogName(view), dialog);
        // Level 2 is the overview with the new screen above it; level 1 would mean that the screen
        // had replaced it.
        QCOMPARE(evaluateInView(view, QStringLiteral("DialogStack.level")).toInt(), 2);

        auto *shown = evaluateInView(view, QStringLiteral("DialogStack.currentStackableDialog")).value<QObject *>();
        // The arrow is searched for in the header of the dialog on top, so one belonging to the
        // overview below cannot be picked instead. A missing dialog or header passes null along to
        // the check.
        auto *header = shown ? shown->property("header").value<QQuickItem *>() : nullptr;
        QQuickItem *back = header ? QuickScene::findInVisualTree(header, QStringLiteral("dialogHeader.back")) : nullptr;
        QVERIFY(back && back->isVisible());
        QVERIFY(main.click(back));
        QTRY_COMPARE(topDialogName(view), road::settingsDialog);
        // The name alone could also come from a second overview pushed on top, which would make
        // the level 3.
        QCOMPARE(evaluateInView(view, QStringLiteral("DialogStack.level")).toInt(), 1);
    }

private:
    std::unique_ptr<PreferencesStore> store_;
};

ZORBEL_TEST(TstSettingsDialogRequests)
#include "tst_settings_dialog_requests.moc"
