#include "fake_core_kit.h"
#include "links/app_link_service.h"
#include "media_clips.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "services/container_file_export.h"
#include "services/container_file_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <sys/types.h>

namespace container_file_import_test {

// What one step of a copy moves.
constexpr int kStep = kCopyStepSize;

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// The format and size of encoded picture bytes; "none" for bytes that are none.
QString describeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("none");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    return QStringLiteral("%1 %2x%3").arg(QString::fromLatin1(format)).arg(image.width()).arg(image.height());
}

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that declares the size in its header and has no pixels after it.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray chunk("IHDR");
    for (const quint32 side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((side >> shift) & 0xFF));
    chunk.append("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append("\x00\x00\x00\x0d", 4);
    png.append(chunk);
    const quint32 crc = crc32Of(chunk);
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xFF));
    return png;
}

// A source whose reads fail at one chunk, or wait at one chunk until the test lets them on.
class ScriptedSource : public QIODevice
{
public:
    ScriptedSource(QByteArray bytes, int failAtChunk, int waitAtChunk, QSemaphore *gate, QSemaphore *waiting)
        : bytes_(std::move(bytes)), failAt_(failAtChunk), waitAt_(waitAtChunk), gate_(gate), waiting_(waiting)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char *data, qint64 maximum) override
    {
        ++chunk_;
        if (chunk_ == failAt_)
            return -1;
        if (chunk_ == waitAt_ && gate_ != nullptr) {
            waiting_->release();
            // A test that forgets its gate fails on its own, not by a hang.
            gate_->tryAcquire(1, 10000);
        }
        const qint64 count = qMin<qint64>(maximum, bytes_.size() - pos());
        memcpy(data, bytes_.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray bytes_;
    const int failAt_;
    const int waitAt_;
    QSemaphore *const gate_;
    QSemaphore *const waiting_;
    int chunk_ = 0;
};

// The file repository, telling whether each registration came on the GUI thread.
class AffinityFileRepository : public FileRepository
{
public:
    using FileRepository::FileRepository;
    QString registerImageDescriptor(const ImageDescriptor &descriptor) override
    {
        registrations.append({descriptor.fileName, QThread::currentThread() == qApp->thread()});
        return FileRepository::registerImageDescriptor(descriptor);
    }
    QList<QPair<QString, bool>> registrations;
};

// Records the import signals in arrival order, one line each; progress apart.
class ImportLog
{
public:
    explicit ImportLog(IContainerFileService &service)
    {
        using S = IContainerFileService;
        QObject::connect(&service, &S::importStarted, &context_,
                         [this](qlonglong id) { lines << QStringLiteral("started %1").arg(id); });
        QObject::connect(&service, &S::importProgressValueChanged, &context_,
                         [this](qlonglong, double value) { progress << value; });
        QObject::connect(&service, &S::importCanceled, &context_,
                         [this](qlonglong id) { lines << QStringLiteral("canceled %1").arg(id); });
        QObject::connect(&service, &S::importFinished, &context_, [this](qlonglong id, QString path) {
            lines << QStringLiteral("finished %1 %2").arg(id).arg(path);
            finished.insert(id, path);
        });
        QObject::connect(&service, &S::importError, &context_,
                         [this](qlonglong id) { lines << QStringLiteral("error %1").arg(id); });
    }

    // Whether the import has ended one way or another.
    bool ended(qint64 id) const
    {
        for (const QString &line : lines) {
            if (!line.startsWith(QLatin1String("started")) && line.section(QLatin1Char(' '), 1, 1).toLongLong() == id)
                return true;
        }
        return false;
    }

    // The lines of one import.
    QStringList of(qint64 id) const
    {
        QStringList own;
        for (const QString &line : lines) {
            if (line.section(QLatin1Char(' '), 1, 1).toLongLong() == id)
                own.append(line.section(QLatin1Char(' '), 0, 0));
        }
        return own;
    }

    QStringList lines;
    QList<double> progress;
    QHash<qint64, QString> finished;

private:
    QObject context_;
};

// The service over the fake files and chats areas, started, with a folder for the source files,
// a file repository registered for image imports, and sources that the test scripts by path.
struct Imports
{
    Imports()
        : service([files = kit.filesManager()]() -> std::shared_ptr<CoreApi::FilesGeneratedInterface> { return files; },
                  &links, openParent.filePath(QStringLiteral("open")))
        , log(service)
    {
        service.setChatsSource(
            [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; });
        service.setSourceOpener([this](const QString &path) -> std::unique_ptr<QIODevice> {
            if (unreadable.contains(path))
                return nullptr;
            if (failAt.contains(path) || waitAt.contains(path)) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                return std::make_unique<ScriptedSource>(file.readAll(), failAt.value(path, -1), waitAt.value(path, -1),
                                                        &gate, &waiting);
            }
            return openSystemFile(path);
        });
        repository = new AffinityFileRepository(kit.apiRoot());
        Registry::registerObject<IFileRepository>(repository);
        service.start();
    }
    ~Imports()
    {
        gate.release(100);
        service.stop();
        Registry::unregisterObject<IFileRepository>();
        kit.settle();
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    qint64 importFile(const QString &path, const ImportDestination &destination = {}, bool asImage = false)
    {
        return service.requestImportFile({QByteArray(), QString(), path}, destination, 42, asImage);
    }
    std::shared_ptr<FakeFilesManager> files() const { return kit.filesManager(); }

    FakeCoreKit kit;
    QTemporaryDir folder;
    QTemporaryDir openParent;
    AppLinkService links;
    ContainerFileService service;
    ImportLog log;
    AffinityFileRepository *repository = nullptr;
    QSet<QString> unreadable;
    QHash<QString, int> failAt;
    QHash<QString, int> waitAt;
    QSemaphore gate;
    QSemaphore waiting;
};

CoreApi::ResizeInfoForSend variant(int width, int height, int format, const QString &path)
{
    CoreApi::ResizeInfoForSend resize;
    resize.width = width;
    resize.height = height;
    resize.format = format;
    resize.quality = 80;
    resize.path = path;
    return resize;
}

// Bytes of a picture of several container blocks: noise does not compress.
QByteArray severalBlocksOfPicture()
{
    QImage image(1200, 1200, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = state;
        }
    }
    return encoded(image, "BMP");
}

} // namespace container_file_import_test

