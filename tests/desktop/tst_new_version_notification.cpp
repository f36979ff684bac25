#include "application/updates_checker.h"
#include "chat_list_fixture.h"
#include "identity/app_info.h"
#include "local_http_server.h"
#include "main_window_scene.h"
#include "settings/client_features.h"
#include "test_registry.h"
#include "text_literal.h"
#include "url_openings.h"

#include <QQuickItem>
#include <QTest>

namespace new_version_notification_test {

const QString kNotification = "mainWindow.newVersionNotification"_s;
const QString kLoader = "mainWindow.newVersionLoader"_s;
// The notice asks 2000 ms after it is made; the answer comes from the loopback server.
constexpr int kShownWithin = 10000;

// A build without the update check: QML calls this contains, which hides the program's.
class FeaturesWithoutUpdates : public ClientFeatures
{
    Q_OBJECT

public:
    Q_INVOKABLE bool contains(ClientFeatures::Feature feature) const
    {
        return feature != ClientFeatures::UpdatesChecker && ClientFeatures::contains(feature);
    }
};

// The notice's close button: the item with the close icon.
QQuickItem *closeButton(QQuickItem *item)
{
    if (item->property("iconName").toString() == "close16"_s)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = closeButton(child))
            return found;
    }
    return nullptr;
}

// A manifest on 127.0.0.1 of a build one newer than this one, which the program's check is sent to.
class PublishedBuild
{
public:
    PublishedBuild()
    {
        const QString origin = server.url(QString()).toString();
        server.serve("/manifest.json"_s,
                     QStringLiteral(R"({"linux": {"buildVersion": %1, "versionString": "9.0.0",
                                    "downloadUrl": "%2/download", "changelogUrl": "%2/changelog.txt"}})")
                         .arg(AppInfo::buildVersion() + 1)
                         .arg(origin)
                         .toUtf8());
        server.serve("/changelog.txt"_s, "Calls reconnect by themselves.\n<b>Not markup</b>");
        AppInfo::overrideUpdateCheckUrl(server.url("/manifest.json"_s).toString());
    }
    ~PublishedBuild() { AppInfo::resetUpdateCheckUrl(); }

    LocalHttpServer server;
};

} // namespace new_version_notification_test

using namespace new_version_notification_test;

// The main window's new-version notice through the real QML: made only in builds with the update
// check, shown once the check has found a newer build with its version and, on request, its change
// log, opening its download address on a click,
// and hidden once closed until the view is made again.
class TstNewVersionNotification : public QObject
{
    Q_OBJECT

private slots:
    void noCheckerWithoutTheFeature()
    {
        PublishedBuild published;
        ChatListFixture fixture;
        FeaturesWithoutUpdates features;
        MainWindowScene main(&features);
        QVERIFY(main.exposed());
        QQuickItem *loader = main.item(kLoader);
        QVERIFY(loader);
        QCOMPARE(loader->property("item").value<QQuickItem *>(), nullptr);
        QVERIFY(!loader->isVisible());
        QCOMPARE(main.window()->findChild<UpdatesChecker *>(), nullptr);
    }

    void shownAfterTheCheckOpenedOnClickAndHiddenOnceClosed()
    {
        PublishedBuild published;
        ChatListFixture fixture;
        UrlOpenings openings({"http"_s});
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            QQuickItem *notification = main.item(kNotification);
            QVERIFY(notification);
            QVERIFY(!notification->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(notification->isVisible(), kShownWithin);
            QCOMPARE(notification->property("text").toString(), "New version is available: 9.0.0"_s);
            QCOMPARE(published.server.requested, QStringList({"/manifest.json"_s, "/changelog.txt"_s}));
            QVERIFY(notification->height() > 0);

            // The change log shows behind "What's new", as plain text, and hides again.
            QQuickItem *changelog = main.item("mainWindow.newVersionChangelog"_s);
            QQuickItem *whatsNew = main.item("mainWindow.newVersionChangelogButton"_s);
            QVERIFY(changelog && whatsNew);
            QVERIFY(!changelog->isVisible());
            QCOMPARE(whatsNew->property("text").toString(), "What's new"_s);
            const qreal folded = notification->height();
            QVERIFY(main.click(whatsNew));
            QTRY_VERIFY(changelog->isVisible());
            QCOMPARE(main.item("mainWindow.newVersionChangelogText"_s)->property("text").toString(),
                     "Calls reconnect by themselves.\n<b>Not markup</b>"_s);
            QCOMPARE(main.item("mainWindow.newVersionChangelogText"_s)->property("textFormat").toInt(),
                     int(Qt::PlainText));
            QTRY_VERIFY(notification->height() > folded);
            QVERIFY(openings.opened.isEmpty());
            QVERIFY(main.click(whatsNew));
            QTRY_VERIFY(!changelog->isVisible());

            QVERIFY(main.click(notification));
            QCOMPARE(openings.opened, QList<QUrl> {published.server.url("/download"_s)});

            QVERIFY(main.click(closeButton(notification)));
            QTRY_VERIFY(!notification->isVisible());
            QVERIFY(!main.item(kLoader)->isVisible());
            QCOMPARE(openings.opened.size(), 1);
        }
        // A view made again checks again and shows the notice again.
        MainWindowScene again;
        QVERIFY(again.exposed());
        QTRY_VERIFY_WITH_TIMEOUT(again.item(kNotification)->isVisible(), kShownWithin);
    }
};

ZORBEL_TEST(TstNewVersionNotification)

#include "tst_new_version_notification.moc"
