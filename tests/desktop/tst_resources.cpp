#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QUrl>

// The program's compiled resources are there once Client::initResources has run (the tests' main
// calls it as the program's does), and the translations without any call.
class TstResources : public QObject
{
    Q_OBJECT

private slots:
    // The engine reads where its disk cache is once, at its first compile in the process.
    void initTestCase()
    {
        QVERIFY(cache_.isValid());
        qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(cache_.path()));
    }

    // The window's QML and what it pulls in from the three QML sets (the style's controls, the
    // theme module) come compiled with the program: loading them compiles nothing, so the engine
    // writes nothing to its disk cache, where a file that is not compiled ahead leaves its unit.
    void theQmlIsCompiledAhead()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml/imports"));
        QQmlComponent window(&engine, QUrl(QStringLiteral("qrc:/qml/application.qml")));
        QTRY_VERIFY2(!window.isLoading(), "the window's QML loads");
        QVERIFY2(window.isReady(), qPrintable(window.errorString()));
        QCOMPARE(QDir(cache_.path()).entryList(QDir::Files), QStringList());

        QTemporaryDir sources;
        QFile plain(sources.filePath(QStringLiteral("Plain.qml")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("import QtQuick 2.12\nItem {}\n");
        plain.close();
        QQmlComponent compiledHere(&engine, QUrl::fromLocalFile(plain.fileName()));
        QTRY_VERIFY(!compiledHere.isLoading());
        QVERIFY2(compiledHere.isReady(), qPrintable(compiledHere.errorString()));
        QCOMPARE(QDir(cache_.path()).entryList(QDir::Files).size(), 1);
    }

    void everySetIsRegistered_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("client_desktop_controls") << ":/qml/imports/com/desktop/controls/qmldir";
        QTest::newRow("client_desktop") << ":/qml/application.qml";
        QTest::newRow("client_desktop: an area") << ":/qml/Splash/SplashView.qml";
        QTest::newRow("client_desktop: common") << ":/qml/imports/com/desktop/common/qmldir";
        QTest::newRow("theme") << ":/qml/imports/com/desktop/target/qmldir";
        QTest::newRow("fonts: text") << ":/qml/imports/com/desktop/target/fonts/Lato-Regular.ttf";
        QTest::newRow("fonts: text, medium italic") << ":/qml/imports/com/desktop/target/fonts/Lato-MediumItalic.ttf";
        QTest::newRow("fonts: avatars") << ":/qml/imports/com/desktop/target/fonts/Comfortaa-Bold.ttf";
        QTest::newRow("theme: the design tokens") << ":/qml/imports/com/desktop/target/design.json";
        QTest::newRow("theme: the icons' colour keys") << ":/qml/imports/com/desktop/target/images/keys.json";
        QTest::newRow("design") << ":/design/palette.json";
        QTest::newRow("images") << ":/images/app_icon.svg";
        QTest::newRow("sounds") << ":/sounds/notification.wav";
        // The call window's looping tones, which the theme names.
        QTest::newRow("sounds: ringing") << ":/sounds/ringing.wav";
        QTest::newRow("sounds: dialing") << ":/sounds/dialing.wav";
        QTest::newRow("sounds: ending") << ":/sounds/ending.wav";
        QTest::newRow("sounds: reconnecting") << ":/sounds/reconnecting.wav";
        QTest::newRow("sounds: busy") << ":/sounds/busy.wav";
        QTest::newRow("common_images") << ":/common_images/avatar_placeholder.svg";
        QTest::newRow("common_icons") << ":/common_icons/close.svg";
        QTest::newRow("custom_texts") << ":/custom_texts/texts.json";
    }

    void everySetIsRegistered()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QVERIFY(file.size() > 0);
    }

    void translationsLoad_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en_US";
        QTest::newRow("Russian") << "ru_RU";
    }

    void everyTranslationBaseIsThere_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *base : {"client-desktop", "_base", "zorbel"}) {
            for (const char *locale : {"en_US", "ru_RU"}) {
                const QString file = QStringLiteral("%1_%2.qm").arg(QLatin1String(base), QLatin1String(locale));
                QTest::newRow(qPrintable(file)) << file;
            }
        }
    }

    void everyTranslationBaseIsThere()
    {
        QFETCH(QString, file);
        QVERIFY(QFile::exists(QStringLiteral(":/i18n/") + file));
    }

    void translationsLoad()
    {
        QFETCH(QString, locale);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/client-desktop_") + locale));
    }

private:
    QTemporaryDir cache_;
};

ZORBEL_TEST(TstResources)
#include "tst_resources.moc"
