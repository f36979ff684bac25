/*
 * Feeds a share helper with URLs, image bytes and clipboard contents and checks its overall
 * status, its verdict for each file and the signal that accept sends. Most tests give the helper
 * an empty service getter and set the limits by hand before the input, since the input is judged
 * against them. The last two use a chat service over a fake core to see when the limits are
 * fetched. Files supplies real files on disk, and the copy functions fill the system clipboard,
 * which the tests share, so a clipboard test sets its own content first.
 */
#include "fake_core_kit.h"
#include "qmlhost/share_helper.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QJSValue>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace share_helper_test {

// The image is encoded into memory, without a file. The byte array is declared before the buffer
// because the buffer writes into it, and the fill is needed because a new QImage holds undefined
// pixels.
QByteArray pngBytes(int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The clipboard takes ownership of the object, so it must come from new and must not be deleted by
// the caller.
void copyToClipboard(QMimeData *mime)
{
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void copyText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    copyToClipboard(mime);
}

// This puts a picture on the clipboard, not PNG bytes, so a helper that holds bytes after a paste
// must have encoded them itself.
void copyImage(const QImage &image)
{
    auto *mime = new QMimeData;
    mime->setImageData(image);
    copyToClipboard(mime);
}

// A folder of the files the verdicts are about: "empty", "ten" and "eleven" (bytes), "folder",
// "fifo", and "dangling", a link to nothing.
class Files
{
public:
    Files()
    {
        write("empty"_s, 0);
        write("ten"_s, 10);
        write("eleven"_s, 11);
        QDir(dir_.path()).mkdir("folder"_s);
        ::mkfifo(QFile::encodeName(path("fifo"_s)).constData(), 0600);
        // The target is never created, so the link exists while what it points to does not.
        QFile::link(path("nowhere"_s), path("dangling"_s));
    }

    QString path(const QString &name) const { return dir_.filePath(name); }
    // A name of the folder, or a URL as it stands.
    QUrl url(const QString &name) const
    {
        // A colon marks a full URL, so the names of files in the folder must not contain one.
        return name.contains(QLatin1Char(':')) ? QUrl(name) : QUrl::fromLocalFile(path(name));
    }
    QList<QUrl> urls(const QStringList &names) const
    {
        QList<QUrl> list;
        for (const QString &name : names)
            list.append(url(name));
        return list;
    }

private:
    // The file is flushed and closed when the QFile goes out of scope, so its size is right as
    // soon as this returns. Size 0 still creates the file.
    void write(const QString &name, int size)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
    }

    // The folder and its contents are deleted with this object, so a Files must live as long as
    // the helper under test needs its paths.
    QTemporaryDir dir_;
};

} // namespace share_helper_test

using namespace share_helper_test;

