/*
 * Checks the files controller's listings, sorts, totals, forwards and path handling against a real
 * container filled with nine small files in /d. A listing call sets the current path and keeps the
 * listed records and their total; later questions by id or for the size are answered from that
 * state, and container events keep it up to date. Tests therefore depend on which listing came
 * last, and the helper that looks up an id makes a new one. Where the container would announce a
 * file too early or not at all, a test blocks its signals and emits the event itself.
 */
#include "container_files.h"
#include "messages_model_fixture.h"
#include "service_core_fixture.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/files_controller.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CoreApi::FileInfo;
using CoreApi::FileListSelectType;
using CoreApi::FileListSortType;
using CoreApi::FilesController;
using CoreApi::MessageForwardResult;
using zorbel::test::ServiceCoreFixture;

namespace {

// One file of the directory /d that every test starts with; the name is joined to "/d/" when it is
// stored.
struct StoredFile
{
    QString name;
    QString type;
    // The length is what counts for sizes. The entries of kFiles are 1 to 9 bytes long, each
    // length once, so the size sort has a single right order and the whole directory totals 45.
    QByteArray bytes;
};

// Peers' names and types among them: they are plain text to the listing.
const QList<StoredFile> kFiles {
    {"Photo.JPG"_s, "image/jpeg"_s, "12345"},
    {"scan.png"_s, "Image/png"_s, "1"},
    {"voice.ogg"_s, "com.zorbel.voicemessage"_s, "123"},
    {"clip.mp4"_s, "video/mp4"_s, "1234567"},
    {"song.mp3"_s, "audio/mpeg"_s, "12"},
    {"notes.txt"_s, "text/plain"_s, "123456"},
    {"x1"_s, "text/plain"_s, "1234"},
    {"x."_s, "text/plain"_s, "123456789"},
    {"%' OR 1=1 --"_s, "text/plain"_s, "12345678"},
};

} // namespace

// The files area over a container of its own with a messages model over it, on the test's thread.
class TstFilesController : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessagesModelFixture> f_;
    // Declared after the fixture whose container and model it works over, so it is destroyed
    // first, in the same order as in cleanup().
    std::unique_ptr<FilesController> files_;

    // Stores the file whole, then announces it as the container would: the container itself
    // announces a new file when it is opened for writing, before its size is known.
    bool add(const QString &path, const QString &type, const QByteArray &bytes)
    {
        {
            // The inner block ends the silence before the signal below is emitted; under the
            // blocker that emission would reach no one either.
            const QSignalBlocker quiet(f_->container().get());
            if (!store(path, type, bytes))
                return false;
        }
        // The event carries the directory and the bare name apart: "/d/late.bin" goes out as "/d"
        // and "late.bin".
        emit f_->container()->callbackFileAdded(QFileInfo(path).path(), QFileInfo(path).fileName());
        return true;
    }

    // Returns false at the first step that fails. Unlike add(), it leaves the container's signals
    // alone, so a caller with a live listing has to block them if they would disturb it.
    bool store(const QString &path, const QString &type, const QByteArray &bytes, const QByteArray &thumbnail = {})
    {
        const QString directory = QFileInfo(path).path();
        if (!f_->container()->pathExist(directory) && !f_->container()->createDirectory(directory))
            return false;
        auto file = f_->container()->getFileDescriptor(path);
        file->setFileType(type);
        // The chain stops at the first failure. Closing counts as well, since the file is wanted
        // whole before anyone is told of it.
        if (file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess || file->write(bytes) != CoreApi::FileSuccess
            || file->close() != CoreApi::FileSuccess)
            return false;
        // Without a thumbnail there is nothing more to do, and the file counts as stored.
        return thumbnail.isEmpty() || f_->container()->setThumbnail(path, thumbnail);
    }

    // An id the controller holds no record of gives an empty name, so it shows up as an empty
    // entry in the comparison.
    QStringList namesOf(const QList<qint64> &ids)
    {
        QStringList names;
        for (const qint64 id : ids)
            names.append(files_->getFileInfoById(id).name);
        return names;
    }

    // Looks the id up by making a new listing of /d, which replaces the controller's current one;
    // a test that needs a wider listing has to ask for it afterwards. The answer is -1 unless
    // exactly one file matches: "notes" finds notes.txt, while "s" would match several.
    qint64 idOf(const QString &name)
    {
        const auto listed
            = files_->getFilesIdsList(QStringLiteral("/d"), name, FileListSelectType::All, FileListSortType::Name);
        return listed.value.size() == 1 ? listed.value.first() : -1;
    }

