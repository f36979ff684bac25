/*
 * Checks the byte rows in which the upload and download queues keep their items, and the device
 * lists read by DevicesInfo. Recorded rows of older and newer forms go through fromByteArray and
 * are compared with the fixture's sample objects, while toByteArray must reproduce the newest form
 * byte for byte. Damaged rows are made from good ones by cutting them or overwriting a count, a
 * length or a kind, and must be refused whole. A row does not contain its own id, so the id is
 * passed in beside the bytes.
 */
#include "message_records_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi::ApiV2;
using namespace messagerecordsfixture;

namespace {

// Replaces the 32-bit count or length that stands just before the first occurrence of marker.
QByteArray forgeCountBefore(QByteArray bytes, const QByteArray &marker, int back, quint32 count)
{
    // back is the distance from the marker to the number: 4 for a text's own length, 8 for a
    // list's count, since the first item's length stands between. The array is taken by value, so
    // the caller's row stays intact.
    const int at = bytes.indexOf(marker) - back;
    // A missing marker makes indexOf return -1 and the position negative, which would mean that
    // the recorded row no longer holds the text the test looks for.
    Q_ASSERT(at >= 0);
    // QDataStream writes numbers with the high byte first by default, so 0x40000000 becomes the
    // bytes 40 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(count >> (24 - 8 * i));
    return bytes;
}

// Gives a text as QDataStream stores it after the length, two bytes per unit and the high one
// first, so that it can be searched for in a row. The slash, for example, becomes 00 2f.
QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return bytes;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which Qt Test then runs once
// per table row.
class TstMessageRecordRows : public QObject
{
    Q_OBJECT

private slots:
    // The columns hold what differs between the forms; all other fields are compared with
    // sampleUpload in the test itself. A value that a form does not supply is expected at its
    // default.
    void uploadRowsOfEveryFormAreRead_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("blocksPath");
        QTest::addColumn<QByteArray>("headerHash");
        QTest::addColumn<bool>("priority");
        QTest::addColumn<qint64>("messageFilesSize");
        QTest::addColumn<qint64>("messageFilesSent");
        QTest::addColumn<QByteArrayList>("mentions");
        QTest::addColumn<qint64>("firstRowId");
        // Form 2 gives no header hash of its own. When the directory's name is the hash in hex, it
        // is recovered from there: "/up/a1b2c3d4e5" yields the five bytes a1 b2 c3 d4 e5.
        QTest::newRow("2, directory named after the header")
            << fixture("upload_row_v2_hex_dir.bin") << "/up/a1b2c3d4e5" << QByteArray::fromHex("a1b2c3d4e5") << false
            << qint64(0) << qint64(0) << QByteArrayList() << qint64(0);
        // Here the directory is named after the message id, which must not be mistaken for a hash,
        // so the hash stays empty.
        QTest::newRow("2, directory named after the message")
            << fixture("upload_row_v2_message_dir.bin") << "/up/987654321012/0" << QByteArray() << false << qint64(0)
            << qint64(0) << QByteArrayList() << qint64(0);
        // From this form on the hash is expected although the path does not contain it.
        QTest::newRow("3") << fixture("upload_row_v3.bin") << "/up/987654321012/0" << QByteArray(32, '\x11') << false
                           << qint64(0) << qint64(0) << QByteArrayList() << qint64(0);
        QTest::newRow("6") << fixture("upload_row_v6.bin") << "/up/987654321012/0" << QByteArray(32, '\x11') << true
                           << qint64(4096) << qint64(1024) << QByteArrayList {"m1", "m2"} << qint64(0);
        // The newest form adds the first row id, 21, to what form 6 gives.
        QTest::newRow("7") << fixture("upload_row_v7.bin") << "/up/987654321012/0" << QByteArray(32, '\x11') << true
                           << qint64(4096) << qint64(1024) << QByteArrayList {"m1", "m2"} << qint64(21);
    }

