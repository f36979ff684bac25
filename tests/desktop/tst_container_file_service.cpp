#include "fake_core_kit.h"
#include "links/app_link_service.h"
#include "local_files.h"
#include "log_capture.h"
#include "opened_urls.h"
#include "services/container_file_export.h"
#include "services/container_file_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace container_file_service_test {

const QString kDebugRules = QStringLiteral("app.containerFileExport.debug=true");

// A file of several copy steps, so that an export of it reads more than once.
QByteArray severalBlocks()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * kCopyStepSize + 17; ++i)
        bytes += QByteArray::number(i) + ' ';
    return bytes;
}

// Records the service's signals in arrival order, one line each; progress apart.
class ExportLog
{
public:
    explicit ExportLog(IContainerFileService &service)
    {
        using S = IContainerFileService;
        const auto add = [this](QString line) { lines << line; };
        QObject::connect(&service, &S::exportStarted, &context_, [add](qlonglong id, qlonglong chat) {
            add(QStringLiteral("started %1 %2").arg(id).arg(chat));
        });
        QObject::connect(&service, &S::exportProgressValueChanged, &context_,
                         [this](qlonglong, qlonglong, double value) { progress << value; });
        QObject::connect(&service, &S::exportCanceled, &context_, [add](qlonglong id, qlonglong chat) {
            add(QStringLiteral("canceled %1 %2").arg(id).arg(chat));
        });
        QObject::connect(&service, &S::exportFinished, &context_, [add](qlonglong id, qlonglong chat, QString path) {
            add(QStringLiteral("finished %1 %2 %3").arg(id).arg(chat).arg(path));
        });
        QObject::connect(&service, &S::exportError, &context_,
                         [add](qlonglong id, qlonglong chat) { add(QStringLiteral("error %1 %2").arg(id).arg(chat)); });
        QObject::connect(&service, &S::exportBinaryResult, &context_, [this, add](qlonglong id, QByteArray data) {
            add(QStringLiteral("bytes %1 %2").arg(id).arg(data.size()));
            binary << data;
        });
        QObject::connect(&service, &S::exportFileByPathStarted, &context_, [add](qlonglong id, QString path) {
            add(QStringLiteral("pathStarted %1 %2").arg(id).arg(path));
        });
        QObject::connect(&service, &S::exportFileByPathProgressValueChanged, &context_,
                         [this](qlonglong, double value) { progress << value; });
        QObject::connect(&service, &S::exportFileByPathCanceled, &context_,
                         [add](qlonglong id) { add(QStringLiteral("pathCanceled %1").arg(id)); });
        QObject::connect(&service, &S::exportFileByPathFinished, &context_, [add](qlonglong id, QString path) {
            add(QStringLiteral("pathFinished %1 %2").arg(id).arg(path));
        });
        QObject::connect(&service, &S::exportFileByPathError, &context_,
                         [add](qlonglong id) { add(QStringLiteral("pathError %1").arg(id)); });
        QObject::connect(&service, &S::exportNotOpened, &context_, [this](qlonglong id, qlonglong chat, QString name) {
            notOpened << QStringLiteral("%1 %2 %3").arg(id).arg(chat).arg(name);
        });
    }

    // Lines that end an export.
    int ends() const
    {
        int count = 0;
        for (const QString &line : lines) {
            if (!line.startsWith(QLatin1String("started")) && !line.startsWith(QLatin1String("pathStarted"))
                && !line.startsWith(QLatin1String("bytes")))
                ++count;
        }
        return count;
    }

    QStringList lines;
    QList<double> progress;
    QList<QByteArray> binary;
    // Exports to open that were not given to the desktop: "<id> <chat> <name>".
    QStringList notOpened;

private:
    QObject context_;
};

// The service over the fake files area, started, with a folder to export into and a private
// folder for files to open; the desktop's file handler records what it opens.
struct Exports
{
    explicit Exports(bool withFilesArea = true)
        : desktop({QStringLiteral("file")})
        , service([files = withFilesArea
                       ? kit.filesManager()
                       : nullptr]() -> std::shared_ptr<CoreApi::FilesGeneratedInterface> { return files; },
                  &links, openParent.filePath(QStringLiteral("open")))
        , log(service)
    {
        service.start();
    }
    ~Exports()
    {
        kit.filesManager()->openReadGate();
        service.stop();
        kit.settle();
    }

