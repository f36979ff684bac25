/*
 * Feeds command lines to StartupOptions and checks each answer it gives afterwards: the
 * environment variable for distance-field text, high-DPI scaling, the profile path, the URLs, the
 * debug flag and the manifest address. Each test builds its own StartupOptions, and those that
 * need arguments call parse() once before they ask for anything. The first argument is the program
 * name, which must not come back as a URL. The two getters with an output parameter treat it
 * differently when their option is absent, and prefilled "stale" values make that visible.
 */
#include "application/startup_options.h"
#include "test_registry.h"

#include <QTest>

// What the command line asks of the start-up, before the application object exists.
class TstStartupOptions : public QObject
{
    Q_OBJECT

private slots:
    // One row sets at most one option, yet effects() checks every getter on it, so a row also
    // shows that its option leaves the other answers at their defaults.
    void effects_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // False means a mode was given and not recognised. With no mode at all it stays true and
        // the variable's name is empty, so a caller has to look at both.
        QTest::addColumn<bool>("modeKnown");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("highDpi");
        QTest::addColumn<QString>("profile");

        // The mode is lower-cased before it is compared.
        QTest::newRow("GRAY") << QStringList {QStringLiteral("--distance-field"), QStringLiteral("GRAY")} << true
                              << QByteArray("QSG_DISTANCEFIELD_ANTIALIASING") << QByteArray("gray") << true
                              << QString();
        // This mode goes to a different variable, with the fixed value "1" instead of the mode's
        // own text. The row also covers lower-casing in the form with an equals sign.
        QTest::newRow("Disabled") << QStringList {QStringLiteral("--distance-field=Disabled")} << true
                                  << QByteArray("QML_DISABLE_DISTANCEFIELD") << QByteArray("1") << true << QString();
        QTest::newRow("subpixel-lowq") << QStringList {QStringLiteral("--distance-field=subpixel-lowq")} << true
                                       << QByteArray("QSG_DISTANCEFIELD_ANTIALIASING") << QByteArray("subpixel-lowq")
                                       << true << QString();
        // An unknown mode is reported through the return value and yields an empty name and value.
        // It does not disturb the rest: scaling stays on and the profile stays empty.
        QTest::newRow("none") << QStringList {QStringLiteral("--distance-field"), QStringLiteral("none")} << false
                              << QByteArray() << QByteArray() << true << QString();
        QTest::newRow("high-dpi absent") << QStringList() << true << QByteArray() << QByteArray() << true << QString();
        QTest::newRow("high-dpi enabled") << QStringList {QStringLiteral("--high-dpi=enabled")} << true << QByteArray()
                                          << QByteArray() << true << QString();
        // Compared exactly: a capital turns scaling off.
        QTest::newRow("high-dpi Enabled") << QStringList {QStringLiteral("--high-dpi=Enabled")} << true << QByteArray()
                                          << QByteArray() << false << QString();
        // A profile that names a session gives an empty path, the same result as no profile at
        // all, so "sn_0_1234" is not taken for a directory.
        QTest::newRow("session-restore profile") << QStringList {QStringLiteral("-p"), QStringLiteral("sn_0_1234")}
                                                 << true << QByteArray() << QByteArray() << true << QString();
        QTest::newRow("empty profile") << QStringList {QStringLiteral("--profile=")} << true << QByteArray()
                                       << QByteArray() << true << QString();
        QTest::newRow("profile path") << QStringList {QStringLiteral("--profile"), QStringLiteral("/tmp/work/b")}
                                      << true << QByteArray() << QByteArray() << true << QStringLiteral("/tmp/work/b");
        // Only a leading "sn_" names a session, and it is case-sensitive.
        QTest::newRow("SN_ profile") << QStringList {QStringLiteral("-p"), QStringLiteral("SN_1")} << true
                                     << QByteArray() << QByteArray() << true << QStringLiteral("SN_1");
    }

    void effects()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, modeKnown);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, highDpi);
        QFETCH(QString, profile);

        StartupOptions options;
        options.parse(QStringList {QStringLiteral("zorbel-desktop")} + arguments);
        // Prefilled so that the rows expecting an empty name and value prove the call overwrites
        // both, even when it returns false or no mode was given.
        StartupOptions::Variable set {"stale", "stale"};
        QCOMPARE(options.distanceFieldVariable(&set), modeKnown);
        QCOMPARE(set.name, variable);
        QCOMPARE(set.value, value);
        QCOMPARE(options.highDpiScaling(), highDpi);
        QCOMPARE(options.profilePath(), profile);
    }

    // Every positional value is a URL, in command-line order, whatever it looks like.
    void positionalTextsAreUrlsInOrder()
    {
        StartupOptions options;
        // The flag stands between positional texts on purpose: it must neither end the list nor
        // swallow "not a url" as its value. The empty text counts as well, so three URLs are
        // expected.
        options.parse({QStringLiteral("zorbel-desktop"), QStringLiteral("app://chat/5"), QStringLiteral("-d"),
                       QStringLiteral("not a url"), QStringLiteral("")});
        QCOMPARE(options.urls(),
                 (QStringList {QStringLiteral("app://chat/5"), QStringLiteral("not a url"), QString()}));
        QVERIFY(options.debug());
    }

    // The manifest address: absent leaves the build's, given (an empty one included) replaces it.
    void updateManifest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Kept apart from the address because an empty address is a valid answer:
        // "--update-manifest=" gives true with an empty text, while an absent option gives false.
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("address");

        QTest::newRow("absent") << QStringList() << false << QString();
        QTest::newRow("address") << QStringList {QStringLiteral("--update-manifest"),
                                                 QStringLiteral("http://127.0.0.1:8080/desktop/manifest.json")}
                                 << true << QStringLiteral("http://127.0.0.1:8080/desktop/manifest.json");
        QTest::newRow("empty") << QStringList {QStringLiteral("--update-manifest=")} << true << QString();
    }

    void updateManifest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, given);
        QFETCH(QString, address);

        StartupOptions options;
        options.parse(QStringList {QStringLiteral("zorbel-desktop")} + arguments);
        // Unlike distanceFieldVariable(), this getter must leave its output alone when the option
        // is absent, so a caller can put a default there first. Here "stale" survives the absent
        // row and becomes empty in the "empty" row.
        QString read = QStringLiteral("stale");
        QCOMPARE(options.updateManifest(&read), given);
        QCOMPARE(read, given ? address : QStringLiteral("stale"));
        // A URL after it is still a URL.
        QVERIFY(options.urls().isEmpty());
    }

    // --help lists the options in this order after the standard two.
    void optionOrder()
    {
        StartupOptions options;
        // Asked for without a parse() before it, so the options have to be registered by the time
        // the object is constructed.
        const QString help = options.parser().helpText();
        int last = -1;
        for (const char *name :
             {"--version", "--help", "--profile", "--debug", "--distance-field", "--high-dpi", "--update-manifest"}) {
            // indexOf() gives -1 for a missing name, which is not above the starting -1 either, so
            // one comparison catches both a missing option and a wrong order. It finds the first
            // occurrence, so a description that mentions a later option would shift the result.
            const int at = help.indexOf(QLatin1String(name));
            QVERIFY2(at > last, name);
            last = at;
        }
    }
};

ZORBEL_TEST(TstStartupOptions)
#include "tst_startup_options.moc"
