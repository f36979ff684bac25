/*
 * Checks the theme catalogue's token lookups, font sizes, display names and the signals of a theme
 * switch. A data method fills named rows, and Qt Test runs the method of the same name once for
 * each of them. The tests build their own Design, while the static Design::designPath is shared,
 * so the test that points it at a broken file has to put it back. Expected log lines are announced
 * before the call that writes them, since ignoreMessage covers just what comes later.
 */
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

// The theme catalogue over the program's design.json: the tokens, the display names and the order
// of the signals of a theme switch, which the icon managers rely on.
class TstDesign : public QObject
{
    Q_OBJECT

private slots:
    void tokensOfBothThemes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("color");
        QTest::newRow("light 3") << "light"
                                 << "3"
                                 << "#9598b0";
        QTest::newRow("dark 3") << "dark"
                                << "3"
                                << "#a6b4c6";
        QTest::newRow("dark 4, the background") << "dark"
                                                << "4"
                                                << "#181d24";
        QTest::newRow("light 25, the last number") << "light"
                                                   << "25"
                                                   << "#3a6d94";
        QTest::newRow("dark shadow") << "dark"
                                     << "shadow"
                                     << "#000000";
        QTest::newRow("light other-8") << "light"
                                       << "other-8"
                                       << "#bed0d8";
        // One past the last number: the lookup gives an empty string, not a neighbouring or
        // default colour.
        QTest::newRow("no colour 26") << "light"
                                      << "26"
                                      << "";
        // A theme outside availableThemes() gives the same empty string as an unknown key, so a
        // caller can't tell the two apart by the result.
        QTest::newRow("no theme") << "sepia"
                                  << "1"
                                  << "";
    }

    void tokensOfBothThemes()
    {
        QFETCH(QString, theme);
        QFETCH(QString, key);
        QFETCH(QString, color);
        Design design;
        QCOMPARE(design.colorOf(theme, key), color);
    }

    void fontSizesAndThemes()
    {
        Design design;
        // Font sizes are nested by weight and then by size, and the leaves are strings: a leaf
        // stored as a JSON number would make toString() return an empty string here.
        QCOMPARE(design.fontSize().toObject().value("bold"_s).toObject().value("extra-large"_s).toString(), "24"_s);
        QCOMPARE(design.fontSize().toObject().value("normal"_s).toObject().value("extra-small"_s).toString(), "12"_s);
        QCOMPARE(Design::availableThemes(), QStringList({"light"_s, "dark"_s}));
        // The catalogue starts on light before setTheme is called. The test of the switch relies
        // on that: from a start on dark, its first setTheme would be a repeat and signal nothing.
        QCOMPARE(design.theme(), "light"_s);
        QCOMPARE(design.themeName(), "Light"_s);
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << "light"
                               << "Light";
        QTest::newRow("dark") << "dark"
                              << "Dark";
        QTest::newRow("unknown") << "sepia"
                                 << "Invalid";
        // The lookup takes the internal name and minds the case: "dark" gives "Dark", while "Dark"
        // is itself unknown.
        QTest::newRow("not its display name") << "Dark"
                                              << "Invalid";
    }

    void displayNames()
    {
        QFETCH(QString, theme);
        QFETCH(QString, name);
        Design design;
        // Announced just for the rows that expect "Invalid", because Qt Test also fails a test
        // when an announced message does not arrive.
        if (name == QLatin1String("Invalid"))
            QTest::ignoreMessage(
                QtCriticalMsg,
                qPrintable(QStringLiteral("themeDisplayNameByName Invalid theme name: \"%1\"").arg(theme)));
        QCOMPARE(design.themeDisplayNameByName(theme), name);
    }

    // The icon managers rebuild their colours on preloadTheme, before anything that follows
    // themeChanged asks for an icon; a repeated theme changes nothing.
    void switchingTheThemeSignalsOnceInOrder()
    {
        Design design;
        // Both slots write into one list, which keeps the order between two different signals; a
        // spy for each signal would give counts but not that order.
        QStringList order;
        connect(&design, &Design::preloadTheme, this,
                [&order](const QString &theme) { order << "preload "_s + theme; });
        // themeName() is read inside the slot, so the entry holds what a receiver sees while
        // themeChanged is still being delivered.
        connect(&design, &Design::themeChanged, this, [&order, &design](const QString &theme) {
            order << "changed "_s + theme + " as "_s + design.themeName();
        });
        QSignalSpy names(&design, &Design::themeNameChanged);

        design.setTheme("dark"_s);
        // The repeat must add nothing: if it signalled again, the list would hold four entries
        // instead of two and the name spy would count 2.
        design.setTheme("dark"_s);
        // The catalogue's own slot runs first, so the name is already the new one.
        QCOMPARE(order, QStringList({"preload dark"_s, "changed dark as Dark"_s}));
        QCOMPARE(names.count(), 1);
        QCOMPARE(design.themeName(), "Dark"_s);
        QCOMPARE(design.theme(), "dark"_s);
    }

    void aBrokenDesignFileReadsAsNoTokens_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("does not parse") << QByteArray("{\"color\": {\"light\": ") << "Design does not parse:";
        // Empty content is the mark for a missing file; the test turns it into a path where
        // nothing exists.
        QTest::newRow("missing") << QByteArray() << "Design not found!";
    }

    void aBrokenDesignFileReadsAsNoTokens()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(content);
        // Closing writes the buffered content out, so that Design can read it by name. The file
        // stays on disk until the object goes out of scope.
        file.close();
        const QString saved = Design::designPath;
        Design::designPath = content.isEmpty() ? file.fileName() + ".gone"_s : file.fileName();
        // The pattern is tied to the start of the line and the text is escaped, so details that
        // follow, such as the parser's own error, don't matter.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^"_s + QRegularExpression::escape(message)));
        Design design;
        // The file is read while Design is constructed, so the path can go back at once. It has to
        // happen before the checks: a failing QVERIFY or QCOMPARE leaves the function, and later
        // tests would then read the broken path.
        Design::designPath = saved;
        QVERIFY(design.color().toObject().isEmpty());
        QCOMPARE(design.colorOf("light"_s, "1"_s), QString());
        // The theme itself still works.
        design.setTheme("dark"_s);
        QCOMPARE(design.themeName(), "Dark"_s);
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the moc output has to be included after it;
// without that include its meta-object code would be missing when linking.
ZORBEL_TEST(TstDesign)
#include "tst_design.moc"