    QString folder() const { return target.path(); }
    QString openFolder() const { return openParent.filePath(QStringLiteral("open")); }
    std::shared_ptr<FakeFilesManager> files() const { return kit.filesManager(); }

    FakeCoreKit kit;
    QTemporaryDir target;
    QTemporaryDir openParent;
    OpenedUrls desktop;
    AppLinkService links;
    ContainerFileService service;
    ExportLog log;
};

enum class Request {
    ToFolder,
    ToMemory,
    AttachmentData,
    ImagePart,
    ToOpen,
    ByPathToFolder,
    ByPathToOpen,
    ByPathNowhere
};

} // namespace container_file_service_test

using namespace container_file_service_test;
Q_DECLARE_METATYPE(container_file_service_test::Request)

// The container-file service over the fake files area: its requests and queues, the export job's
// targets and failures, cancels and stop.
class TstContainerFileService : public QObject
{
    Q_OBJECT

private slots:
    void requestTable_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("opened");
        const QString folderFile = QStringLiteral("<folder>/a.txt");
        const QString openFile = QStringLiteral("<open>/a.txt");
        QTest::newRow("to a folder") << Request::ToFolder
                                     << QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s + folderFile}
                                     << folderFile << false;
        QTest::newRow("into memory") << Request::ToMemory
                                     << QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s, "bytes 7 5"_s}
                                     << QString() << false;
        QTest::newRow("attachment data") << Request::AttachmentData
                                         << QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s,
                                                         "bytes 7 5"_s}
                                         << QString() << false;
        QTest::newRow("image part") << Request::ImagePart
                                    << QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s, "bytes 7 5"_s}
                                    << QString() << false;
        QTest::newRow("to open") << Request::ToOpen
                                 << QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s + openFile}
                                 << openFile << true;
        QTest::newRow("by path to a folder")
            << Request::ByPathToFolder
            << QStringList {"pathStarted <id> /c/a.txt"_s, "pathStarted <id> /c/a.txt"_s,
                            "pathFinished <id> "_s + folderFile}
            << folderFile << false;
        QTest::newRow("by path to open") << Request::ByPathToOpen
                                         << QStringList {"pathStarted <id> /c/a.txt"_s, "pathStarted <id> /c/a.txt"_s,
                                                         "pathFinished <id> "_s + openFile}
                                         << openFile << true;
        // Bytes of an export by path would reach nobody: it fails without a job.
        QTest::newRow("by path nowhere") << Request::ByPathNowhere
                                         << QStringList {"pathStarted <id> /c/a.txt"_s, "pathError <id>"_s} << QString()
                                         << false;
    }

    // Each request's signals from its add to its end, what it wrote and what it opened.
    void requestTable()
    {
        QFETCH(Request, request);
        QFETCH(QStringList, expected);
        QFETCH(QString, written);
        QFETCH(bool, opened);
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/a.txt"), QByteArray("hello"));
        const QString path = QStringLiteral("/c/a.txt");
        qint64 returned = 0;
        qint64 id = 7;
        switch (request) {
        case Request::ToFolder:
            exports.service.requestExportFileFromContainer(7, 3, path, exports.folder(), QString());
            break;
        case Request::ToMemory:
            exports.service.requestExportFileFromContainer(7, 3, path, QString(), QString());
            break;
        case Request::AttachmentData:
            returned = exports.service.requestMessageAttachmentData(7, 3, path);
            QCOMPARE(returned, qint64(7));
            break;
        case Request::ImagePart:
            returned = exports.service.requestImageResizeFromContainer(7, 3, path, 2);
            QCOMPARE(returned, qint64(7));
            break;
        case Request::ToOpen:
            exports.service.requestExportAndOpenFileFromContainer(7, 3, path);
            break;
        case Request::ByPathToFolder:
            id = exports.service.requestExportFileFromContainerByPath(path, exports.folder(), QString(), false);
            break;
        case Request::ByPathToOpen:
            id = exports.service.requestExportAndOpenFileFromContainerByPath(path);
            break;
        case Request::ByPathNowhere:
            id = exports.service.requestExportFileFromContainerByPath(path, QString(), QString(), false);
            break;
        }
        // A request joins its queue on a later turn of the event loop.
        QVERIFY(exports.log.lines.isEmpty());
        const int partId = request == Request::ImagePart ? 2 : -1;
        QVERIFY(!exports.service.isExportInProgress(7, partId));
        QCoreApplication::processEvents();
        if (request < Request::ByPathToFolder)
            QVERIFY(exports.service.isExportInProgress(7, partId) || exports.log.ends() == 1);
        QTRY_COMPARE(exports.log.ends(), 1);
        QStringList lines = expected.replaceInStrings(QStringLiteral("<id>"), QString::number(id));
        lines.replaceInStrings(QStringLiteral("<folder>"), exports.folder());
        lines.replaceInStrings(QStringLiteral("<open>"), exports.openFolder());
        QTRY_COMPARE(exports.log.lines, lines);
        QVERIFY(!exports.service.isExportInProgress(7, -1));
        QCOMPARE(exports.log.progress.first(), 0.0);
        if (!written.isEmpty()) {
            written.replace(QStringLiteral("<folder>"), exports.folder())
                .replace(QStringLiteral("<open>"), exports.openFolder());
            QCOMPARE(fileBytes(written), QByteArray("hello"));
            QCOMPARE(exports.log.progress.last(), 1.0);
        } else if (!exports.log.binary.isEmpty()) {
            QCOMPARE(exports.log.binary.first(), QByteArray("hello"));
        }
        QCOMPARE(exports.desktop.urls, opened ? QList<QUrl> {QUrl::fromLocalFile(written)} : QList<QUrl>());
    }

    // A file to open is a plaintext copy: its folder is this user's alone, the file too, and both
    // folder and file are gone once the service stops; what a run before left goes at start.
    void filesToOpenArePrivateAndGoAtStop()
    {
        Exports exports;
        exports.service.stop();
        QVERIFY(!QFileInfo::exists(exports.openFolder()));
        // A run that ended without a stop left its folder and a file in it.
        QVERIFY(QDir().mkpath(exports.openFolder()));
        QFile leftover(exports.openFolder() + QStringLiteral("/left.txt"));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        exports.service.start();
        QCOMPARE(entriesOf(exports.openFolder()), QStringList());
        QCOMPARE(modeOf(exports.openFolder()), 0700);

        exports.files()->setFile(QStringLiteral("/c/secret.txt"), QByteArray("plain"));
        exports.service.requestExportAndOpenFileFromContainerByPath(QStringLiteral("/c/secret.txt"));
        QTRY_COMPARE(exports.desktop.urls.size(), 1);
        const QString opened = exports.desktop.urls.first().toLocalFile();
        QCOMPARE(QFileInfo(opened).path(), exports.openFolder());
        QCOMPARE(modeOf(opened), 0600);
        exports.service.stop();
        QVERIFY(!QFileInfo::exists(opened));
        QVERIFY(!QFileInfo::exists(exports.openFolder()));
    }

    void onlyDocumentsAndMediaAreOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opened");
        const QByteArray elf = QByteArray("\x7f"
                                          "ELF\x02\x01\x01",
                                          7)
            + QByteArray(57, '\0');
        const QByteArray script("#!/bin/sh\nrm -rf ~\n");
        QByteArray png;
        {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        QTest::newRow("pdf") << "report.pdf" << QByteArray("%PDF-1.4\n%\xe2\xe3\n1 0 obj\n") << true;
        QTest::newRow("png") << "view.png" << png << true;
        QTest::newRow("text") << "notes.txt" << QByteArray("plain words\n") << true;
        QTest::newRow("empty text") << "empty.txt" << QByteArray() << true;
        // An office document is a zip by its content.
        QTest::newRow("docx") << "letter.docx" << QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + QByteArray(40, 'x')
                              << true;
        QTest::newRow("shell script") << "run.sh" << script << false;
        QTest::newRow("desktop entry") << "app.desktop"
                                       << QByteArray("[Desktop Entry]\nType=Application\nExec=sh -c id\n") << false;
        QTest::newRow("program") << "tool" << elf << false;
        QTest::newRow("program named a document") << "invoice.pdf" << elf << false;
        QTest::newRow("script named a text") << "readme.txt" << script << false;
        QTest::newRow("python") << "setup.py" << QByteArray("import os\nos.system('id')\n") << false;
        QTest::newRow("web page") << "page.html" << QByteArray("<html><script>alert(1)</script></html>") << false;
        QTest::newRow("unknown") << "blob.bin" << QByteArray("\x01\x02\x03\x04", 4) << false;
        QTest::newRow("unknown bytes named a document") << "scan.pdf" << QByteArray("\x01\x02\x03\x04", 4) << false;
    }

    // A message's file to open reaches the desktop's opener only as a document, a picture, sound or
    // video, by name and by the copy's bytes; anything else is exported and reported not opened.
    void onlyDocumentsAndMediaAreOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, opened);
        Exports exports;
        const QString path = QStringLiteral("/c/") + name;
        exports.files()->setFile(path, content);
        exports.service.requestExportAndOpenFileFromContainer(7, 3, path);
        QTRY_COMPARE(exports.log.ends(), 1);
        const QString written = exports.openFolder() + QLatin1Char('/') + name;
        QCOMPARE(exports.log.lines.last(), "finished 7 3 "_s + written);
        QCOMPARE(fileBytes(written), content);
        QCOMPARE(exports.desktop.urls, opened ? QList<QUrl> {QUrl::fromLocalFile(written)} : QList<QUrl>());
        QCOMPARE(exports.log.notOpened, opened ? QStringList() : QStringList {"7 3 "_s + name});
        if (opened)
            return;
        // A second copy gets a numbered name in the private folder; the user hears the one they know.
        exports.service.requestExportAndOpenFileFromContainer(7, 3, path);
        QTRY_COMPARE(exports.log.ends(), 2);
        QVERIFY(exports.log.lines.last() != "finished 7 3 "_s + written);
        QCOMPARE(exports.log.notOpened, (QStringList {"7 3 "_s + name, "7 3 "_s + name}));
        QVERIFY(exports.desktop.urls.isEmpty());
    }

    void refusedRequests_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<QString>("path");
        QTest::newRow("message id 0") << qint64(0) << "/c/a.txt";
        QTest::newRow("empty path") << qint64(7) << "";
    }

    // A message export without a message or a path is refused: 0, and no signal.
    void refusedRequests()
    {
        QFETCH(qint64, messageId);
        QFETCH(QString, path);
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/a.txt"), QByteArray("hello"));
        QCOMPARE(exports.service.requestMessageAttachmentData(messageId, 3, path), qint64(0));
        QCOMPARE(exports.service.requestImageResizeFromContainer(messageId, 3, path, 1), qint64(0));
        exports.service.requestExportAndOpenFileFromContainer(messageId, 3, path);
        exports.service.requestExportFileFromContainer(messageId, 3, path, exports.folder(), QString());
        // Something that does end, to know the refused ones had their turn.
        exports.service.requestExportFileFromContainer(99, 3, QStringLiteral("/c/a.txt"), QString(), QString());
        QTRY_VERIFY(exports.log.lines.contains(QStringLiteral("bytes 99 5")));
        QCOMPARE(exports.log.lines.filter(QStringLiteral(" 99 ")).size(), exports.log.lines.size());
    }

    void badSourcePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "/c/none.txt";
        QTest::newRow("a directory") << "/c";
    }

    // An export by path of what is no file of the container ends in its error, and writes nothing.
    void badSourcePaths()
    {
        QFETCH(QString, path);
        Exports exports;
        exports.files()->addDirectory(QStringLiteral("/c"));
        const qint64 id
            = exports.service.requestExportFileFromContainerByPath(path, exports.folder(), QString(), false);
        QVERIFY(id > 0);
        QTRY_COMPARE(exports.log.ends(), 1);
        QCOMPARE(exports.log.lines.last(), QStringLiteral("pathError %1").arg(id));
        QCOMPARE(entriesOf(exports.folder()), QStringList());
    }

    void badDestinations_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("under a file") << "<folder>/file/sub";
        QTest::newRow("cannot be made") << "/proc/zorbel-export-test";
        // Not even the superuser makes a file there.
        QTest::newRow("not writable") << "/proc/self";
    }

    // A folder that cannot be made or written to ends the export in its error.
    void badDestinations()
    {
        QFETCH(QString, destination);
        Exports exports;
        QFile plain(exports.folder() + QStringLiteral("/file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        exports.files()->setFile(QStringLiteral("/c/a.txt"), QByteArray("hello"));
        destination.replace(QStringLiteral("<folder>"), exports.folder());
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/a.txt"), destination, QString());
        QTRY_COMPARE(exports.log.ends(), 1);
        QCOMPARE(exports.log.lines.last(), QStringLiteral("error 7 3"));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/a.txt")));
    }

    void collisions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("written");
        QTest::newRow("free") << "a.txt" << QStringList() << false << "a.txt";
        QTest::newRow("a, a(1) taken") << "a.txt"_s << QStringList {"a.txt"_s, "a(1).txt"_s} << false << "a(2).txt"_s;
        QTest::newRow("suffix after the first dot")
            << "archive.tar.gz"_s << QStringList {"archive.tar.gz"_s} << false << "archive(1).tar.gz";
        QTest::newRow("no dot") << "README"_s << QStringList {"README"_s} << false << "README(1)"_s;
        QTest::newRow("a dangling link holds its name")
            << "a.txt"_s << QStringList {"link:a.txt"_s} << false << "a(1).txt"_s;
        QStringList all {"a.txt"_s};
        for (int n = 1; n <= 98; ++n)
            all << QStringLiteral("a(%1).txt").arg(n);
        QTest::newRow("all 99 taken") << "a.txt" << all << false << "";
        QTest::newRow("overwrite replaces") << "a.txt"_s << QStringList {"a.txt"_s} << true << "a.txt"_s;
        QTest::newRow("overwrite of nothing") << "a.txt" << QStringList() << true << "a.txt";
    }

    // A file of the name is never overwritten unasked: the next free name(n) is taken, and with
    // all 99 taken the export fails; asked to, it replaces the file whole.
    void collisions()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(bool, overwrite);
        QFETCH(QString, written);
        Exports exports;
        for (const QString &entry : existing) {
            const QString path = exports.folder() + QLatin1Char('/') + QString(entry).remove(QStringLiteral("link:"));
            if (entry.startsWith(QLatin1String("link:"))) {
                QVERIFY(QFile::link(exports.folder() + QStringLiteral("/nowhere"), path));
                continue;
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        exports.files()->setFile(QStringLiteral("/c/") + name, QByteArray("new bytes"));
        const qint64 id = exports.service.requestExportFileFromContainerByPath(
            QStringLiteral("/c/") + name, exports.folder(), QString(), false, overwrite);
        QTRY_COMPARE(exports.log.ends(), 1);
        if (written.isEmpty()) {
            QCOMPARE(exports.log.lines.last(), QStringLiteral("pathError %1").arg(id));
            for (const QString &entry : existing)
                QCOMPARE(fileBytes(exports.folder() + QLatin1Char('/') + entry), QByteArray("old"));
            QCOMPARE(entriesOf(exports.folder()).size(), existing.size());
            return;
        }
        const QString target = exports.folder() + QLatin1Char('/') + written;
        QCOMPARE(exports.log.lines.last(), QStringLiteral("pathFinished %1 %2").arg(id).arg(target));
        QCOMPARE(fileBytes(target), QByteArray("new bytes"));
        for (const QString &entry : existing) {
            if (entry != written && !entry.startsWith(QLatin1String("link:")))
                QCOMPARE(fileBytes(exports.folder() + QLatin1Char('/') + entry), QByteArray("old"));
        }
        // Nothing beside: a replacement's temporary file is gone.
        QCOMPARE(entriesOf(exports.folder()).size(), existing.size() + (existing.contains(written) ? 0 : 1));
    }

    void senderFileNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("dot dot slash") << "../../escaped.txt";
        QTest::newRow("absolute") << "/tmp/escaped.txt";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("newline") << "two\nlines.txt";
        QTest::newRow("NUL") << QStringLiteral("nul%1.txt").arg(QChar(0));
        QTest::newRow("5000 characters") << QString(5000, QLatin1Char('x')) + QStringLiteral(".txt");
    }

    // Whatever name the sender gave, the file lands inside the chosen folder under a bare name.
    void senderFileNames()
    {
        QFETCH(QString, fileName);
        Exports exports;
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("a/b"));
        exports.files()->setFile(QStringLiteral("/c/x"), QByteArray("hello"));
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/x"), folder, fileName);
        QTRY_COMPARE(exports.log.ends(), 1);
        QVERIFY2(exports.log.lines.last().startsWith(QStringLiteral("finished 7 3 ") + folder + QLatin1Char('/')),
                 qPrintable(exports.log.lines.last()));
        const QStringList entries = entriesOf(folder);
        QCOMPARE(entries.size(), 1);
        QVERIFY(!entries.first().contains(QLatin1Char('/')));
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + entries.first()), QByteArray("hello"));
        QCOMPARE(entriesOf(parent.filePath(QStringLiteral("a"))), QStringList {QStringLiteral("b")});
        QCOMPARE(entriesOf(parent.path()), QStringList {QStringLiteral("a")});
        if (fileName.size() > 255)
            QVERIFY(entries.first().endsWith(QLatin1String(".txt")));
    }

    // The check for a duplicate sees only what is queued: two requests of one turn both run, the
    // second beside the first; once one is queued, another of that message and part is refused.
    void duplicatesSeenOnlyOnceQueued()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/a.txt"), severalBlocks());
        exports.files()->closeReadGate();
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/a.txt"), exports.folder(), QString());
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/a.txt"), exports.folder(), QString());
        QTRY_VERIFY(exports.service.isExportInProgress(7, -1));
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/a.txt"), exports.folder(), QString());
        QCOMPARE(exports.service.requestMessageAttachmentData(7, 3, QStringLiteral("/c/a.txt")), qint64(0));
        // Another part of the message is another export.
        QCOMPARE(exports.service.requestImageResizeFromContainer(7, 3, QStringLiteral("/c/a.txt"), 1), qint64(7));
        exports.files()->openReadGate();
        QTRY_COMPARE(exports.log.ends(), 3);
        QCOMPARE(exports.log.lines.filter(QStringLiteral("finished 7 3 ")).size(), 3);
        QCOMPARE(entriesOf(exports.folder()), (QStringList {"a(1).txt"_s, "a.txt"_s}));
        QCOMPARE(fileBytes(exports.folder() + QStringLiteral("/a(1).txt")), severalBlocks());
    }

    // Cancelling the running export stops its job, which removes what it wrote, and starts the next.
    void cancelOfTheRunningExportStartsTheNext()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/big.bin"), severalBlocks());
        exports.files()->setFile(QStringLiteral("/c/small.txt"), QByteArray("small"));
        exports.files()->closeReadGate();
        const qint64 first = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/big.bin"),
                                                                                  exports.folder(), QString(), false);
        const qint64 second = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/small.txt"),
                                                                                   exports.folder(), QString(), false);
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/big.bin"), QString(), QString());
        exports.service.requestExportFileFromContainer(8, 3, QStringLiteral("/c/small.txt"), QString(), QString());
        QTRY_COMPARE(exports.files()->readsAtGate(), 2);
        exports.service.cancelExportFileFromContainerByPathRequest(first, -1);
        exports.service.cancelExportFileFromContainerRequest(7, -1);
        QCOMPARE(exports.log.lines.filter(QStringLiteral("anceled")),
                 (QStringList {QStringLiteral("pathCanceled %1").arg(first), "canceled 7 3"_s}));
        exports.files()->openReadGate();
        QTRY_COMPARE(exports.log.ends(), 4);
        QVERIFY(exports.log.lines.contains(
            QStringLiteral("pathFinished %1 %2/small.txt").arg(second).arg(exports.folder())));
        QVERIFY(exports.log.lines.contains(QStringLiteral("bytes 8 5")));
        QTRY_COMPARE(entriesOf(exports.folder()), QStringList {QStringLiteral("small.txt")});
        // The cancelled jobs' own ends reached nobody.
        QVERIFY(!exports.log.lines.join(QLatin1Char('|')).contains(QStringLiteral("pathFinished %1 ").arg(first)));
        QVERIFY(!exports.log.lines.join(QLatin1Char('|')).contains(QStringLiteral("pathError %1|").arg(first)));
        QCOMPARE(exports.log.lines.filter(QStringLiteral("finished 7 ")).size(), 0);
    }

    // An export that fails midway leaves no file behind.
    void readFailureLeavesNoFile()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/big.bin"), severalBlocks());
        exports.files()->failReadsAfter(QStringLiteral("/c/big.bin"), 2);
        exports.service.requestExportFileFromContainer(7, 3, QStringLiteral("/c/big.bin"), exports.folder(), QString());
        exports.service.requestExportFileFromContainer(8, 3, QStringLiteral("/c/big.bin"), QString(), QString());
        QTRY_COMPARE(exports.log.ends(), 2);
        QCOMPARE(exports.log.lines.filter(QStringLiteral("error")), (QStringList {"error 7 3"_s, "error 8 3"_s}));
        QCOMPARE(entriesOf(exports.folder()), QStringList());
    }

    // An empty file is a result: into memory it finishes with empty bytes, into a folder as an
    // empty file.
    void emptyFile()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/empty"), QByteArray());
        exports.service.requestMessageAttachmentData(7, 3, QStringLiteral("/c/empty"));
        exports.service.requestExportFileFromContainer(8, 3, QStringLiteral("/c/empty"), exports.folder(), QString());
        QTRY_COMPARE(exports.log.ends(), 2);
        QCOMPARE(exports.log.lines.filter(QStringLiteral(" 7 ")),
                 (QStringList {"started 7 3"_s, "started 7 3"_s, "finished 7 3 "_s, "bytes 7 0"_s}));
        QVERIFY(exports.log.lines.contains(QStringLiteral("finished 8 3 %1/empty").arg(exports.folder())));
        QCOMPARE(QFileInfo(exports.folder() + QStringLiteral("/empty")).size(), qint64(0));
    }

    // Stopped with three exports queued, the service cancels each, runs no further job, and
    // refuses what comes after with the error signals.
    void stopCancelsEveryQueuedExport()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/big.bin"), severalBlocks());
        exports.files()->closeReadGate();
        exports.service.requestMessageAttachmentData(7, 3, QStringLiteral("/c/big.bin"));
        exports.service.requestMessageAttachmentData(8, 3, QStringLiteral("/c/big.bin"));
        const qint64 byPath = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/big.bin"),
                                                                                   exports.folder(), QString(), false);
        QTRY_COMPARE(exports.files()->readsAtGate(), 2);
        const int opened = exports.files()->callCount(QStringLiteral("getFile"));
        // The jobs go on once the last is told to stop, while stop waits for them.
        QObject::connect(&exports.service, &IContainerFileService::exportFileByPathCanceled,
                         [&exports] { exports.files()->openReadGate(); });
        exports.service.stop();
        // Stop has waited for the running jobs: the export by path has removed what it wrote.
        QCOMPARE(entriesOf(exports.folder()), QStringList());
        QCOMPARE(exports.log.lines.filter(QStringLiteral("anceled")),
                 (QStringList {"canceled 7 3"_s, "canceled 8 3"_s, QStringLiteral("pathCanceled %1").arg(byPath)}));
        exports.service.requestMessageAttachmentData(9, 3, QStringLiteral("/c/big.bin"));
        const qint64 late = exports.service.requestExportAndOpenFileFromContainerByPath(QStringLiteral("/c/big.bin"));
        QTRY_COMPARE(exports.log.ends(), 5);
        QCOMPARE(exports.log.lines.mid(exports.log.lines.size() - 2),
                 (QStringList {"error 9 3"_s, QStringLiteral("pathError %1").arg(late)}));
        exports.kit.settle();
        QCOMPARE(exports.files()->callCount(QStringLiteral("getFile")), opened);
    }

    // A watcher's report, a result or a cancel of a task in no queue is a fault: it is logged and
    // nothing is emitted.
    void reportsOfNoTaskAreDropped()
    {
        Exports exports;
        LogCapture log(kDebugRules);
        exports.service.onExportStarted(5, -1);
        exports.service.onExportProgressValueChanged(50, 5, -1);
        exports.service.onExportCanceled(5, -1);
        exports.service.handleExportResult(5, -1);
        exports.service.onExportFileByPathStarted(6);
        exports.service.onExportFileByPathProgressValueChanged(50, 6);
        exports.service.onExportFileByPathCanceled(6);
        exports.service.handleExportFileByPathResult(6);
        exports.service.cancelExportFileFromContainerRequest(5, -1);
        exports.service.cancelExportFileFromContainerByPathRequest(6, -1);
        QCOMPARE(log.lines.filter(QStringLiteral("Fatal logic error")).size(), 10);
        QCoreApplication::processEvents();
        QCOMPARE(exports.log.lines, QStringList());
        QCOMPARE(exports.log.progress, QList<double>());
    }

    // A report of a task that has left its queue is dropped even while another task of the same id
    // runs: a by-path report names its own task.
    void lateReportOfARemovedTaskIsDropped()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/big.bin"), severalBlocks());
        exports.files()->closeReadGate();
        const qint64 first = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/big.bin"),
                                                                                  exports.folder(), QString(), false);
        const qint64 second = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/big.bin"),
                                                                                   exports.folder(), QString(), false);
        QTRY_COMPARE(exports.files()->readsAtGate(), 1);
        exports.service.cancelExportFileFromContainerByPathRequest(first, -1);
        // The head now is the second: a late report of the first must not end it.
        exports.service.handleExportFileByPathResult(first);
        exports.service.onExportFileByPathCanceled(first);
        QCOMPARE(exports.log.lines.filter(QRegularExpression(QStringLiteral("^path(Finished|Error|Canceled) "))),
                 QStringList {QStringLiteral("pathCanceled %1").arg(first)});
        exports.files()->openReadGate();
        QTRY_COMPARE(exports.log.ends(), 2);
        // The cancelled job may still hold its partial "big.bin" when the second picks its name, so
        // the second's name is whichever was free; once the first has gone only the second's file is left.
        const QString finished = exports.log.lines.last();
        QVERIFY2(finished == QStringLiteral("pathFinished %1 %2/big.bin").arg(second).arg(exports.folder())
                     || finished == QStringLiteral("pathFinished %1 %2/big(1).bin").arg(second).arg(exports.folder()),
                 qPrintable(finished));
        const QString kept = finished.section(QLatin1Char(' '), 2);
        QTRY_COMPARE(QDir(exports.folder()).entryList(QDir::Files | QDir::Hidden),
                     QStringList {QFileInfo(kept).fileName()});
        QCOMPARE(QFileInfo(kept).size(), qint64(severalBlocks().size()));
    }

    // Without the core's files area every export ends in its error, with a warning.
    void noFilesArea()
    {
        Exports exports(false);
        exports.service.requestMessageAttachmentData(7, 3, QStringLiteral("/c/a.txt"));
        const qint64 id = exports.service.requestExportFileFromContainerByPath(QStringLiteral("/c/a.txt"),
                                                                               exports.folder(), QString(), false);
        QTRY_COMPARE(exports.log.ends(), 2);
        // The two queues run side by side: either may end first.
        QStringList errors = exports.log.lines.filter(QStringLiteral("rror"));
        errors.sort();
        QCOMPARE(errors, (QStringList {"error 7 3"_s, QStringLiteral("pathError %1").arg(id)}));
    }

    // Task ids come from one counter, one up each time.
    void taskIdsCountUp()
    {
        const qint64 first = ContainerFileService::generateTaskId();
        QVERIFY(first >= 1);
        QCOMPARE(ContainerFileService::generateTaskId(), first + 1);
    }

    // Ten thousand queued exports run one after another, each to its end.
    void tenThousandQueuedExports()
    {
        Exports exports;
        exports.files()->setFile(QStringLiteral("/c/a.txt"), QByteArray("hello"));
        for (qint64 id = 1; id <= 10000; ++id)
            QCOMPARE(exports.service.requestMessageAttachmentData(id, 3, QStringLiteral("/c/a.txt")), id);
        // A real event loop: QTRY's waits would hold each turn of the queue back.
        QEventLoop loop;
        QObject::connect(
            &exports.service, &IContainerFileService::exportBinaryResult, &loop,
            [&] {
                if (exports.log.binary.size() == 10000)
                    loop.quit();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(exports.log.binary.size(), 10000);
        QCOMPARE(exports.log.lines.filter(QStringLiteral("finished")).size(), 10000);
        QCOMPARE(exports.log.lines.filter(QStringLiteral("bytes 10000 5")).size(), 1);
    }
};

ZORBEL_TEST(TstContainerFileService)
#include "tst_container_file_service.moc"