private slots:
    void init()
    {
        f_ = std::make_unique<MessagesModelFixture>();
        // Stored before the controller exists, so none of these files reaches it as an event.
        for (const StoredFile &file : kFiles)
            QVERIFY(store(QStringLiteral("/d/") + file.name, file.type, file.bytes));
        // A directory inside /d, which the listings must leave out: none of the expected names is
        // "sub".
        QVERIFY(f_->container()->createDirectory(QStringLiteral("/d/sub")));
        QVERIFY(f_->container()->createDirectory(QStringLiteral("/other")));
        files_ = std::make_unique<FilesController>(nullptr, f_->container(), f_->model);
        QVERIFY(files_->initialize());
    }

    void cleanup()
    {
        // The controller goes first, while the container and model it was given by the fixture are
        // still there.
        files_.reset();
        f_.reset();
    }

    void aListingKeepsWhatTheFilterAndSelectTypeSelect_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<FileListSelectType>("selectType");
        QTest::addColumn<QStringList>("names");
        // Already in the order of the name sort, which is descending, because the test compares
        // lists and not sets.
        const QStringList all {"x1"_s,        "x."_s,        "voice.ogg"_s, "song.mp3"_s,    "scan.png"_s,
                               "Photo.JPG"_s, "notes.txt"_s, "clip.mp4"_s,  "%' OR 1=1 --"_s};
        QTest::newRow("all") << ""_s << FileListSelectType::All << all;
        QTest::newRow("links as all") << ""_s << FileListSelectType::Links << all;
        QTest::newRow("phones as all") << ""_s << FileListSelectType::Phones << all;
        QTest::newRow("unknown select type as all") << ""_s << FileListSelectType(9) << all;
        // scan.png is left out because its type is "Image/png" with a capital, although its name
        // looks like an image's.
        QTest::newRow("images, case-sensitive type")
            << ""_s << FileListSelectType::Images << QStringList {"Photo.JPG"_s};
        QTest::newRow("voice") << ""_s << FileListSelectType::Voice << QStringList {"voice.ogg"_s};
        // Media takes the audio and the video type. voice.ogg has a type of its own and is found
        // by Voice alone.
        QTest::newRow("media, not voice")
            << ""_s << FileListSelectType::Media << QStringList {"song.mp3"_s, "clip.mp4"_s};
        // The filter ignores case, unlike the type: "O" finds the small letter in song.mp3 and the
        // capital in the name with the quote.
        QTest::newRow("filter in capitals")
            << "O"_s << FileListSelectType::All
            << QStringList {"voice.ogg"_s, "song.mp3"_s, "Photo.JPG"_s, "notes.txt"_s, "%' OR 1=1 --"_s};
        QTest::newRow("filter and type") << "PHOTO"_s << FileListSelectType::Images << QStringList {"Photo.JPG"_s};
        // Were the filter used as a pattern or put into a query unescaped, the percent sign or the
        // quote would change what is found. As plain text the two characters match the one name
        // that contains them.
        QTest::newRow("filter as plain text") << "%'"_s << FileListSelectType::All << QStringList {"%' OR 1=1 --"_s};
        QTest::newRow("nothing") << "zzz" << FileListSelectType::All << QStringList();
    }

    void aListingKeepsWhatTheFilterAndSelectTypeSelect()
    {
        QFETCH(QString, filter);
        QFETCH(FileListSelectType, selectType);
        QFETCH(QStringList, names);
        const auto listed = files_->getFilesIdsList(QStringLiteral("/d"), filter, selectType, FileListSortType::Name);
        QCOMPARE(listed.result, CoreApi::APIResult::Ok);
        QCOMPARE(namesOf(listed.value), names);
        // The expected total is summed from the table by name. For Media that is 2 bytes of
        // song.mp3 and 7 of clip.mp4, so 9.
        qint64 total = 0;
        for (const StoredFile &file : kFiles) {
            if (names.contains(file.name))
                total += file.bytes.size();
        }
        // Asked with the listing's own arguments, so the total has to agree with the listing just
        // compared.
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), filter, selectType), total);
        QCOMPARE(files_->getCurrentPath(), QStringLiteral("/d"));
    }

    void everySortIsDescending()
    {
        const auto list = [this](FileListSortType sort) {
            return files_->getFilesIdsList(QStringLiteral("/d"), QString(), FileListSelectType::All, sort).value;
        };
        // Names lower-cased, then by code unit: "x1" before "x.", "Photo.JPG" where "photo.jpg" would be.
        QCOMPARE(namesOf(list(FileListSortType::Name)),
                 (QStringList {"x1"_s, "x."_s, "voice.ogg"_s, "song.mp3"_s, "scan.png"_s, "Photo.JPG"_s, "notes.txt"_s,
                               "clip.mp4"_s, "%' OR 1=1 --"_s}));
        // Types are compared and not names, because four files share text/plain and their order
        // among themselves is not fixed here.
        QStringList types;
        for (const qint64 id : list(FileListSortType::Type))
            types.append(files_->getFileInfoById(id).type);
        QCOMPARE(types.first(), QStringLiteral("video/mp4"));
        // Types are sorted with their case, unlike names: a capital letter has a lower code than
        // any small one, so "Image/png" comes last when descending.
        QCOMPARE(types.last(), QStringLiteral("Image/png"));
        // Read from the back the list must be ascending. Equal neighbours are allowed, which the
        // repeated types need.
        QVERIFY(std::is_sorted(types.rbegin(), types.rend()));
        QList<qint64> sizes;
        for (const qint64 id : list(FileListSortType::Size))
            sizes.append(files_->getFileInfoById(id).size);
        QCOMPARE(sizes, (QList<qint64> {9, 8, 7, 6, 5, 4, 3, 2, 1}));
        QList<QDateTime> stamps;
        for (const qint64 id : list(FileListSortType::DateTime))
            stamps.append(files_->getFileInfoById(id).dateTimeCreate);
        // The files are stored one right after another and may share a time stamp, so the check
        // asks for no rise in the order and names no file.
        QVERIFY(std::is_sorted(stamps.rbegin(), stamps.rend()));
        // Any other sort keeps the container's order.
        QList<qint64> containerOrder;
        // The container's own list includes the directory "sub", which has to be dropped before
        // the two orders can match.
        for (const FileInfo &info : f_->container()->getFileInfosV2(QStringLiteral("/d"))) {
            if (!info.isFolder)
                containerOrder.append(info.id);
        }
        QCOMPARE(list(FileListSortType(7)), containerOrder);
    }

    void aMissingPathKeepsThePreviousListingAndTotalsMinusOne()
    {
        // Five names contain an "o", in either case. By size, descending, the first is the 8-byte
        // file with the quote in its name, which is looked up again below.
        const auto first = files_->getFilesIdsList(QStringLiteral("/d"), QStringLiteral("o"), FileListSelectType::All,
                                                   FileListSortType::Size);
        QCOMPARE(first.value.size(), 5);
        const auto missing = files_->getFilesIdsList(QStringLiteral("/nowhere"), QString(), FileListSelectType::All,
                                                     FileListSortType::Size);
        QCOMPARE(missing.result, CoreApi::APIResult::InvalidId);
        QVERIFY(missing.value.isEmpty());
        // The failed call must not move the current path, and the ids handed out before it must
        // still lead to their records.
        QCOMPARE(files_->getCurrentPath(), QStringLiteral("/d"));
        QCOMPARE(files_->getFileInfoById(first.value.first()).name, QStringLiteral("%' OR 1=1 --"));
        // The same arguments as the kept listing: answered from the total, now -1.
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("o"), FileListSelectType::All), -1);
    }

    void theListSizeListsAgainForOtherArguments()
    {
        files_->getFilesIdsList(QStringLiteral("/d"), QString(), FileListSelectType::All, FileListSortType::Name);
        // Added through the event and not by a new listing, so the 55 below is 45 from the start
        // plus 10 from the event.
        QVERIFY(add(QStringLiteral("/d/late.bin"), QStringLiteral("application/octet-stream"), "1234567890"));
        // The listing's own arguments: its total, kept in step by the container's event.
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QString(), FileListSelectType::All), 45 + 10);
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("LATE"), FileListSelectType::All), 10);
        // The trailing slash names the same directory, so the answer is the same.
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d/"), QStringLiteral("LATE"), FileListSelectType::All), 10);
        // Three names contain an "x", but all of them are text/plain. A directory that exists but
        // has no match totals 0; -1 is kept for a missing path.
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("x"), FileListSelectType::Media), 0);
        QVERIFY(files_->getFileInfoById(idOf(QStringLiteral("late"))).name == QStringLiteral("late.bin"));
    }

    void eventsKeepTheTotalAndTheRecordsInStep()
    {
        files_->getFilesIdsList(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All,
                                FileListSortType::Name);
        // The names with an "s" are scan.png, song.mp3 and notes.txt, of 1, 2 and 6 bytes, so the
        // total starts at 9.
        const qint64 total
            = files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All);
        QSignalSpy inserted(files_.get(), &FilesController::callbackFileWithIdInserted);
        QSignalSpy removed(files_.get(), &FilesController::callbackFileWithIdRemoved);
        QSignalSpy listChanged(files_.get(), &FilesController::callbackFileListChanged);
        QList<qint64> seenSizes;
        // The slot asks the controller from inside the signal. The record and the total must
        // therefore be updated before the signal goes out; updating them after it would show the
        // old sizes here.
        connect(files_.get(), &FilesController::callbackFileWithIdChanged, this, [&](qlonglong id, bool sorted) {
            QVERIFY(sorted);
            seenSizes.append(files_->getFileInfoById(id).size);
            seenSizes.append(
                files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All));
        });

        // Added: kept by the filter, then one it drops.
        QVERIFY(add(QStringLiteral("/d/best.txt"), QStringLiteral("text/plain"), "1234567890"));
        QVERIFY(add(QStringLiteral("/d/other.txt"), QStringLiteral("text/plain"), "12"));
        // best.txt contains an "s" and is inserted; other.txt has none, so it raises no signal and
        // adds nothing to the total.
        QCOMPARE(inserted.count(), 1);
        const qint64 best = inserted.at(0).at(0).toLongLong();
        QCOMPARE(files_->getFileInfoById(best).name, QStringLiteral("best.txt"));
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All),
                 total + 10);
        emit f_->container()->callbackFileSystemChanged(QStringLiteral("/other"));
        emit f_->container()->callbackFileSystemChanged(QStringLiteral("/d"));
        // Two directories were reported as changed, but just the one being listed is passed on.
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(listChanged.at(0).at(0).toString(), QStringLiteral("/d"));

        // Changed: grown by 100 bytes, seen from within the signal.
        {
            // The container announces no change of its own; the test does, once the file grew.
            const QSignalBlocker quiet(f_->container().get());
            // Writes the file anew with 110 bytes in place of 10. The blocker keeps the events of
            // opening and writing away from the controller, so the emission below is the only one
            // it sees.
            QVERIFY(store(QStringLiteral("/d/best.txt"), QStringLiteral("text/plain"), QByteArray(110, 'b')));
        }
        // Here the second argument is the whole path, while the added and removed events carry the
        // bare name.
        emit f_->container()->callbackFileChanged(QStringLiteral("/d"), QStringLiteral("/d/best.txt"));
        // One signal gave both values: the record's new size, and the total of 9 bytes for the old
        // files plus 110.
        QCOMPARE(seenSizes, (QList<qint64> {110, total + 110}));

        // Removed: one the filter excluded changes nothing, a listed one leaves.
        QVERIFY(f_->container()->removeFile(QStringLiteral("/d/x1")));
        QCOMPARE(removed.count(), 0);
        QVERIFY(f_->container()->removeFile(QStringLiteral("/d/best.txt")));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toLongLong(), best);
        // The record leaves together with its size: the id no longer gives a name, and the total
        // is back at 9.
        QCOMPARE(files_->getFileInfoById(best).name, QString());
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All), total);

        // Another directory's events, and directory events, change nothing.
        const int changes = listChanged.count();
        // The name passes the filter "s", so the directory alone is what keeps this file out of
        // the listing.
        QVERIFY(add(QStringLiteral("/other/sample.txt"), QStringLiteral("text/plain"), "123"));
        // song.mp3 is listed, but in /d. Matching the event by name without its directory would
        // drop the wrong file.
        emit f_->container()->callbackFileRemoved(QStringLiteral("/other"), QStringLiteral("song.mp3"));
        // The directory events carry the name of a listed file on purpose: they must not be
        // handled like the file events of the same shape.
        emit f_->container()->callbackDirectoryAdded(QStringLiteral("/d"), QStringLiteral("song.mp3"));
        emit f_->container()->callbackDirectoryRemoved(QStringLiteral("/d"), QStringLiteral("song.mp3"));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(listChanged.count(), changes);
        QCOMPARE(files_->getFileListSize(QStringLiteral("/d"), QStringLiteral("s"), FileListSelectType::All), total);
        QCOMPARE(files_->getFileInfoById(idOf(QStringLiteral("song"))).name, QStringLiteral("song.mp3"));
    }

    // A listed file is found in the directory it was listed from, also after the current path moved.
    void listedFilesAreFoundInTheirListingsDirectory()
    {
        f_->singleChat(5, 500, f_->peerHash());
        // The same name in two directories, with different bytes and thumbnails, shows which
        // directory a lookup by id really went to.
        QVERIFY(store(QStringLiteral("/a/doc.pdf"), QStringLiteral("application/pdf"), "%PDF-a", "thumb a"));
        QVERIFY(store(QStringLiteral("/b/doc.pdf"), QStringLiteral("application/pdf"), "%PDF-b", "thumb b"));
        const auto listed
            = files_->getFilesIdsList(QStringLiteral("/a"), QString(), FileListSelectType::All, FileListSortType::Name);
        QCOMPARE(listed.value.size(), 1);
        QVERIFY(files_->setCurrentPath(QStringLiteral("/b/")));
        // The trailing slash is taken off when the path is kept.
        QCOMPARE(files_->getCurrentPath(), QStringLiteral("/b"));
        QCOMPARE(files_->getThumbnailById(listed.value.first()), QByteArray("thumb a"));
        QVERIFY(files_->fileExist(QStringLiteral("doc.pdf"))); // the current directory's, /b's
        QCOMPARE(files_->forwardFile(listed.value.first(), 5), MessageForwardResult::Ok);
        QCOMPARE(f_->api->sentMessages().size(), 1);
        // Forwarding puts a copy into the chat's own directory. Its bytes are those of /a, though
        // the current path was /b by then.
        QCOMPARE(readContainerFile(*f_->container(), QStringLiteral("/.chats/5/doc.pdf")), QByteArray("%PDF-a"));
        // An id of no listing: no file system or model call.
        QCOMPARE(files_->getThumbnailById(424242), QByteArray());
        // An unknown id is answered with a failure and nothing is sent, so the count below stays
        // at 1.
        QCOMPARE(files_->forwardFile(424242, 5), MessageForwardResult::FileForwardFailed);
        QCOMPARE(f_->api->sentMessages().size(), 1);
    }

    void filesGoToChatsChatMajor()
    {
        for (const qint64 chat : {5, 6, 7})
            f_->singleChat(chat, chat * 100, f_->peerHash());
        const qint64 first = idOf(QStringLiteral("notes"));
        const qint64 second = idOf(QStringLiteral("scan"));
        // Each idOf() call above left a listing of a single file. Listing all of /d again brings
        // both ids into the current one.
        files_->getFilesIdsList(QStringLiteral("/d"), QString(), FileListSelectType::All, FileListSortType::Name);
        {
            // Still listed, but gone from the container: every forward of it fails.
            const QSignalBlocker quiet(f_->container().get());
            // Blocking the container's signals keeps the controller from dropping the record, so
            // the forward gets as far as the container and fails there.
            QVERIFY(f_->container()->removeFile(QStringLiteral("/d/scan.png")));
        }
        using R = MessageForwardResult;
        // The results go chat by chat, with the files in order inside each: both files for chat 5,
        // then for 6, then for 7. A failed file does not stop the ones after it.
        QCOMPARE(files_->forwardFiles({first, second}, {5, 6, 7}),
                 (QList<R> {R::Ok, R::FileForwardFailed, R::Ok, R::FileForwardFailed, R::Ok, R::FileForwardFailed}));
        QCOMPARE(f_->api->sentMessages().size(), 3);
        // With no files or no chats there is no pair to forward, and so no result.
        QVERIFY(files_->forwardFiles({}, {5}).isEmpty());
        QVERIFY(files_->forwardFiles({first}, {}).isEmpty());
    }

    void relativePathsJoinTheCurrentPath()
    {
        // No listing has been made yet, and a relative name is then joined to the root.
        QVERIFY(files_->createDirectory(QStringLiteral("top")));
        QVERIFY(f_->container()->pathExist(QStringLiteral("/top")));
        QVERIFY(files_->setCurrentPath(QStringLiteral("/d")));
        QVERIFY(files_->fileExist(QStringLiteral("song.mp3")));
        QCOMPARE(files_->getFileSize(QStringLiteral("song.mp3")).value, qint64(2));
        // An absolute path is used as it is and not joined to the current one.
        QCOMPARE(files_->getFileType(QStringLiteral("/d/voice.ogg")).value, QStringLiteral("com.zorbel.voicemessage"));
        QVERIFY(!files_->createDirectory(QString()));
        // The refused move must leave the file where it was, since the next line moves it with
        // success.
        QVERIFY(!files_->moveFile(QStringLiteral("song.mp3"), QString()));
        QVERIFY(files_->moveFile(QStringLiteral("song.mp3"), QStringLiteral("/other/song.mp3")));
        QVERIFY(files_->getFile(QStringLiteral("notes.txt")));
        // A missing directory is refused and the current path stays, so relative names keep their
        // meaning.
        QVERIFY(!files_->setCurrentPath(QStringLiteral("/nowhere")));
        QCOMPARE(files_->getCurrentPath(), QStringLiteral("/d"));
    }

    void aUrlBecomesItsUtf8BytesInHex()
    {
        // Two lower-case hex digits per byte, with no separator: "a" is 61, "b" is 62 and "c" is
        // 63.
        QCOMPARE(FilesController::convertUrlToFileName(QStringLiteral("abc")), QStringLiteral("616263"));
        QCOMPARE(FilesController::convertUrlToFileName(QString()), QString());
        // The accented letter is two bytes in UTF-8, c3 and a9. The slash becomes 2f, so it cannot
        // split the result into directories.
        QCOMPARE(FilesController::convertUrlToFileName(QStringLiteral("\u00e9/")), QStringLiteral("c3a92f"));
    }

    void theCoreHandsOutItsFilesArea()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        const auto area = fixture->core()->createFilesManager();
        QVERIFY(area && area->isInitialized());
        qlonglong size = 0;
        // Starts from 0, so the -1 compared below comes from the area itself. The call runs on the
        // core's thread, and the size is read after it has finished.
        fixture->onCoreThread([&] { size = area->getFileListSize(QStringLiteral("/no such dir"), QString(), {}); });
        QCOMPARE(size, -1);
    }
};

ZORBEL_TEST(TstFilesController)
#include "tst_files_controller.moc"
