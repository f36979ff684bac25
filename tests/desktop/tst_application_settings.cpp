/*
 * Checks how ApplicationSettings answers, stores and announces preferences. The tests look at it
 * from two sides: through its getters, setters and change signals, and through a
 * default-constructed QSettings, which opens the same store and shows what was really written.
 * That second way also plants values no setter would accept. Property names double as storage
 * keys, so many tests find a property by name and run the same steps for several preferences.
 * init() must have set up the store before any QSettings is opened.
 */
#include "preferences_store.h"
#include "settings/application_settings.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The preferences on a store of their own in a temporary folder: the defaults a fresh store answers,
// how stored values of any kind read back, which setters write, and reset.
class TstApplicationSettings : public QObject
{
    Q_OBJECT

private:
    // Lives for one test, from init() to cleanup(). While it exists a plain QSettings() works on a
    // file below its path, which preferencesOutliveTheObject() checks.
    std::unique_ptr<PreferencesStore> store_;

    // Looks the property up by name without needing an object. An unknown name gives an invalid
    // property, whose read() answers an invalid QVariant, so a misspelt row fails in its
    // comparison.
    static QMetaProperty property(const char *name)
    {
        const QMetaObject &meta = ApplicationSettings::staticMetaObject;
        return meta.property(meta.indexOfProperty(name));
    }

private slots:
    // A store per test, so no test sees another's preferences.
    void init()
    {
        store_ = std::make_unique<PreferencesStore>(QStringLiteral("settings-test"), QStringLiteral("desktop"));
        // If this fails, Qt Test skips the test itself, so nothing is written to a store that was
        // not set up.
        QVERIFY(store_->isValid());
    }

    // Qt Test calls this after a failed test too, so a failure does not leave its store to the
    // next one.
    void cleanup() { store_.reset(); }

    void freshStoreAnswersTheDefaults()
    {
        const ApplicationSettings settings;
        QCOMPARE(settings.theme(), ApplicationSettings::defaultTheme());
        QCOMPARE(settings.notificationPlacement(), ApplicationSettings::TopRight);
        QCOMPARE(settings.notificationCount(), 3);
        QCOMPARE(settings.fontSize(), 16);
        QCOMPARE(settings.autoDownloadFilesMb(), 3);
        // 3 MB counted in binary units: 3 * 1024 * 1024 = 3145728.
        QCOMPARE(settings.autoDownloadFileMaxSize(), qint64(3145728));
        int booleans = 0;
        // Starts at the offset to pass over the properties inherited from QObject and look only at
        // those the class declares itself.
        for (int i = settings.metaObject()->propertyOffset(); i < settings.metaObject()->propertyCount(); ++i) {
            const QMetaProperty each = settings.metaObject()->property(i);
            if (each.type() != QVariant::Bool)
                continue;
            ++booleans;
            QVERIFY2(each.read(&settings).toBool(), each.name());
        }
        // Guards the loop as well as the class: a new boolean preference changes the count, and it
        // then also needs a name in flagSettersWriteOnlyAChange_data(), which lists the same
        // eight.
        QCOMPARE(booleans, 8);
        // Reading must leave no trace: answering a default does not write it to the store.
        QVERIFY(QSettings().allKeys().isEmpty());
    }