// What the share helper makes of dropped files, image bytes and the clipboard, against the limits
// the chat service gives.
class TstShareHelper : public QObject
{
    Q_OBJECT

private slots:
    void filesAreJudgedAgainstTheLimits_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<ShareHelper::Status>("status");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QList<int>>("verdicts"); // in the order of the names
        // The verdict column is a list of int, as the helper's map hands its values over as
        // variants that are read with toInt.
        const int ok = ShareHelper::Acceptable;
        // A size limit of 0 is a real limit of zero bytes: an empty file fits, one of 10 bytes
        // does not. A count limit of 0, in contrast, does not stop this one file.
        QTest::newRow("no limits yet: an empty file passes")
            << QStringList {"empty"_s} << qint64(0) << 0 << ShareHelper::Acceptable << QStringList {"empty"_s}
            << QList<int> {ok};
        QTest::newRow("no limits yet: any other is too big")
            << QStringList {"ten"_s} << qint64(0) << 0 << ShareHelper::SizeTooBig << QStringList()
            << QList<int> {ShareHelper::SizeTooBig};
        QTest::newRow("exactly the largest") << QStringList {"ten"_s} << qint64(10) << 0 << ShareHelper::Acceptable
                                             << QStringList {"ten"_s} << QList<int> {ok};
        QTest::newRow("one byte more") << QStringList {"eleven"_s} << qint64(10) << 0 << ShareHelper::SizeTooBig
                                       << QStringList() << QList<int> {ShareHelper::SizeTooBig};
        // Three files against a count of two spoil only the overall status. Each file fits the 100
        // bytes, so all three keep a good verdict and stay in the accepted list.
        QTest::newRow("three files over a count of two")
            << QStringList {"empty"_s, "ten"_s, "eleven"_s} << qint64(100) << 2 << ShareHelper::TooManyFiles
            << QStringList {"empty"_s, "ten"_s, "eleven"_s} << QList<int> {ok, ok, ok};
        // One good file is enough for an acceptable status; the folder is told apart only by its
        // own verdict and by its absence from the accepted list.
        QTest::newRow("a file and a folder")
            << QStringList {"ten"_s, "folder"_s} << qint64(1 << 20) << 0 << ShareHelper::Acceptable
            << QStringList {"ten"_s} << QList<int> {ok, ShareHelper::Directory};
        QTest::newRow("only a folder") << QStringList {"folder"_s} << qint64(1 << 20) << 0 << ShareHelper::Directory
                                       << QStringList() << QList<int> {ShareHelper::Directory};
        // With a limit of 1 byte the folder is reported as too big, while under 1048576 bytes it
        // is reported as a folder. Size is thus judged before kind, and the row relies on the file
        // system giving a folder a size above 1 byte.
        QTest::newRow("a folder over the limit")
            << QStringList {"folder"_s} << qint64(1) << 0 << ShareHelper::SizeTooBig << QStringList()
            << QList<int> {ShareHelper::SizeTooBig};
        QTest::newRow("a web url") << QStringList {"https://example.com/a.png"_s} << qint64(1 << 20) << 0
                                   << ShareHelper::InsufficientRights << QStringList()
                                   << QList<int> {ShareHelper::InsufficientRights};
        QTest::newRow("a dangling link") << QStringList {"dangling"_s} << qint64(1 << 20) << 0
                                         << ShareHelper::InsufficientRights << QStringList()
                                         << QList<int> {ShareHelper::InsufficientRights};
        // Opening a pipe to read blocks until something opens it for writing, so the helper has to
        // reach this verdict without such an open or the test would hang.
        QTest::newRow("a pipe") << QStringList {"fifo"_s} << qint64(1 << 20) << 0 << ShareHelper::InsufficientRights
                                << QStringList() << QList<int> {ShareHelper::InsufficientRights};
        QTest::newRow("a repeated file is accepted twice")
            << QStringList {"ten"_s, "ten"_s} << qint64(10) << 0 << ShareHelper::Acceptable
            << QStringList {"ten"_s, "ten"_s} << QList<int> {ok, ok};
    }

    void filesAreJudgedAgainstTheLimits()
    {
        QFETCH(QStringList, names);
        QFETCH(qint64, maxSize);
        QFETCH(int, maxCount);
        QFETCH(ShareHelper::Status, status);
        QFETCH(QStringList, accepted);
        QFETCH(QList<int>, verdicts);
        const Files files;
        // The empty getter provides no chat service, so the limits are the ones set below.
        ShareHelper helper({});
        helper.setMaxFileSize(maxSize);
        helper.setMaxFilesCount(maxCount);
        helper.setInput(QVariant::fromValue(files.urls(names)));
        QCOMPARE(helper.status(), status);
        QCOMPARE(helper.fileUrls(), files.urls(accepted));
        // The map is keyed by the URL as text, so a repeated file shares one entry and both of its
        // positions read the same verdict.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(helper.fileToStatus().value(files.url(names.at(i)).toString()).toInt(), verdicts.at(i));
    }

    void aFileBesideAFolderIsSentAlone()
    {
        const Files files;
        ShareHelper helper({});
        helper.setMaxFileSize(1 << 20);
        helper.setInput(QVariant::fromValue(files.urls({"ten"_s, "folder"_s})));
        // The spies are attached after the input is set, so they count only what accept sends.
        QSignalSpy all(&helper, &ShareHelper::submitFiles);
        QSignalSpy some(&helper, &ShareHelper::submitSomeFiles);
        QSignalSpy image(&helper, &ShareHelper::submitImageData);
        helper.accept();
        QCOMPARE(all.count(), 0);
        QCOMPARE(image.count(), 0);
        // Because the folder was left out, the partial signal is sent with just the accepted file;
        // submitFiles is for an input accepted whole.
        QCOMPARE(some.count(), 1);
        QCOMPARE(some.first().first().value<QList<QUrl>>(), files.urls({"ten"_s}));
        // This changes the input itself: the folder is gone from it, and only the ten-byte file
        // remains.
        helper.removeFilesWithError();
        QCOMPARE(ShareHelper::toUrlList(helper.input()), files.urls({"ten"_s}));
        QCOMPARE(helper.status(), ShareHelper::Acceptable);
    }

    // The same URLs arrive as a variant list of URLs, a string list, a script array and a variant
    // list of texts. Each form must be turned into the same list of URLs.
    void urlListsAsQmlGivesThem()
    {
        const Files files;
        ShareHelper helper({});
        helper.setMaxFileSize(100);
        helper.setInput(QVariantList {files.url("ten"_s), files.url("empty"_s)});
        QCOMPARE(helper.status(), ShareHelper::Acceptable);
        helper.setInput(QStringList {files.url("ten"_s).toString()});
        QCOMPARE(helper.fileUrls(), files.urls({"ten"_s}));
        QSignalSpy all(&helper, &ShareHelper::submitFiles);
        helper.accept();
        QCOMPARE(all.count(), 1);
        // A list a script built, of texts and of URLs, as the send dialog hands its added files.
        QJSEngine script;
        // A script value belongs to its engine, which must outlive it, so the engine is declared
        // first.
        QJSValue built = script.newArray(2);
        built.setProperty(0, files.url("ten"_s).toString());
        built.setProperty(1, script.toScriptValue(files.url("empty"_s)));
        helper.setInput(QVariant::fromValue(built));
        QCOMPARE(helper.fileUrls(), files.urls({"ten"_s, "empty"_s}));
        helper.setInput(QVariantList {files.url("empty"_s).toString()});
        QCOMPARE(helper.fileUrls(), files.urls({"empty"_s}));
    }

    // Being over the count of 50 does not cut the judging short: the 10000 distinct URLs still get
    // an entry each. They are web addresses, so no files are needed.
    void tenThousandUrlsAreTooMany()
    {
        ShareHelper helper({});
        helper.setMaxFileSize(100);
        helper.setMaxFilesCount(50);
        QList<QUrl> urls;
        for (int i = 0; i < 10000; ++i)
            urls.append(QUrl(QStringLiteral("https://example.com/%1").arg(i)));
        helper.setInput(QVariant::fromValue(urls));
        QCOMPARE(helper.status(), ShareHelper::TooManyFiles);
        QCOMPARE(helper.fileToStatus().size(), 10000);
    }

    void bytesAreJudgedAsAnImage_data()
    {
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<ShareHelper::Status>("status");
        QTest::newRow("png bytes") << QVariant(pngBytes()) << ShareHelper::Acceptable;
        // Sixteen bytes hold the PNG signature and the length and type of the first chunk, but not
        // the width and height. The data starts like a PNG and still cannot be decoded, so a check
        // of the signature alone would accept it.
        QTest::newRow("a truncated png") << QVariant(pngBytes().left(16)) << ShareHelper::InvalidInput;
        QTest::newRow("a text") << QVariant("FALSE INPUT"_s) << ShareHelper::InvalidInput;
        QTest::newRow("a number") << QVariant(42) << ShareHelper::InvalidInput;
        // An invalid variant means that there is no input, which is a different status from input
        // of the wrong kind.
        QTest::newRow("nothing") << QVariant() << ShareHelper::NoInput;
    }

    void bytesAreJudgedAsAnImage()
    {
        QFETCH(QVariant, input);
        QFETCH(ShareHelper::Status, status);
        ShareHelper helper({});
        QStringList previews;
        // The sink is set before the input so that it sees the preview made while the input is
        // judged. A failed QCOMPARE in here is recorded but leaves only the lambda, so the key is
        // then not appended.
        helper.setPreviewSink([&](const QString &key, const QByteArray &bytes) {
            QCOMPARE(bytes, input.toByteArray());
            previews.append(key);
        });
        helper.setInput(input);
        QCOMPARE(helper.status(), status);
        const QVariantMap image = helper.imageData();
        // A rejected input must leave no image data behind and must not have reached the preview
        // sink.
        if (status != ShareHelper::Acceptable) {
            QVERIFY(image.isEmpty());
            QVERIFY(previews.isEmpty());
            return;
        }
        QCOMPARE(image.value("data"_s).toByteArray(), input.toByteArray());
        QCOMPARE(image.value("fileSize"_s).toInt(), input.toByteArray().size());
        const QString name = image.value("fileName"_s).toString();
        // The helper makes up a name from a date and a time, of the form 2026-03-04_14-05-00.png.
        // Only its shape is checked, as the clock decides the digits.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"_s).match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(previews, QStringList {"share:"_s + name});
        QSignalSpy files(&helper, &ShareHelper::submitFiles);
        QSignalSpy some(&helper, &ShareHelper::submitSomeFiles);
        QSignalSpy images(&helper, &ShareHelper::submitImageData);
        helper.accept();
        // An image goes out by its own signal and by neither of the file signals.
        QCOMPARE(files.count() + some.count(), 0);
        QCOMPARE(images.count(), 1);
    }

    // The rows carry a word and not the clipboard content, because the content is handed over to
    // the clipboard and must be built anew in the run that uses it.
    void theClipboardIsJudgedOnPaste_data()
    {
        QTest::addColumn<QString>("copied");
        QTest::addColumn<ShareHelper::Status>("status");
        QTest::newRow("a text") << "text" << ShareHelper::InvalidInput;
        QTest::newRow("an image") << "image" << ShareHelper::Acceptable;
        QTest::newRow("a file") << "file" << ShareHelper::Acceptable;
        QTest::newRow("an image over 100 megapixels") << "huge" << ShareHelper::InvalidInput;
        QTest::newRow("an unknown format") << "unknown" << ShareHelper::InvalidInput;
        QTest::newRow("nothing") << "nothing" << ShareHelper::InvalidInput;
    }

    void theClipboardIsJudgedOnPaste()
    {
        QFETCH(QString, copied);
        QFETCH(ShareHelper::Status, status);
        const Files files;
        if (copied == QLatin1String("text")) {
            copyText("hello"_s);
        } else if (copied == QLatin1String("image")) {
            copyImage(QImage::fromData(pngBytes(8, 8)));
        } else if (copied == QLatin1String("huge")) {
            // 10001 * 10000 is 100010000 pixels, just over the limit named in the row. One bit per
            // pixel keeps that at about 12.5 MB, where 32 bits would take 400 MB.
            QImage image(10001, 10000, QImage::Format_Mono);
            QVERIFY(!image.isNull());
            copyImage(image);
        } else if (copied == QLatin1String("file")) {
            auto *mime = new QMimeData;
            // The file must be the empty one: no size limit is set in this test, so the limit is
            // still 0 bytes.
            mime->setUrls(files.urls({"empty"_s}));
            copyToClipboard(mime);
        } else if (copied == QLatin1String("unknown")) {
            auto *mime = new QMimeData;
            mime->setData("application/x-unknown"_s, "bytes");
            copyToClipboard(mime);
        } else {
            copyToClipboard(new QMimeData);
        }
        ShareHelper helper({});
        // Whether something can be shared is known from the clipboard alone, before a paste; the
        // status stays at no input until processClipboard takes the content over.
        QCOMPARE(helper.canShare(), status == ShareHelper::Acceptable);
        QCOMPARE(helper.status(), ShareHelper::NoInput);
        helper.processClipboard();
        QCOMPARE(helper.status(), status);
        if (copied == QLatin1String("image")) {
            QVERIFY(ShareHelper::isImage(helper.input().toByteArray()));
            // The held bytes are decoded again to show that the picture kept its size of 8 by 8.
            QCOMPARE(QImage::fromData(helper.input().toByteArray()).size(), QSize(8, 8));
            QCOMPARE(helper.imageData().value("data"_s), helper.input());
        } else if (copied == QLatin1String("file")) {
            QCOMPARE(ShareHelper::toUrlList(helper.input()), files.urls({"empty"_s}));
        } else {
            // A rejected paste leaves no input at all, although the status reports invalid input
            // and not missing input.
            QVERIFY(!helper.input().isValid());
        }
    }

    void aClipboardChangeLeavesTheHeldInput()
    {
        const Files files;
        ShareHelper helper({});
        helper.setInput(QVariant::fromValue(files.urls({"empty"_s})));
        QCOMPARE(helper.status(), ShareHelper::Acceptable);
        QSignalSpy canShare(&helper, &ShareHelper::canShareChanged);
        QSignalSpy input(&helper, &ShareHelper::inputChanged);
        copyText("something else"_s);
        // Checked without running the event loop, so the clipboard's change has to reach the
        // helper during the copy.
        QCOMPARE(canShare.count(), 1);
        QVERIFY(!helper.canShare());
        // The new clipboard text changes what could be pasted, but neither the files already held
        // nor their verdict.
        QCOMPARE(input.count(), 0);
        QCOMPARE(helper.status(), ShareHelper::Acceptable);
        QCOMPARE(helper.fileUrls(), files.urls({"empty"_s}));
        // While a drag is on, the held input is what may be shared.
        helper.setDragging(true);
        QVERIFY(helper.canShare());
    }

    void settersSignalOnlyChanges()
    {
        ShareHelper helper({});
        QSignalSpy size(&helper, &ShareHelper::maxFileSizeChanged);
        QSignalSpy count(&helper, &ShareHelper::maxFilesCountChanged);
        QSignalSpy image(&helper, &ShareHelper::imageDataChanged);
        helper.setMaxFileSize(5);
        helper.setMaxFileSize(5);
        helper.setMaxFilesCount(70000); // the low 16 bits: 4464
        // 70000 - 65536 is 4464, so this call repeats the stored value. One signal in total shows
        // that the comparison is made after the value is cut down.
        helper.setMaxFilesCount(4464);
        helper.setImageData({});
        helper.setImageData({});
        QCOMPARE(size.count(), 1);
        QCOMPARE(count.count(), 1);
        QCOMPARE(helper.maxFilesCount(), 4464);
        // Unlike the two limits, the image data signals on each call, even when an empty map
        // replaces an empty map.
        QCOMPARE(image.count(), 2);
    }

    void theLimitsComeFromTheChatService()
    {
        FakeCoreKit kit;
        kit.chatsManager()->tell("getSendChatAttachSizeMax"_s, {209715200});
        kit.chatsManager()->tell("getSendChatAttachCountMax"_s, {50});
        // The core is not there at first, as when the application root makes the helper.
        bool coreThere = false;
        // The getter reads the flag whenever it is called, so setting coreThere later is enough
        // for the same service to find the core.
        ChatService service([&]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> {
            return coreThere ? kit.chatsManager() : nullptr;
        });
        ShareHelper helper([&]() -> IChatService * { return &service; });
        kit.settle();
        QCoreApplication::processEvents();
        // Pending work has been given time to run, so a limit that is still 0 shows that nothing
        // came from the absent core.
        QCOMPARE(helper.maxFileSize(), qint64(0));
        coreThere = true;
        helper.onCoreStarted();
        // The answer arrives later, hence the wait. The value is 200 * 1024 * 1024 bytes.
        QTRY_COMPARE(helper.maxFileSize(), qint64(209715200));
        QCOMPARE(helper.maxFilesCount(), 50);
        // Known now: neither a new start nor an input asks again.
        helper.onCoreStarted();
        helper.setInput("x"_s);
        kit.settle();
        // One call in total: the start without a core never reached the manager, and the second
        // start and the input found the limit already known.
        QCOMPARE(kit.chatsManager()->callCount("getSendChatAttachSizeMax"_s), 1);
    }

    void anInputAsksForTheLimitsWhileTheyAreUnknown()
    {
        FakeCoreKit kit;
        kit.chatsManager()->tell("getSendChatAttachSizeMax"_s, {1000});
        bool coreThere = false;
        ChatService service([&]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> {
            return coreThere ? kit.chatsManager() : nullptr;
        });
        ShareHelper helper([&]() -> IChatService * { return &service; });
        coreThere = true;
        // The core is there but onCoreStarted is never called, so the input alone must trigger the
        // request. A text that is no valid input is enough for that.
        helper.setInput("x"_s);
        QTRY_COMPARE(helper.maxFileSize(), qint64(1000));
        kit.settle();
    }
};

ZORBEL_TEST(TstShareHelper)
#include "tst_share_helper.moc"
