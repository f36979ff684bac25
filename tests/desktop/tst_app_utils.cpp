/*
 * Checks the static helpers of AppUtils, mostly as tables of input and expected answer run by Qt
 * Test once per row. Much of it concerns how a file name is judged by its suffix: where the suffix
 * starts, whether case matters, and which list it is looked up in, as the helpers differ in this.
 * The URL query tests chain their calls, each working on the URL the one before returned. The last
 * test changes environment variables of the whole process and has to put them back before the next
 * test runs.
 */
#include "identity/app_info.h"
#include "test_registry.h"
#include "utils/app_utils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

// What QML asks about files, colours, URL queries and images.
class TstAppUtils : public QObject
{
    Q_OBJECT

private slots:
    // The suffix is what follows the last dot, in lower case, and "xxx" stands in when there is
    // none. maxCount is the greatest length of the answer, not of the suffix accepted.
    void contentFileType_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << "report.PDF" << 4 << "pdf";
        QTest::newRow("several dots") << "archive.tar.gz" << 4 << "gz";
        QTest::newRow("no suffix") << "noext" << 4 << "xxx";
        QTest::newRow("ends with a dot") << "name." << 4 << "xxx";
        QTest::newRow("empty") << "" << 4 << "xxx";
        // Seven letters do not fit into 4, so the answer is the first letter, two dots and the
        // last letter: "t" + ".." + "t", exactly 4 characters.
        QTest::newRow("long suffix") << "x.torrent" << 4 << "t..t";
        QTest::newRow("long suffix, upper case") << "x.TorrenT" << 4 << "t..t";
        // With room for one character there is no place for dots, and the first letter comes back
        // in the case it was written in.
        QTest::newRow("maxCount 1 keeps case") << "x.Torrent" << 1 << "T";
        QTest::newRow("exactly maxCount") << "a.JPEG" << 4 << "jpeg";
        // The leading dot counts as the start of a suffix, so the whole rest of the name is one;
        // its 6 letters just fit.
        QTest::newRow("hidden file") << ".bashrc" << 6 << "bashrc";
    }

    void contentFileType()
    {
        QFETCH(QString, fileName);
        QFETCH(int, maxCount);
        QFETCH(QString, expected);
        QCOMPARE(AppUtils::getContentFileType(fileName, maxCount), expected);
    }

    // Takes a bare extension in any case. A leading dot is not stripped, so ".pdf" is Unknown and
    // the caller has to cut the dot off first.
    void fileKind_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<uint>("kind");
        QTest::newRow("txt") << "txt" << uint(AppUtils::Text);
        QTest::newRow("JSON") << "JSON" << uint(AppUtils::Text);
        QTest::newRow("Mp4") << "Mp4" << uint(AppUtils::Video);
        QTest::newRow("OGG is audio") << "OGG" << uint(AppUtils::Audio);
        QTest::newRow("JPG") << "JPG" << uint(AppUtils::Image);
        // These kinds come from a list separate from the one behind isSupportedImage(): "jpeg" is
        // Unknown here, while photo.JPEG is a supported image below.
        QTest::newRow("jpeg is not listed") << "jpeg" << uint(AppUtils::Unknown);
        QTest::newRow("tiff is not listed") << "tiff" << uint(AppUtils::Unknown);
        QTest::newRow("DocX") << "DocX" << uint(AppUtils::Document);
        QTest::newRow("with a dot") << ".pdf" << uint(AppUtils::Unknown);
        QTest::newRow("empty") << "" << uint(AppUtils::Unknown);
    }

    void fileKind()
    {
        QFETCH(QString, extension);
        QFETCH(uint, kind);
        QCOMPARE(AppUtils::getFileThumnainColorIndex(extension), kind);
    }

    // Only the last suffix counts and its case does not. Dots in a folder name do no harm, and a
    // name without a dot has no suffix even if it reads "png".
    void supportedImage_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("supported");
        QTest::newRow("JPEG") << "photo.JPEG" << true;
        QTest::newRow("PnG in a path with dots") << "/home/a.b/photo.PnG" << true;
        QTest::newRow("webp") << "x.webp" << true;
        QTest::newRow("tif") << "photo.tif" << false;
        QTest::newRow("png then zip") << "photo.png.zip" << false;
        QTest::newRow("no suffix") << "png" << false;
        QTest::newRow("empty") << "" << false;
    }

    void supportedImage()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, supported);
        QCOMPARE(AppUtils::isSupportedImage(fileName), supported);
    }

    void imageFormats()
    {
        QCOMPARE(AppUtils::imagesFileFilter(),
                 QStringList({QStringLiteral("Image files (*.bmp *.gif *.jpeg *.jpg *.png *.wbmp *.webp)")}));
        // The same seven formats as the seven patterns of the filter above; a format added to the
        // list changes both checks.
        QCOMPARE(AppUtils::supportedImageFormats().size(), 7);
        // Both spellings of JPEG give "jpg" with quality 50. The other formats tried here, the
        // empty one included, become "png", where -1 leaves the quality to Qt's default.
        const auto jpeg = AppUtils::getThumbnailFormatForFileFormat("JPEG");
        QCOMPARE(jpeg.format, QByteArray("jpg"));
        QCOMPARE(jpeg.quality, 50);
        const auto jpg = AppUtils::getThumbnailFormatForFileFormat("jpg");
        QCOMPARE(jpg.format, QByteArray("jpg"));
        const auto gif = AppUtils::getThumbnailFormatForFileFormat("gif");
        QCOMPARE(gif.format, QByteArray("png"));
        QCOMPARE(gif.quality, -1);
        QCOMPARE(AppUtils::getThumbnailFormatForFileFormat({}).format, QByteArray("png"));
    }

    // The rows fit one rule: 0 for an empty text or a range below 2, otherwise 1 plus the sum of
    // the UTF-8 bytes modulo range - 1. For "abc" and 8 the sum is 97 + 98 + 99 = 294, 294 mod 7
    // is 0, and the index is 1. The index 0 is thus never the answer for a text when the range is
    // 2 or more.
    void randomIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("range");
        QTest::addColumn<uint>("expected");
        QTest::newRow("abc") << "abc" << 8u << 1u;
        QTest::newRow("empty") << "" << 8u << 0u;
        QTest::newRow("range 1") << "abc" << 1u << 0u;
        QTest::newRow("range 0") << "abc" << 0u << 0u;
        QTest::newRow("range 2") << "whatever" << 2u << 1u;
        // C3 A9 as signed bytes sum to -148, reduced as 2^64 - 148.
        QTest::newRow("bytes above 0x7f") << QStringLiteral("\u00e9") << 8u << 2u;
    }

    void randomIndex()
    {
        QFETCH(QString, text);
        QFETCH(uint, range);
        QFETCH(uint, expected);
        QCOMPARE(AppUtils::getRandomIndex(text, range), expected);
        // Asked a second time because the index must depend on the text and range alone; the same
        // text has to get the same index on each call.
        QCOMPARE(AppUtils::getRandomIndex(text, range), expected);
    }

    // Adding with an empty URL, name or value gives back the URL unchanged, so callers can pass an
    // absent value without testing for it first.
    void queryItems()
    {
        const QUrl url(QStringLiteral("https://example.org/p?a=1"));
        QCOMPARE(AppUtils::addUrlQueryItem(url, QStringLiteral("width"), QString()), url);
        QCOMPARE(AppUtils::addUrlQueryItem(url, QString(), QStringLiteral("5")), url);
        QCOMPARE(AppUtils::addUrlQueryItem(QUrl(), QStringLiteral("width"), QStringLiteral("5")), QUrl());

        // Adding appends and does not replace, so the name occurs twice, with 5 before 6. Reading
        // gives the first of them.
        const QUrl twice
            = AppUtils::addUrlQueryItem(AppUtils::addUrlQueryItem(url, QStringLiteral("width"), QStringLiteral("5")),
                                        QStringLiteral("width"), QStringLiteral("6"));
        QCOMPARE(QUrlQuery(twice).allQueryItemValues(QStringLiteral("width")),
                 QStringList({QStringLiteral("5"), QStringLiteral("6")}));
        QCOMPARE(AppUtils::getUrlQueryItem(twice, QStringLiteral("width")), QStringLiteral("5"));

        // Removes just the first of the two, so 6 is what remains, and the unrelated item a=1 is
        // untouched.
        const QUrl removed = AppUtils::removeUrlQueryItem(twice, QStringLiteral("width"));
        QCOMPARE(QUrlQuery(removed).allQueryItemValues(QStringLiteral("width")), QStringList({QStringLiteral("6")}));
        QCOMPARE(AppUtils::getUrlQueryItem(removed, QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(AppUtils::removeUrlQueryItem(url, QStringLiteral("absent")), url);

        QCOMPARE(AppUtils::getUrlQueryItem(QUrl(), QStringLiteral("a")), QString());
        QCOMPARE(AppUtils::getUrlQueryItem(url, QString()), QString());
        QCOMPARE(AppUtils::getUrlQueryItem(url, QStringLiteral("absent")), QString());
    }

    // Each value holds characters that could be misread in a query: & and # would end it, a plus
    // may be taken for a blank, "%25" must not be decoded to "%", and "%zz" is no valid escape.
    // The emoji lies outside the 16-bit range and takes two QChars.
    void queryItemsWithOddEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("delimiters") << "a&b=c#d";
        QTest::newRow("blank and plus") << "a b+c";
        QTest::newRow("percent") << "100%25 %zz";
        QTest::newRow("non-ASCII") << QStringLiteral("\u0436\U0001F600");
    }

    // A value goes in and comes out as it was, whatever it holds.
    void queryItemsWithOddEncoding()
    {
        QFETCH(QString, value);
        const QUrl url = AppUtils::addUrlQueryItem(QUrl(QStringLiteral("app://chat/5")), QStringLiteral("k"), value);
        QCOMPARE(AppUtils::getUrlQueryItem(url, QStringLiteral("k")), value);
        QCOMPARE(AppUtils::getUrlQueryItem(AppUtils::removeUrlQueryItem(url, QStringLiteral("k")), QStringLiteral("k")),
                 QString());
    }

    void domain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no scheme") << "www.Example.com/path"
                                   << "example.com";
        QTest::newRow("upper-case prefix") << "https://WWW.EXAMPLE.ORG/x"
                                           << "example.org";
        QTest::newRow("inner www") << "https://sub.www.example.org"
                                   << "sub.www.example.org";
        QTest::newRow("empty") << ""
                               << "";
    }

    void domain()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AppUtils::getDomain(text), expected);
    }

    void fileFilter()
    {
        QCOMPARE(AppUtils::getFileFilter(QStringLiteral("notes.TXT")), QStringLiteral("Plain text file (*.txt)"));
        // Checks only that the pattern is present, not the description around it. For a suffix of
        // no known kind the filter is an empty string, as the next check shows.
        QVERIFY(AppUtils::getFileFilter(QStringLiteral("photo.png")).contains(QStringLiteral("*.png")));
        QCOMPARE(AppUtils::getFileFilter(QStringLiteral("no-such-kind.zqx9")), QString());
        QCOMPARE(AppUtils().allFilesFilter(), QStringLiteral("All Files (*)"));
    }

    // 0 means "no id": text that is no number and a number too large for 64 bits both give the
    // same value as invalidId().
    void idsAndContainer()
    {
        QCOMPARE(AppUtils::toInt64(QStringLiteral("42")).value(), 42);
        QCOMPARE(AppUtils::toInt64(QStringLiteral("abc")).value(), 0);
        QCOMPARE(AppUtils::toInt64(QStringLiteral("99999999999999999999")).value(), 0);
        QCOMPARE(AppUtils::invalidId().value(), 0);
        QCOMPARE(AppUtils::getContainerChatDirectory(5), QUrl(QStringLiteral("container:/.chats/5")));
        QCOMPARE(AppUtils::getContainerChatDirectory(5).path(), QStringLiteral("/.chats/5"));
        QCOMPARE(AppUtils::getImageProviderName(), QStringLiteral("ImageViewerProvider"));
        // Only the ending is fixed, since the system's temporary folder differs between machines.
        QVERIFY(AppUtils::getTempDirectoryLocation().endsWith(QCoreApplication::applicationName()));
    }

    // The player's list is compared as written; the library's own names (which ignore case) add
    // only containers the player opens.
    void supportedMultimedia_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("supported");
        QTest::newRow("mp4") << QStringLiteral("clip.mp4") << true;
        QTest::newRow("mts from the list") << QStringLiteral("camera.mts") << true;
        // Differs from the row above in case alone. "MTS" misses the list and no library name
        // catches it, whereas "MP4" in the next row also misses the list but is found by name.
        QTest::newRow("MTS, no demuxer of that name") << QStringLiteral("camera.MTS") << false;
        QTest::newRow("MP4 by the library's name") << QStringLiteral("clip.MP4") << true;
        QTest::newRow("m4a by the library's name") << QStringLiteral("voice.m4a") << true;
        QTest::newRow("last part decides") << QStringLiteral("backup.tar.mp4") << true;
        QTest::newRow("mp4 inside the name") << QStringLiteral("clip.mp4.txt") << false;
        QTest::newRow("a data demuxer's name") << QStringLiteral("x.bin") << false;
        QTest::newRow("a text demuxer's name") << QStringLiteral("x.tty") << false;
        QTest::newRow("a playlist") << QStringLiteral("list.m3u8") << false;
        QTest::newRow("no dot") << QStringLiteral("mp4") << false;
        QTest::newRow("trailing dot") << QStringLiteral("clip.") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void supportedMultimedia()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, supported);
        QCOMPARE(AppUtils::isSupportedMultimedia(fileName), supported);
    }

    void exportKeysFileName()
    {
        // The application name is escaped because it is put into a pattern, where a dot or plus
        // would have a meaning of its own. The digits are checked by form only, as their values
        // depend on the clock.
        const QRegularExpression form(QStringLiteral("^%1_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d\\.backup$")
                                          .arg(QRegularExpression::escape(AppInfo::targetName().toLower())));
        const QString name = AppUtils::composeExportKeysFileName();
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
    }

    // A fresh account's home often has no Pictures or Downloads folder: the dialog then starts at
    // home, not in whatever folder the program was started from.
    void dialogFolder_data()
    {
        // "made" is what is created in the empty home first: a folder, a plain file when it ends
        // in "=file", or nothing. An empty "expected" stands for the home itself.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pictures there") << "pictures"
                                        << "Pictures"
                                        << "Pictures";
        QTest::newRow("pictures missing") << "pictures"
                                          << ""
                                          << "";
        QTest::newRow("downloads there") << "downloads"
                                         << "Downloads"
                                         << "Downloads";
        // Pictures exists here although Downloads is asked for, so falling back to some other
        // existing folder would show up as a failure.
        QTest::newRow("downloads missing") << "downloads"
                                           << "Pictures"
                                           << "";
        QTest::newRow("documents there") << "documents"
                                         << "Documents"
                                         << "Documents";
        QTest::newRow("a file where the folder would be") << "documents"
                                                          << "Documents=file"
                                                          << "";
        QTest::newRow("home") << "home"
                              << ""
                              << "";
        // The folder Music does exist, yet the answer is the home: a name the function does not
        // know is not looked up on disk.
        QTest::newRow("an unknown name") << "music"
                                         << "Music"
                                         << "";
    }
    void dialogFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, made);
        QFETCH(QString, expected);
        // Declared before the scope guard and so destroyed after it: the environment is restored
        // before the folder it pointed to is deleted.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray homeBefore = qgetenv("HOME");
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // On Linux, Qt reads the locations of the user's folders from user-dirs.dirs in this
        // directory. Left set, it could lead to the real Pictures folder; unset, Qt looks in
        // .config under the temporary home, where there is no such file.
        qunsetenv("XDG_CONFIG_HOME");
        // A guard rather than code at the end, because a failing QVERIFY or QCOMPARE returns from
        // the function at once and the later tests would run with a home that is gone.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", homeBefore);
            // A null array means the variable was not set at all, which is not the same as set to
            // an empty value, so it is removed again instead of being set to nothing.
            if (configBefore.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", configBefore);
        });
        if (made.endsWith(QLatin1String("=file"))) {
            // Cuts off the five characters of "=file", so "Documents=file" creates a plain file
            // named Documents.
            QFile file(home.filePath(made.chopped(5)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (!made.isEmpty()) {
            QVERIFY(QDir(home.path()).mkdir(made));
        }
        const QString folder = expected.isEmpty() ? home.path() : home.filePath(expected);
        QCOMPARE(AppUtils::dialogFolder(name), QUrl::fromLocalFile(folder));
    }
};

ZORBEL_TEST(TstAppUtils)
#include "tst_app_utils.moc"