    // Values are held as QVariant so that one table can serve numbers, texts, flags and the enum.
    // The key is both the name written to the store and the name of the property read back.
    void storedValuesReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("placement below zero")
            << "notificationPlacement" << QVariant(-5) << QVariant::fromValue(ApplicationSettings::TopRight);
        QTest::newRow("placement stored")
            << "notificationPlacement" << QVariant(2) << QVariant::fromValue(ApplicationSettings::BottomLeft);
        QTest::newRow("placement out of range")
            << "notificationPlacement" << QVariant(7) << QVariant::fromValue(ApplicationSettings::TopRight);
        QTest::newRow("available theme") << "theme" << QVariant(QStringLiteral("dark"))
                                         << QVariant(QStringLiteral("dark"));
        // Theme names are matched exactly, case included; a stored name that is not available
        // reads as the default theme.
        QTest::newRow("theme that is gone")
            << "theme" << QVariant(QStringLiteral("neon")) << QVariant(ApplicationSettings::defaultTheme());
        QTest::newRow("theme in other case")
            << "theme" << QVariant(QStringLiteral("Dark")) << QVariant(ApplicationSettings::defaultTheme());
        QTest::newRow("count not a number") << "notificationCount" << QVariant(QStringLiteral("many")) << QVariant(3);
        // A settings file holds plain text, so a flag may come back as the word "false" and must
        // still read as false, not as true for being a non-empty text.
        QTest::newRow("flag as text") << "stayInTray" << QVariant(QStringLiteral("false")) << QVariant(false);
        QTest::newRow("font size") << "fontSize" << QVariant(20) << QVariant(20);
        // Hand-edited numbers outside their ranges read as the defaults; the edges are in range.
        QTest::newRow("font size not offered") << "fontSize" << QVariant(15) << QVariant(16);
        QTest::newRow("font size as text") << "fontSize" << QVariant(QStringLiteral("14")) << QVariant(14);
        QTest::newRow("count 9") << "notificationCount" << QVariant(9) << QVariant(3);
        QTest::newRow("count 0") << "notificationCount" << QVariant(0) << QVariant(3);
        QTest::newRow("count 1") << "notificationCount" << QVariant(1) << QVariant(1);
        QTest::newRow("count 5") << "notificationCount" << QVariant(5) << QVariant(5);
        QTest::newRow("placement 3") << "notificationPlacement" << QVariant(3)
                                     << QVariant::fromValue(ApplicationSettings::BottomRight);
        QTest::newRow("placement 4") << "notificationPlacement" << QVariant(4)
                                     << QVariant::fromValue(ApplicationSettings::TopRight);
        QTest::newRow("MB 9999") << "autoDownloadFilesMb" << QVariant(9999) << QVariant(3);
        QTest::newRow("MB -1") << "autoDownloadFilesMb" << QVariant(-1) << QVariant(3);
        // "1e3" is not read as 1000: it does not convert to an integer, and the default 3 applies.
        QTest::newRow("MB not a number") << "autoDownloadFilesMb" << QVariant(QStringLiteral("1e3")) << QVariant(3);
        // Both ends of the range count as valid, and 0 is a real choice, not a sign for "unset".
        // One step beyond the upper end, 201, falls back to 3.
        QTest::newRow("MB 0") << "autoDownloadFilesMb" << QVariant(0) << QVariant(0);
        QTest::newRow("MB 200") << "autoDownloadFilesMb" << QVariant(200) << QVariant(200);
        QTest::newRow("MB 201") << "autoDownloadFilesMb" << QVariant(201) << QVariant(3);
    }

    void storedValuesReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, answer);
        // Written straight to the store, past the setters, because they would refuse the numbers
        // that are out of range.
        QSettings().setValue(key, stored);
        const ApplicationSettings settings;
        const QVariant read = property(key.toLatin1().constData()).read(&settings);
        // Both sides are unpacked to the enum first, so the check compares the values themselves
        // and does not rest on how QVariant compares a type that is not built in.
        if (key == QLatin1String("notificationPlacement"))
            QCOMPARE(read.value<ApplicationSettings::NotificationPlacement>(),
                     answer.value<ApplicationSettings::NotificationPlacement>());
        else
            QCOMPARE(read, answer);
    }

    // Every flag defaults to true: setting true again neither writes nor signals; false does both.
    void flagSettersWriteOnlyAChange_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const char *name :
             {"stayInTray", "showNotificationInTray", "playNotificationSound", "showNotifications",
              "showAuthorInNotification", "showPreviewInNotification", "autoDownloadImages", "autoDownloadFiles"})
            QTest::newRow(name) << QByteArray(name);
    }

    void flagSettersWriteOnlyAChange()
    {
        QFETCH(QByteArray, name);
        ApplicationSettings settings;
        const QMetaProperty flag = property(name.constData());
        QSignalSpy changed(&settings, flag.notifySignal());

        // write() reports only that the setter could be called, so it is true even though nothing
        // changes. The signal count and the missing key are what show that the setter did nothing.
        QVERIFY(flag.write(&settings, true));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QSettings().contains(QString::fromLatin1(name)));

        QVERIFY(flag.write(&settings, false));
        QCOMPARE(changed.count(), 1);
        // The signal carries the new value as its first argument, so a listener need not ask the
        // object again.
        QCOMPARE(changed.at(0).at(0).toBool(), false);
        QCOMPARE(QSettings().value(QString::fromLatin1(name)).toBool(), false);
        QCOMPARE(flag.read(&settings).toBool(), false);
    }

    void numberSettersWriteOnlyAChange()
    {
        ApplicationSettings settings;
        QSignalSpy count(&settings, &ApplicationSettings::notificationCountChanged);
        QSignalSpy megabytes(&settings, &ApplicationSettings::autoDownloadFilesMbChanged);
        QSignalSpy placement(&settings, &ApplicationSettings::notificationPlacementChanged);
        settings.setNotificationCount(3);
        settings.setAutoDownloadFilesMb(3);
        settings.setNotificationPlacement(ApplicationSettings::TopRight);
        // Setting each of the three to its default on a fresh store must leave the store empty.
        QVERIFY(QSettings().allKeys().isEmpty());
        QCOMPARE(count.count() + megabytes.count() + placement.count(), 0);

        settings.setNotificationCount(5);
        settings.setAutoDownloadFilesMb(200);
        settings.setNotificationPlacement(ApplicationSettings::BottomRight);
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.at(0).at(0).toInt(), 5);
        QCOMPARE(megabytes.at(0).at(0).toInt(), 200);
        QCOMPARE(placement.at(0).at(0).value<ApplicationSettings::NotificationPlacement>(),
                 ApplicationSettings::BottomRight);
        // The placement is kept as its plain number, 3 for BottomRight, the form that
        // storedValuesReadBack() reads. Renumbering the enum would change the meaning of stored
        // preferences.
        QCOMPARE(QSettings().value(QStringLiteral("notificationPlacement")).toInt(), 3);
    }

    // A number outside its range is neither stored nor announced, and what was stored stays.
    void numberSettersRefuseValuesOutOfRange_data()
    {
        // "kept" is a valid value set first, and "refused" the one that must then bounce off. Each
        // kept value differs from the default, or the first write could be skipped, except for the
        // placement 0, which is not TopRight's fallback case to rely on.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("refused");
        QTest::newRow("font size 15") << QByteArray("fontSize") << 20 << 15;
        QTest::newRow("font size 0") << QByteArray("fontSize") << 14 << 0;
        QTest::newRow("count 9") << QByteArray("notificationCount") << 2 << 9;
        QTest::newRow("count 0") << QByteArray("notificationCount") << 5 << 0;
        // write() passes the int on as the enum, so the setter really receives numbers that no
        // enumerator has.
        QTest::newRow("placement 7") << QByteArray("notificationPlacement") << 0 << 7;
        QTest::newRow("placement -1") << QByteArray("notificationPlacement") << 2 << -1;
        QTest::newRow("MB 9999") << QByteArray("autoDownloadFilesMb") << 150 << 9999;
        QTest::newRow("MB -1") << QByteArray("autoDownloadFilesMb") << 0 << -1;
    }

    void numberSettersRefuseValuesOutOfRange()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, kept);
        QFETCH(int, refused);
        ApplicationSettings settings;
        const QMetaProperty number = property(name.constData());
        QVERIFY(number.write(&settings, kept));
        QCOMPARE(number.read(&settings).toInt(), kept);
        // Created after the valid write, so the signal of that write is not counted below.
        QSignalSpy changed(&settings, number.notifySignal());
        // Also a check of its own: the test fails if no warning containing "refused" is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        number.write(&settings, refused);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(number.read(&settings).toInt(), kept);
        QCOMPARE(QSettings().value(QString::fromLatin1(name)).toInt(), kept);
    }

    // An unavailable name is stored and announced, but what applies is still the default.
    void themeSetterStoresAnyName()
    {
        ApplicationSettings settings;
        QSignalSpy changed(&settings, &ApplicationSettings::themeChanged);
        // The default is what theme() already answers on the fresh store, so setting it counts as
        // no change.
        settings.setTheme(ApplicationSettings::defaultTheme());
        QCOMPARE(changed.count(), 0);
        settings.setTheme(QStringLiteral("neon"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("neon"));
        QCOMPARE(QSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("neon"));
        QCOMPARE(settings.theme(), ApplicationSettings::defaultTheme());
    }

    // The font size compares with what is stored, not with the default.
    void fontSizeIsWrittenOnAFreshStore()
    {
        ApplicationSettings settings;
        QSignalSpy changed(&settings, &ApplicationSettings::fontSizeChanged);
        // fontSize() already answers 16 here, yet nothing is stored, so the value is written and
        // announced. The second call finds 16 in the store and does nothing.
        // setNotificationCount(3) on a fresh store, by contrast, writes nothing.
        settings.setFontSize(16);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QSettings().value(QStringLiteral("fontSize")).toInt(), 16);
        settings.setFontSize(16);
        QCOMPARE(changed.count(), 1);
        settings.setFontSize(20);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(settings.fontSize(), 20);
    }

    // The list and the names belong together: a size that is not offered is named "Invalid" and is
    // not rounded to a neighbour such as 14 or 16.
    void fontSizesAndTheirNames()
    {
        QCOMPARE(ApplicationSettings::possibleFontSizes(), (QVariantList {14, 16, 20}));
        QCOMPARE(ApplicationSettings::getFontSizeName(14), QStringLiteral("Small"));
        QCOMPARE(ApplicationSettings::getFontSizeName(16), QStringLiteral("Medium"));
        QCOMPARE(ApplicationSettings::getFontSizeName(20), QStringLiteral("Large"));
        QCOMPARE(ApplicationSettings::getFontSizeName(15), QStringLiteral("Invalid"));
    }

    // The limit is the number of megabytes times 1048576, so 200 gives 209715200. A stored 2048
    // would give 2147483648, one more than a 32-bit int can hold, but it is out of range and 3 is
    // used in its place.
    void byteLimitOfAutomaticDownloads_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("3") << 3 << qint64(3145728);
        QTest::newRow("200, the most") << 200 << qint64(209715200);
        // Beyond the range the default applies, so no stored number makes a limit of gigabytes.
        QTest::newRow("2048, out of range") << 2048 << qint64(3145728);
        QTest::newRow("5000, out of range") << 5000 << qint64(3145728);
        // 0 gives a limit of zero bytes and does not fall back to the default, unlike -1 in the
        // next row but one.
        QTest::newRow("0") << 0 << qint64(0);
        QTest::newRow("below zero") << -1 << qint64(3145728);
    }

    void byteLimitOfAutomaticDownloads()
    {
        QFETCH(int, megabytes);
        QFETCH(qint64, bytes);
        QSettings().setValue(QStringLiteral("autoDownloadFilesMb"), megabytes);
        QCOMPARE(ApplicationSettings().autoDownloadFileMaxSize(), bytes);
    }

    void resetAnnouncesOnlyTheTheme()
    {
        ApplicationSettings settings;
        settings.setTheme(QStringLiteral("dark"));
        settings.setStayInTray(false);
        settings.setNotificationCount(5);
        settings.setFontSize(20);
        // One spy for each property of the class, made after the setters ran so that their signals
        // are not counted. They are held by pointer because a QSignalSpy cannot be copied into a
        // list.
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (int i = settings.metaObject()->propertyOffset(); i < settings.metaObject()->propertyCount(); ++i)
            spies.append(std::make_shared<QSignalSpy>(&settings, settings.metaObject()->property(i).notifySignal()));

        settings.reset();

        // The spies are numbered from 0, while propertyIndex() also counts the inherited
        // properties, so the offset has to be subtracted.
        QSignalSpy *theme = spies.at(property("theme").propertyIndex() - settings.metaObject()->propertyOffset()).get();
        int emitted = 0;
        for (const auto &spy : spies)
            emitted += spy->count();
        // One signal in total and one from the theme means the others stayed silent, although the
        // tray flag, the count and the font size went back to their defaults too. Whatever shows
        // those has to read them again after reset().
        QCOMPARE(emitted, 1);
        QCOMPARE(theme->count(), 1);
        QCOMPARE(theme->at(0).at(0).toString(), ApplicationSettings::defaultTheme());
        // The keys are removed, not overwritten with defaults, so the store is as empty as a fresh
        // one.
        QVERIFY(QSettings().allKeys().isEmpty());
        QCOMPARE(settings.stayInTray(), true);
        QCOMPARE(settings.notificationCount(), 3);
        QCOMPARE(settings.fontSize(), 16);
    }

    // Another run of the program reads what this one wrote: the store's file holds it.
    void preferencesOutliveTheObject()
    {
        {
            // The inner block destroys the object before the file is read, as the end of a run
            // would.
            ApplicationSettings settings;
            settings.setShowNotifications(false);
            settings.setAutoDownloadFilesMb(42);
        }
        // Read as plain bytes, because another QSettings in the same process could answer from
        // shared memory without the file having been written.
        QFile file(QSettings().fileName());
        // Makes sure that this is the test's own file and not the real preferences of whoever runs
        // the tests.
        QVERIFY(file.fileName().startsWith(store_->path()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("showNotifications=false"));
        QVERIFY(written.contains("autoDownloadFilesMb=42"));
    }
};

ZORBEL_TEST(TstApplicationSettings)
#include "tst_application_settings.moc"