    void uploadRowsOfEveryFormAreRead()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, blocksPath);
        QFETCH(QByteArray, headerHash);
        QFETCH(bool, priority);
        QFETCH(qint64, messageFilesSize);
        QFETCH(qint64, messageFilesSent);
        QFETCH(QByteArrayList, mentions);
        QFETCH(qint64, firstRowId);

        // The result is empty when the row is refused, so it is checked before anything is read
        // through it.
        const auto upload = PendingUpload::fromByteArray(31, row);
        QVERIFY(upload);
        const PendingUpload expected = sampleUpload();
        QCOMPARE(upload->rowId, qint64(31));
        const auto &a = upload->attributes;
        QCOMPARE(a.fileName, expected.attributes.fileName);
        QCOMPARE(a.mimeType, expected.attributes.mimeType);
        QCOMPARE(a.senderDisplayName, expected.attributes.senderDisplayName);
        QCOMPARE(a.thumbnail, expected.attributes.thumbnail);
        QCOMPARE(a.content, expected.attributes.content);
        QCOMPARE(a.messageAttributes, expected.attributes.messageAttributes);
        QCOMPARE(a.senderMessageId, expected.attributes.senderMessageId);
        QCOMPARE(a.localChatId, expected.attributes.localChatId);
        QCOMPARE(a.previewId, expected.attributes.previewId);
        QCOMPARE(a.previewData, expected.attributes.previewData);
        QCOMPARE(a.secretChat, true);
        QCOMPARE(a.previewUrl, expected.attributes.previewUrl);
        QCOMPARE(a.isGroupChat, false);
        const auto &d = upload->destination;
        QCOMPARE(d.senderHash, expected.destination.senderHash);
        QCOMPARE(d.receivers, expected.destination.receivers);
        QCOMPARE(d.targetDeviceId, expected.destination.targetDeviceId);
        QCOMPARE(d.destinationData, expected.destination.destinationData);
        QCOMPARE(d.noPush, true);
        QCOMPARE(upload->filePath, expected.filePath);
        QCOMPARE(upload->blocksPath, blocksPath);
        QCOMPARE(upload->headerHash, headerHash);
        QCOMPARE(upload->encryptedSize, expected.encryptedSize);
        QCOMPARE(upload->sourceSize, expected.sourceSize);
        QCOMPARE(upload->blocksCount, expected.blocksCount);
        QCOMPARE(upload->uploadedBytes, expected.uploadedBytes);
        QCOMPARE(upload->fileHash, expected.fileHash);
        QCOMPARE(upload->editedServerMessageId, expected.editedServerMessageId);
        QCOMPARE(upload->priority, priority);
        QCOMPARE(upload->messageFilesSize, messageFilesSize);
        QCOMPARE(upload->messageFilesSent, messageFilesSent);
        QCOMPARE(upload->mentionList, mentions);
        // This decides the place in the queue: the form 7 row, stored under 31 but first under 21,
        // sorts at 21, while the older rows have zero here and sort at 31.
        QCOMPARE(upload->firstRowId, firstRowId);
        // A row of an older form stands in its queue where its own id puts it.
        QCOMPARE(upload->queueOrder(), firstRowId != 0 ? firstRowId : qint64(31));
        // What no row carries starts afresh; the queues fill the key set from the cache.
        QCOMPARE(upload->state.load(), PendingUpload::New);
        QCOMPARE(upload->certificatesInfo.chatId, qint64(-1));
        QVERIFY(upload->uploadUrl.isEmpty() && upload->downloadUrl.isEmpty() && upload->fileId.isEmpty());
        QCOMPARE(upload->retryCount, quint16(0));
    }

    void uploadRowIsWrittenInTheNewestForm()
    {
        PendingUpload upload = sampleUpload();
        // The row id is not written either, so the bytes must match the recorded row whatever id
        // is set.
        upload.rowId = 8;
        // Kept in memory only.
        upload.attributes.receivers = {"listed"};
        upload.attributes.editMessageId = 99;
        upload.destination.destinationRef = 12;
        upload.retryCount = 3;
        QCOMPARE(upload.toByteArray(), fixture("upload_row_v7.bin"));

        // Reading under another id stands for a row stored again: rowId becomes 40 while
        // firstRowId stays 21, so the upload keeps its earlier place. Fields kept in memory only
        // return to their defaults.
        const auto read = PendingUpload::fromByteArray(40, upload.toByteArray());
        QVERIFY(read);
        QCOMPARE(read->rowId, qint64(40));
        QVERIFY(read->attributes.receivers.isEmpty());
        QCOMPARE(read->attributes.editMessageId, qint64(0));
        QCOMPARE(read->destination.destinationRef, qint64(0));
        QCOMPARE(read->retryCount, quint16(0));
        QCOMPARE(read->firstRowId, qint64(21));
        // Writing what was read must give the same bytes, or a row would change each time it is
        // loaded and stored.
        QCOMPARE(read->toByteArray(), fixture("upload_row_v7.bin"));
    }

    void downloadRowsOfBothFormsAreRead_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("second");
        QTest::newRow("1") << fixture("download_row_v1.bin") << false;
        QTest::newRow("2") << fixture("download_row_v2.bin") << true;
    }

    void downloadRowsOfBothFormsAreRead()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, second);

        const auto item = FileForDeviceExInternal2::fromByteArray(12, row);
        QVERIFY(item);
        const FileForDeviceExInternal2 expected = sampleItem();
        // The comparisons inside the helper return from the helper alone when they fail, so the
        // test has to ask for a failure and leave by itself.
        compareDeviceFile(*item, expected);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(item->rowId, qint64(12));
        QCOMPARE(item->rowFlags, expected.rowFlags);
        QCOMPARE(item->partCount, expected.partCount);
        QCOMPARE(item->retryCount, expected.retryCount);
        QCOMPARE(item->blockDir, expected.blockDir);
        QCOMPARE(item->origin, expected.origin);
        QCOMPARE(item->headerRequested, true);
        // stopped and the number after it belong to the running item and not to the row, so they
        // are at their defaults after reading.
        QCOMPARE(item->stopped, false);
        QCOMPARE(item->getChatMessagesAptiCallOpaueData, quint64(0));
        // Form 1 lacks the fields compared below, so for it they must equal those of a newly made
        // item; for form 2 they must equal the sample's.
        const FileForDeviceExInternal2 fresh;
        const FileForDeviceExInternal2 &carried = second ? expected : fresh;
        QCOMPARE(item->fullMessage, carried.fullMessage);
        QCOMPARE(item->resizeNumber, carried.resizeNumber);
        QCOMPARE(item->downloadUrl, carried.downloadUrl);
        QCOMPARE(item->files, carried.files);
        QCOMPARE(item->extraText1, carried.extraText1);
        QCOMPARE(item->extraText2, carried.extraText2);
        QCOMPARE(item->messageTime, carried.messageTime);
    }

    void downloadRowIsWrittenInTheNewestForm()
    {
        FileForDeviceExInternal2 item = sampleItem();
        item.rowId = 5;
        // Set to values other than the defaults to show that neither reaches the bytes: the result
        // must still be the recorded row.
        item.stopped = true;
        item.getChatMessagesAptiCallOpaueData = 17;
        QCOMPARE(item.toByteArray(), fixture("download_row_v2.bin"));

        // A header item keeps no time: it must not come back at the epoch.
        item.messageTime = QDateTime();
        const auto read = FileForDeviceExInternal2::fromByteArray(6, item.toByteArray());
        QVERIFY(read);
        QVERIFY(read->messageTime.isNull());
        QCOMPARE(read->stopped, false);
        QCOMPARE(read->getChatMessagesAptiCallOpaueData, quint64(0));
    }

    // A row is accepted whole or not at all. Each length from zero to one byte short is tried, so
    // a cut between two fields is refused as surely as one inside a field.
    void rowsCutAnywhereAreRefused()
    {
        const QByteArray upload = fixture("upload_row_v7.bin");
        for (int size = 0; size < upload.size(); ++size)
            QVERIFY2(!PendingUpload::fromByteArray(1, upload.left(size)), qPrintable(QString::number(size)));
        const QByteArray download = fixture("download_row_v2.bin");
        for (int size = 0; size < download.size(); ++size)
            QVERIFY2(!FileForDeviceExInternal2::fromByteArray(1, download.left(size)),
                     qPrintable(QString::number(size)));
    }

    void damagedRowsAreRefused_data()
    {
        QTest::addColumn<bool>("isUpload");
        QTest::addColumn<QByteArray>("row");
        const QByteArray upload = fixture("upload_row_v7.bin");
        const QByteArray download = fixture("download_row_v2.bin");
        QByteArray uploadV8 = upload;
        // The leading byte is the form number. Form 7 is the newest upload form, so 8 must be
        // refused and not read as though it were 7.
        uploadV8[0] = 8;
        QByteArray uploadV1 = fixture("upload_row_v2_hex_dir.bin");
        // Below the range as well: the oldest upload form still read is 2, so the same bytes
        // marked 1 are refused.
        uploadV1[0] = 1;
        QByteArray downloadV3 = download;
        downloadV3[0] = 3;
        QTest::newRow("upload, mention count past the end") << true << fixture("upload_row_v6_mentions_forged.bin");
        // 0x40000000 items of at least four bytes each come to 2 to the power of 32, which is zero
        // in 32-bit arithmetic, so a bound check must not multiply in that width.
        QTest::newRow("upload, receiver count past the end")
            << true << forgeCountBefore(upload, "peer-hash", 8, 0x40000000);
        QTest::newRow("upload, receiver count negative")
            << true << forgeCountBefore(upload, "peer-hash", 8, 0xffffffff);
        // The length counts bytes and is even on purpose: an odd one is invalid for UTF-16 and
        // would be refused for that, before its size mattered.
        QTest::newRow("upload, text length past the end")
            << true << forgeCountBefore(upload, utf16(QStringLiteral("/c/photo.jpg")), 4, 0x7ffffffe);
        // All fields read well here; the row is refused because the reader must also have reached
        // its end.
        QTest::newRow("upload, a byte after the end") << true << upload + '\0';
        QTest::newRow("upload, newer form") << true << uploadV8;
        QTest::newRow("upload, first form") << true << uploadV1;
        QTest::newRow("download, file count negative") << false << fixture("download_row_v2_files_forged.bin");
        QTest::newRow("download, text length past the end")
            << false << forgeCountBefore(download, utf16(QStringLiteral("/dl/77")), 4, 0x7ffffffe);
        QTest::newRow("download, a byte after the end") << false << download + '\0';
        QTest::newRow("download, newer form") << false << downloadV3;
        // The kind is the byte just before the four address bytes. With 9 there the reader cannot
        // tell what follows, so it gives up the row. The lambda changes a copy and is called at
        // once.
        QTest::newRow("download, unknown address kind") << false << [&download] {
            QByteArray row = download;
            row[row.indexOf(QByteArray::fromHex("0a010203")) - 1] = 9;
            return row;
        }();
    }

    void damagedRowsAreRefused()
    {
        QFETCH(bool, isUpload);
        QFETCH(QByteArray, row);
        if (isUpload)
            QVERIFY(!PendingUpload::fromByteArray(1, row));
        else
            QVERIFY(!FileForDeviceExInternal2::fromByteArray(1, row));
    }

    // The data is three lists in a row, each led by a 32-bit count. A count must be held against
    // the bytes left before memory is reserved for it.
    void devicesInfoCountsAreCheckedBeforeAllocating_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        // Receivers [5], own [1, 2], one member "ab" with [9].
        const QByteArray good = QByteArray::fromHex("00000001"
                                                    "0000000000000005"
                                                    "00000002"
                                                    "0000000000000001"
                                                    "0000000000000002"
                                                    "00000001"
                                                    "000000026162"
                                                    "00000001"
                                                    "0000000000000009");
        QTest::newRow("well formed") << good << true;
        // The offsets in these rows follow from the good bytes: receiver count at 0, own count at
        // 12, member count at 32, the name "ab" with its length at 36 and that member's device
        // count at 42.
        QTest::newRow("receiver count past the end") << QByteArray::fromHex("7fffffff") + good.mid(4) << false;
        QTest::newRow("own count negative") << good.left(12) + QByteArray::fromHex("ffffffff") + good.mid(16) << false;
        QTest::newRow("member count past the end")
            << good.left(32) + QByteArray::fromHex("10000000") + good.mid(36) << false;
        // 0x20000000 ids of eight bytes are again 2 to the power of 32, zero when computed in 32
        // bits.
        QTest::newRow("member's device count past the end")
            << good.left(42) + QByteArray::fromHex("20000000") + good.mid(46) << false;
        // 44 falls in the middle of the member's device count, after its name has already been
        // read; the half-read member must not stay in the list.
        QTest::newRow("cut in a member") << good.left(44) << false;
    }

    void devicesInfoCountsAreCheckedBeforeAllocating()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QDataStream stream(bytes);
        DevicesInfo info;
        stream >> info;
        // Damage is reported through the stream's status alone, so a caller has to check it before
        // using the lists.
        QCOMPARE(stream.status() == QDataStream::Ok, ok);
        if (ok) {
            QCOMPARE(info.receiverDeviceIds, QList<qint64> {5});
            QCOMPARE(info.ownDeviceIds, (QList<qint64> {1, 2}));
            QCOMPARE(info.memberDeviceIds.size(), 1);
            QCOMPARE(info.memberDeviceIds.first().first, QByteArray("ab"));
            QCOMPARE(info.memberDeviceIds.first().second, QList<qint64> {9});
        } else {
            // The list being read when the stream went bad is left empty.
            QVERIFY(info.memberDeviceIds.isEmpty());
        }
    }
};

// The moc include has to follow the class, since the generated code needs its full definition.
ZORBEL_TEST(TstMessageRecordRows)
#include "tst_message_records_rows.moc"
