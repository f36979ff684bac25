/*
 * Checks the IoUtils functions on plain names with two data tables, and its file and resource
 * functions with two plain tests. Qt Test calls a slot once for each row that the slot of the same
 * name ending in _data has added. The file test works on a real file in a temporary directory and
 * hands over URLs as text, which is the form these functions expect.
 */
#include "test_registry.h"
#include "utils/io_utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// File operations on file URLs and the file-name operations.
class TstIoUtils : public QObject
{
    Q_OBJECT

private slots:
    void escapeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "report.pdf"
                               << "report.pdf";
        QTest::newRow("several dots") << "a...b.tar.gz"
                                      << "a...b.tar.gz";
        // Each separator becomes one underscore and the dots stay: the three slashes here give
        // ".._.._etc_passwd".
        QTest::newRow("up and out") << "../../etc/passwd"
                                    << ".._.._etc_passwd";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        QTest::newRow("backslash") << "..\\win.ini"
                                   << ".._win.ini";
        // An empty name, "." and ".." cannot name a file inside a directory, so the whole name is
        // replaced.
        QTest::newRow("empty") << ""
                               << "_";
        QTest::newRow("dot") << "."
                             << "_";
        QTest::newRow("dot dot") << ".."
                                 << "_";
        QTest::newRow("three dots stay a name") << "..."
                                                << "...";
        // The length is given because fromUtf8 would otherwise stop at the NUL and leave just "a"
        // to test.
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << "a_b";
        QTest::newRow("control characters") << "a\tb\nc\x7f"
                                            << "a_b_c_";
        // U+0085 lies above ASCII, so a check for codes below 0x20 would miss it.
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << "a_b";
        // The emoji takes two UTF-16 units in a QString, and both must come through unchanged.
        QTest::newRow("other scripts") << QStringLiteral("\u540d\u524d \U0001F600.txt")
                                       << QStringLiteral("\u540d\u524d \U0001F600.txt");
    }

    void escapeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(IoUtils::escapeFileName(name), expected);
    }

    void fileExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("several dots") << "a.b.c"
                                      << "c";
        QTest::newRow("none") << "abc"
                              << "";
        QTest::newRow("ends with a dot") << "name."
                                         << "";
        // The leading dot counts like any other, so the rest of the name is the extension.
        QTest::newRow("hidden") << ".profile"
                                << "profile";
        QTest::newRow("case kept") << "A.PNG"
                                   << "PNG";
    }

    void fileExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(IoUtils::getFileExtension(name), expected);
    }

    void fileOperations()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("12345"), 5);
        // QFile buffers what is written; closing it puts the five bytes on disk before the size is
        // read.
        file.close();
        const QString url = QUrl::fromLocalFile(path).toString();
        const QString copyUrl = QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.txt"))).toString();

        QVERIFY(IoUtils::isFile(url));
        QVERIFY(IoUtils::isFileReadable(url));
        QVERIFY(!IoUtils::isFile(QUrl::fromLocalFile(dir.path()).toString()));
        QCOMPARE(IoUtils::getFileName(url), QStringLiteral("a.txt"));
        QCOMPARE(IoUtils::getFileSize(url).value(), 5);
        QVERIFY(IoUtils::copyFile(url, copyUrl));
        QCOMPARE(IoUtils::getFileSize(copyUrl).value(), 5);
        QVERIFY(IoUtils::deleteFile(copyUrl));
        QVERIFY(!IoUtils::isFile(copyUrl));
        // A second deletion finds nothing and must report failure.
        QVERIFY(!IoUtils::deleteFile(copyUrl));

        // A path without the file scheme names no local file, even when the file is there.
        QVERIFY(!IoUtils::isFile(path));
        QCOMPARE(IoUtils::getFileName(path), QString());
        QCOMPARE(IoUtils::getFileSize(path).value(), 0);
        QVERIFY(!IoUtils::deleteFile(path));
        // A refused deletion must also leave the file in place.
        QVERIFY(QFile::exists(path));
    }

    void resources()
    {
        QVERIFY(IoUtils::isResourceExist(QStringLiteral("qrc:/qml/application.qml")));
        QVERIFY(IoUtils::isResourceExist(QStringLiteral(":/qml/application.qml")));
        QVERIFY(!IoUtils::isResourceExist(QStringLiteral("qrc:/qml/no-such.qml")));
        // The scheme is matched by case, although the same resource is found by "qrc:".
        QVERIFY(!IoUtils::isResourceExist(QStringLiteral("QRC:/qml/application.qml")));
    }
};

ZORBEL_TEST(TstIoUtils)
#include "tst_io_utils.moc"
