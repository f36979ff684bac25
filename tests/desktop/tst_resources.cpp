#include "test_registry.h"

#include <QFile>
#include <QTest>
#include <QTranslator>

// The program's compiled resources are there once Client::initResources has run (the tests' main
// calls it as the program's does), and the translations without any call.
class TstResources : public QObject
{
    Q_OBJECT

private slots:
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
};

ZORBEL_TEST(TstResources)
#include "tst_resources.moc"
