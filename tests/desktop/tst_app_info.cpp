#include "identity/app_info.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

// The identity's derived answers: the build number follows the version, and the full version joins
// version, build number and revision in the one form the core and the about box show.
class TstAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void buildNumberPacksTheVersion()
    {
        const QStringList parts = AppInfo::version().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(AppInfo::buildVersion(), parts[0].toInt() * 10000 + parts[1].toInt() * 100 + parts[2].toInt());
    }

    void fullVersionJoinsVersionBuildAndRevision()
    {
        QVERIFY(!AppInfo::commit().isEmpty());
        QCOMPARE(
            AppInfo::fullVersion(),
            QStringLiteral("%1.%2 (%3)").arg(AppInfo::version()).arg(AppInfo::buildVersion()).arg(AppInfo::commit()));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+ \\(.+\\)$"))
                    .match(AppInfo::fullVersion())
                    .hasMatch());
    }

    void overriddenBuildNumberIsTheOneAnswered()
    {
        const int built = AppInfo::buildVersion();
        AppInfo::overrideBuildVersion(40021);
        const QString full = AppInfo::fullVersion();
        const int answered = *BuildVersion();
        AppInfo::overrideBuildVersion(built);
        QCOMPARE(answered, 40021);
        QVERIFY(full.startsWith(AppInfo::version() + QStringLiteral(".40021 (")));
    }

    // The address given at start-up wins over the build's, an empty one too (no check), and a reset
    // brings the build's back.
    void givenUpdateManifestReplacesTheBuilds()
    {
        const QString built = AppInfo::updateCheckUrl();
        AppInfo::overrideUpdateCheckUrl(QStringLiteral("http://127.0.0.1:9/desktop/manifest.json"));
        const QString given = AppInfo::updateCheckUrl();
        AppInfo::overrideUpdateCheckUrl(QString());
        const QString emptyGiven = AppInfo::updateCheckUrl();
        AppInfo::resetUpdateCheckUrl();
        QCOMPARE(given, QStringLiteral("http://127.0.0.1:9/desktop/manifest.json"));
        QCOMPARE(emptyGiven, QString());
        QCOMPARE(AppInfo::updateCheckUrl(), built);
    }
};

ZORBEL_TEST(TstAppInfo)
#include "tst_app_info.moc"