using namespace container_file_import_test;

// The container-file service's imports over the fake core kit: thumbnails, where files land and
// under which names, cancels of waiting and running imports, failures that leave nothing behind,
// image imports with their copies and descriptor, and the inputs a user's disk may hold.
class TstContainerFileImport : public QObject
{
    Q_OBJECT

private slots:
    void thumbnails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fromMemory");
        QTest::addColumn<QString>("thumbnail");
        const QByteArray wide = encoded(picture(200, 100), "JPG");
        const QByteArray square = encoded(picture(100, 100), "BMP");
        const QByteArray png = encoded(picture(60, 40), "PNG");
        for (const bool memory : {false, true}) {
            const char *from = memory ? "bytes" : "file";
            QTest::addRow("%s photo.JPG", from) << "photo.JPG"_s << wide << memory << "jpeg 144x72"_s;
            QTest::addRow("%s scan.bmp", from) << "scan.bmp"_s << square << memory << "png 100x100"_s;
            QTest::addRow("%s PNG named notes.txt", from) << "notes.txt"_s << png << memory << "none"_s;
        }
        // In memory a picture is looked at up to 20 MiB: the same picture padded to the bound and
        // one byte over it.
        QByteArray bound = png;
        bound.append(QByteArray(int(kMaxThumbnailSourceBytes) - png.size(), '\0'));
        QTest::newRow("bytes of the bound") << "big.png"_s << bound << true << "png 60x40"_s;
        QTest::newRow("bytes over the bound") << "big.png"_s << (bound + '\0') << true << "none"_s;
    }

    // The thumbnail a file gets by its name and picture, from disk and from memory.
    void thumbnails()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fromMemory);
        QFETCH(QString, thumbnail);
        Imports imports;
        qint64 id = 0;
        if (fromMemory) {
            id = imports.service.requestImportFile({bytes, name, QString()}, {0, "/in"_s}, 42, false);
        } else {
            const QString path = imports.write(name, bytes);
            QVERIFY(!path.isEmpty());
            id = imports.importFile(path, {0, "/in"_s});
        }
        QVERIFY(id != 0);
        QTRY_VERIFY(imports.log.ended(id));
        const QString written = "/in/"_s + name;
        QCOMPARE(
            imports.log.lines,
            (QStringList {"started %1"_s.arg(id), "started %1"_s.arg(id), "finished %1 %2"_s.arg(id).arg(written)}));
        QVERIFY(imports.files()->fileBytes(written) == bytes);
        QCOMPARE(imports.files()->initiatorOf(written), qint64(42));
        QCOMPARE(describeImage(imports.files()->thumbnailOf(written)), thumbnail);
        QCOMPARE(imports.log.progress.first(), 0.0);
        QCOMPARE(imports.log.progress.last(), 1.0);
    }

    void destinations_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("neither chat nor path") << qint64(0) << QString() << "//a.txt"_s;
        QTest::newRow("a path") << qint64(0) << "/docs"_s
                                << "/docs/a.txt"_s;
        QTest::newRow("a chat wins over the path") << qint64(5) << "/docs"_s
                                                   << "/.chats/5/a.txt"_s;
    }

    // Where a file goes: the chat's directory, else the path, else the root's "//".
    void destinations()
    {
        QFETCH(qint64, chatId);
        QFETCH(QString, path);
        QFETCH(QString, suggested);
        Imports imports;
        const qint64 id = imports.importFile(imports.write("a.txt"_s, "text"), {chatId, path});
        QTRY_VERIFY(imports.log.ended(id));
        QCOMPARE(imports.log.finished.value(id), suggested);
        QCOMPARE(imports.files()->calls("getFile"_s).first().arguments, (QVariantList {suggested}));
    }

    // Two imports of one name into one directory land under two names, each with its bytes.
    void sameNameGetsAnotherName()
    {
        Imports imports;
        const qint64 first = imports.service.requestImportFile({"one", "a.txt"_s, QString()}, {0, "/d"_s}, 1, false);
        const qint64 second = imports.service.requestImportFile({"two", "a.txt"_s, QString()}, {0, "/d"_s}, 1, false);
        QVERIFY(first != 0 && second != 0 && first != second);
        QTRY_VERIFY(imports.log.ended(first) && imports.log.ended(second));
        QCOMPARE(imports.log.finished.value(first), "/d/a.txt"_s);
        QCOMPARE(imports.log.finished.value(second), "/d/a(1).txt"_s);
        QCOMPARE(imports.files()->fileBytes("/d/a.txt"_s), QByteArray("one"));
        QCOMPARE(imports.files()->fileBytes("/d/a(1).txt"_s), QByteArray("two"));
    }

    // A waiting import leaves at once; the running one too, and the next starts while its job
    // winds down; neither leaves a file or another signal.
    void cancelQueuedAndRunning()
    {
        Imports imports;
        const QString big = imports.write("big.bin"_s, QByteArray(4 * kStep, 'b'));
        imports.waitAt.insert(big, 2);
        const qint64 running = imports.importFile(big, {0, "/c"_s});
        const qint64 queued = imports.importFile(imports.write("q.txt"_s, "q"), {0, "/c"_s});
        const qint64 next = imports.importFile(imports.write("n.txt"_s, "n"), {0, "/c"_s});
        // The import joins its queue on a later turn of the event loop.
        QTRY_VERIFY(imports.waiting.available() > 0);
        // The job's own start report is queued to this thread before it waits: seen before the cancel.
        QTRY_COMPARE(imports.log.of(running), (QStringList {"started"_s, "started"_s}));
        QVERIFY(imports.service.isImportInProgress(running));
        QVERIFY(imports.service.isImportInProgress(queued));

        imports.service.cancelImportFileToContainerRequest(queued, -1);
        QVERIFY(!imports.service.isImportInProgress(queued));
        QCOMPARE(imports.log.lines.last(), "canceled %1"_s.arg(queued));
        imports.service.cancelImportFileToContainerRequest(running, -1);
        QCOMPARE(imports.log.lines.last(), "canceled %1"_s.arg(running));
        // The next one's job starts while the cancelled one still waits at its chunk.
        QTRY_COMPARE(imports.log.of(next), (QStringList {"started"_s, "started"_s}));
        imports.gate.release();
        QTRY_VERIFY(imports.log.ended(next));
        QCOMPARE(imports.log.finished.value(next), "/c/n.txt"_s);
        // The cancelled job takes its file out once it sees the cancel.
        QTRY_COMPARE(imports.files()->paths(), QStringList {"/c/n.txt"_s});
        QCoreApplication::processEvents();
        QCOMPARE(imports.log.of(running), (QStringList {"started"_s, "started"_s, "canceled"_s}));
        QCOMPARE(imports.log.of(queued), (QStringList {"started"_s, "canceled"_s}));
    }

    void failuresLeaveNothing_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("source read fails at chunk 3") << 0;
        QTest::newRow("container write fails at chunk 2") << 1;
        QTest::newRow("bytes write fails at chunk 2") << 2;
        QTest::newRow("second image copy fails") << 3;
        QTest::newRow("unreadable source") << 4;
        QTest::newRow("source not there") << 5;
    }

    // A job that fails ends in importError and takes out of the container what it wrote.
    void failuresLeaveNothing()
    {
        QFETCH(int, failure);
        Imports imports;
        const QByteArray bytes = severalBlocksOfPicture();
        QVERIFY(bytes.size() > 4 * kStep);
        const QString path = imports.write("pic.bmp"_s, bytes);
        qint64 id = 0;
        switch (failure) {
        case 0:
            imports.failAt.insert(path, 3);
            id = imports.importFile(path, {0, "/f"_s});
            break;
        case 1:
            imports.files()->failWritesAfter("/f/pic.bmp"_s, 1);
            id = imports.importFile(path, {0, "/f"_s});
            break;
        case 2:
            imports.files()->failWritesAfter("/f/pic.bmp"_s, 1);
            id = imports.service.requestImportFile({bytes, "pic.bmp"_s, QString()}, {0, "/f"_s}, 1, false);
            break;
        case 3:
            imports.kit.chatsManager()->setNeededImageResizes(
                {variant(70, 70, 1, "/f/s.jpg"_s), variant(700, 700, 0, "/f/b.png"_s)});
            imports.files()->failWritesAfter("/f/b.png"_s, 1);
            id = imports.importFile(path, {3, QString()}, true);
            break;
        case 4:
            imports.unreadable.insert(path);
            id = imports.importFile(path, {0, "/f"_s});
            break;
        case 5:
            id = imports.importFile(imports.folder.filePath("gone.txt"_s), {0, "/f"_s});
            break;
        }
        QVERIFY(id != 0);
        QTRY_VERIFY(imports.log.ended(id));
        QCOMPARE(imports.log.lines.last(), "error %1"_s.arg(id));
        QCOMPARE(imports.files()->paths(), QStringList());
        QVERIFY(imports.repository->registrations.isEmpty());
    }

    // An image import writes the copies the chats area plans, at their sizes and formats, and
    // registers the picture's descriptor on the GUI thread before it finishes with the key.
    void imageImportRegistersOnTheGuiThread()
    {
        Imports imports;
        imports.kit.chatsManager()->setNeededImageResizes(
            {variant(48, 36, 1, "/r/small.jpg"_s), variant(320, 240, 0, "/r/big.png"_s)});
        const QString path = imports.write("shot.png"_s, encoded(picture(640, 480), "PNG"));
        const qint64 id = imports.importFile(path, {9, QString()}, true);
        QTRY_VERIFY(imports.log.ended(id));
        QCOMPARE(imports.log.lines.last(), "finished %1 shot.png"_s.arg(id));
        const QVariantList plan = imports.kit.chatsManager()->calls("getNeededImageResizes"_s).first().arguments;
        QCOMPARE(
            plan.mid(0, 6),
            (QVariantList {qint64(9), "shot.png"_s, int(CoreApi::SendImageFormat::WithoutAlpha), false, 640, 480}));
        QCOMPARE(describeImage(imports.files()->fileBytes("/r/small.jpg"_s)), "jpeg 48x36"_s);
        QCOMPARE(describeImage(imports.files()->fileBytes("/r/big.png"_s)), "png 320x240"_s);
        QCOMPARE(imports.repository->registrations, (QList<QPair<QString, bool>> {{"shot.png"_s, true}}));
        const ImageDescriptor descriptor = imports.repository->getImageDescriptor("shot.png"_s);
        QCOMPARE(descriptor.resizes.size(), 2);
        QCOMPARE(descriptor.resizes.last().path, "/r/big.png"_s);
    }

    // A picture is sent under a name that says what its largest copy holds: a JPEG made of a PNG
    // is a ".jpg", a copy kept in its own format keeps the name.
    void anImageIsNamedAfterItsLargestCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("smallFormat");
        QTest::addColumn<int>("largeFormat");
        QTest::addColumn<QString>("sentAs");
        QTest::newRow("a PNG made a JPEG") << "shot.png"_s << 1 << 1 << "shot.jpg"_s;
        QTest::newRow("a PNG kept a PNG") << "shot.png"_s << 1 << 0 << "shot.png"_s;
        QTest::newRow("a JPEG, upper case") << "photo.JPEG"_s << 1 << 1 << "photo.JPEG"_s;
        QTest::newRow("no suffix") << "scan"_s << 1 << 1 << "scan.jpg"_s;
        QTest::newRow("two dots") << "a.b.webp"_s << 1 << 1 << "a.b.jpg"_s;
    }
    void anImageIsNamedAfterItsLargestCopy()
    {
        QFETCH(QString, name);
        QFETCH(int, smallFormat);
        QFETCH(int, largeFormat);
        QFETCH(QString, sentAs);
        Imports imports;
        // The larger copy planned first: the order of the plan does not choose.
        imports.kit.chatsManager()->setNeededImageResizes(
            {variant(320, 240, largeFormat, "/r/big"_s), variant(48, 36, smallFormat, "/r/small"_s)});
        const QString path = imports.write(name, encoded(picture(640, 480), "PNG"));
        const qint64 id = imports.importFile(path, {9, QString()}, true);
        QTRY_VERIFY(imports.log.ended(id));
        QCOMPARE(imports.log.lines.last(), "finished %1 %2"_s.arg(id).arg(sentAs));
        QCOMPARE(imports.repository->getImageDescriptor(sentAs).resizes.size(), 2);
    }

    // A cancelled image import's job runs on past its cancel; what it reports then reaches neither
    // it nor the import after it, and it writes no copy.
    void cancelledImageImportStaysSilent()
    {
        Imports imports;
        imports.kit.chatsManager()->setNeededImageResizes({variant(40, 30, 0, "/r/copy.png"_s)});
        QSemaphore planning;
        QSemaphore release;
        imports.kit.chatsManager()->runInside("getNeededImageResizes"_s, [&] {
            planning.release();
            release.tryAcquire(1, 10000);
        });
        const qint64 first
            = imports.importFile(imports.write("a.png"_s, encoded(picture(80, 60), "PNG")), {1, {}}, true);
        QTRY_VERIFY(planning.available() > 0);
        // The job's own start report is queued to this thread before it plans: seen before the cancel.
        QTRY_COMPARE(imports.log.of(first), (QStringList {"started"_s, "started"_s}));
        imports.service.cancelImportFileToContainerRequest(first, -1);
        imports.kit.chatsManager()->setNeededImageResizes({variant(20, 15, 0, "/r/second.png"_s)});
        const qint64 second
            = imports.importFile(imports.write("b.png"_s, encoded(picture(80, 60), "PNG")), {1, {}}, true);
        release.release();
        QTRY_VERIFY(imports.log.ended(second));
        QCOMPARE(
            imports.log.lines,
            (QStringList {"started %1"_s.arg(first), "started %1"_s.arg(first), "canceled %1"_s.arg(first),
                          "started %1"_s.arg(second), "started %1"_s.arg(second), "finished %1 b.png"_s.arg(second)}));
        QTRY_COMPARE(imports.files()->paths(), QStringList {"/r/second.png"_s});
        QCOMPARE(imports.repository->registrations, (QList<QPair<QString, bool>> {{"b.png"_s, true}}));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asImage");
        // What the import ends in: "refused" (no task), "error", or "finished <thumbnail>".
        QTest::addColumn<QString>("outcome");
        QTest::newRow("empty file") << "empty"_s << false << "finished none"_s;
        QTest::newRow("dangling link") << "dangling"_s << false << "error"_s;
        QTest::newRow("pipe") << "fifo"_s << false << "refused"_s;
        QTest::newRow("device") << "device"_s << false << "refused"_s;
        QTest::newRow("directory") << "directory"_s << false << "refused"_s;
        QTest::newRow("name with a line break") << "newline"_s << false << "finished none"_s;
        QTest::newRow("name of 255 bytes") << "long"_s << false << "finished none"_s;
        QTest::newRow("truncated PNG") << "truncated"_s << false << "finished none"_s;
        QTest::newRow("40000 x 40000 declared") << "huge"_s << false << "finished none"_s;
        QTest::newRow("40000 x 40000 declared as image") << "huge"_s << true << "error"_s;
        QTest::newRow("gif of 1000 frames") << "gif"_s << false << "finished png 32x32"_s;
        QTest::newRow("image for a chat not there") << "picture"_s << true << "finished no copies"_s;
        QTest::newRow("empty bytes") << "nobytes"_s << false << "refused"_s;
        QTest::newRow("bytes without a name") << "noname"_s << false << "refused"_s;
        QTest::newRow("bytes named a directory") << "dirname"_s << false << "refused"_s;
    }

    // What a user's disk or a paste may hand over: never a crash, never a stuck job.
    void badInput()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asImage);
        QFETCH(QString, outcome);
        Imports imports;
        QString path;
        ImportSource source;
        if (kind == "empty"_s) {
            path = imports.write("empty.png"_s, QByteArray());
        } else if (kind == "dangling"_s) {
            path = imports.folder.filePath("link.txt"_s);
            QVERIFY(QFile::link(imports.folder.filePath("nowhere"_s), path));
        } else if (kind == "fifo"_s) {
            path = imports.folder.filePath("pipe"_s);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "device"_s) {
            path = "/dev/null"_s;
        } else if (kind == "directory"_s) {
            path = imports.folder.path();
        } else if (kind == "newline"_s) {
            path = imports.write("two\nlines.txt"_s, "x");
        } else if (kind == "long"_s) {
            path = imports.write(QString(251, QLatin1Char('n')) + ".txt"_s, "x");
        } else if (kind == "truncated"_s) {
            path = imports.write("cut.png"_s, encoded(picture(300, 300), "PNG").left(60));
        } else if (kind == "huge"_s) {
            path = imports.write("huge.png"_s, pngHeaderOnly(40000, 40000));
        } else if (kind == "gif"_s) {
            media_test::ClipFolder clips;
            const QString gif
                = clips.clip("frames.gif", {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v", "1000"});
            QVERIFY(!gif.isEmpty());
            QFile clip(gif);
            QVERIFY(clip.open(QIODevice::ReadOnly));
            path = imports.write("frames.gif"_s, clip.readAll());
        } else if (kind == "picture"_s) {
            path = imports.write("p.png"_s, encoded(picture(50, 50), "PNG"));
        } else if (kind == "nobytes"_s) {
            source.fileName = "a.txt"_s;
        } else if (kind == "noname"_s) {
            source.data = "x";
        } else if (kind == "dirname"_s) {
            source = {"x", "folder/"_s, QString()};
        }
        if (!path.isEmpty())
            source.filePath = path;
        const qint64 id = imports.service.requestImportFile(source, {999, QString()}, 1, asImage);
        if (outcome == "refused"_s) {
            QCOMPARE(id, qint64(0));
            QCoreApplication::processEvents();
            QVERIFY(imports.log.lines.isEmpty());
            return;
        }
        QVERIFY(id != 0);
        QTRY_VERIFY_WITH_TIMEOUT(imports.log.ended(id), 20000);
        if (outcome == "error"_s) {
            QCOMPARE(imports.log.lines.last(), "error %1"_s.arg(id));
            QCOMPARE(imports.files()->paths(), QStringList());
            return;
        }
        const QString written = imports.log.finished.value(id);
        QVERIFY(!written.isEmpty());
        if (outcome == "finished no copies"_s) {
            QCOMPARE(written, "p.png"_s);
            QCOMPARE(imports.repository->getImageDescriptor(written).resizes.size(), 0);
            return;
        }
        QCOMPARE(written, "/.chats/999/"_s + QFileInfo(path).fileName());
        QCOMPARE(imports.files()->fileBytes(written), fileBytesOf(path));
        QCOMPARE("finished "_s + describeImage(imports.files()->thumbnailOf(written)), outcome);
    }

private:
    static QByteArray fileBytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

ZORBEL_TEST(TstContainerFileImport)
#include "tst_container_file_import.moc"
