#include "core/rtaudio/ogg_opus_file.h"
#include "memory_file.h"
#include "test_registry.h"
#include "tst_ogg_opus_pages.h"

#include <QtTest>

using namespace zorbel::test::ogg;

namespace {

std::shared_ptr<MemoryFile> memoryFile(const QByteArray &bytes = QByteArray())
{
    return std::make_shared<MemoryFile>(QStringLiteral("voice/message.ogg"), bytes);
}

// A file as the recorder lays it out: 16000 Hz, one channel, the given comments, 20 ms packets.
QByteArray writtenFile(int packets, const QList<QByteArray> &comments, int packetSize = 8)
{
    auto file = memoryFile();
    {
        OggOpusFile ogg(file);
        ogg.initOpusLogicalStream(16000, 1);
        ogg.setVendor("Zorbel");
        for (const QByteArray &comment : comments) {
            const int separator = comment.indexOf('=');
            ogg.addComment(comment.left(separator), comment.mid(separator + 1));
        }
        if (ogg.open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
            return QByteArray();
        for (int i = 0; i < packets; ++i)
            ogg.writePacket(packet20ms(i, packetSize), 320);
    }
    return file->bytes();
}

QByteArray idPage(const QByteArray &head, quint32 serial = 1)
{
    return page(kBeginning, 0, serial, 0, {head});
}

QByteArray tagsPage(const QByteArray &tags, quint32 serial = 1)
{
    return page(0, 0, serial, 1, {tags});
}

QByteArray monoHead(quint8 family = 0)
{
    return opusHead(1, 0, 16000, 0, family);
}

QByteArray durationTags(int ms)
{
    return opusTags("v", {"DURATION=" + QByteArray::number(ms).rightJustified(10, '0')});
}

struct Read
{
    CoreApi::FileResult opened = CoreApi::FileFailure;
    QList<int> indices;
    int position = 0;
    bool atEnd = false;
};

Read readAll(const QByteArray &bytes)
{
    Read read;
    OggOpusFile ogg(memoryFile(bytes));
    read.opened = ogg.open(CoreApi::FileOpenRead);
    QByteArray packet;
    for (int guard = 0; read.opened == CoreApi::FileSuccess && guard < 100000 && ogg.readPacket(packet); ++guard)
        read.indices.append(packetIndex(packet));
    read.position = ogg.pos();
    read.atEnd = ogg.atEnd();
    return read;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i < to; ++i)
        out.append(i);
    return out;
}

} // namespace

class TstOggOpusFile : public QObject
{
    Q_OBJECT

private slots:
    // The recorder's layout, byte for byte: the identification page and the comment page alone,
    // then one page with the three packets and the empty end-of-stream packet at granule 2880.
    void threePacketFileIsExact()
    {
        auto file = memoryFile();
        OggOpusFile ogg(file);
        ogg.initOpusLogicalStream(16000, 1);
        ogg.setVendor("Zorbel");
        ogg.addComment("METER", QByteArray(3, '\0'));
        QCOMPARE(ogg.open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
        for (int i = 0; i < 3; ++i)
            ogg.writePacket(packet20ms(i), 320);
        QCOMPARE(ogg.getDuration(), 60);
        ogg.close();

        const QByteArray head = QByteArray::fromHex("4f70757348656164"
                                                    "01"
                                                    "01"
                                                    "0000"
                                                    "803e0000"
                                                    "0000"
                                                    "00");
        const QByteArray expected = page(kBeginning, 0, 1, 0, {head})
            + page(0, 0, 1, 1, {opusTags("Zorbel", {QByteArray("METER=") + QByteArray(3, '\0')})})
            + page(kEnd, 2880, 1, 2, {packet20ms(0), packet20ms(1), packet20ms(2), QByteArray()});
        QCOMPARE(file->bytes().toHex(), expected.toHex());
        QVERIFY(!ogg.isOpen());
        QCOMPARE(ogg.tags().comments.size(), 0);
    }

    void readsBackWhatWasWritten()
    {
        auto file = memoryFile(writtenFile(120, {"DURATION=0000002400"}, 300));
        OggOpusFile ogg(file);
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QCOMPARE(ogg.head().inputSampleRate, 16000u);
        QCOMPARE(int(ogg.head().channelCount), 1);
        QCOMPARE(ogg.tags().vendor, QByteArray("Zorbel"));
        QCOMPARE(ogg.getDuration(), 2400);
        QList<int> indices;
        QByteArray packet;
        while (ogg.readPacket(packet) && !packet.isEmpty())
            indices.append(packetIndex(packet));
        QCOMPARE(indices, range(0, 120));
        QCOMPARE(ogg.pos(), 2400);
        // The empty end-of-stream packet came last; after it there is nothing.
        QVERIFY(packet.isEmpty());
        QVERIFY(!ogg.readPacket(packet));
        QVERIFY(ogg.atEnd());
        QCOMPARE(ogg.lastGranule(), qint64(120 * 960));
    }

    void commentRules()
    {
        OggOpusFile ogg(memoryFile());
        ogg.addComment("DURATION", "0000000042");
        ogg.addComment("DURATION", "0000000099");
        ogg.addComment("A", "1");
        ogg.replaceComment("B", "2");
        ogg.replaceComment("A", "3");
        QCOMPARE(ogg.tags().comments, (QList<QByteArray> {"DURATION=0000000042", "B=2", "A=3"}));
        QCOMPARE(ogg.getComment("duration"), QByteArray());
        QVERIFY(ogg.getComment("duration").isNull());
        QCOMPARE(ogg.getComment("DURATION"), QByteArray("0000000042"));

        // Read back: the value as a number, keys still case-sensitive, a value with a 0 byte whole.
        const QByteArray bytes = idPage(monoHead())
            + tagsPage(opusTags("v", {"DURATION=0000000042", "NOVALUE", QByteArray("BIN=a\0b=c\0", 10), "E="}))
            + page(kEnd, 960, 1, 2, {packet20ms(0)});
        OggOpusFile reader(memoryFile(bytes));
        QCOMPARE(reader.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QCOMPARE(reader.getDuration(), 42);
        QVERIFY(reader.getComment("duration").isNull());
        QVERIFY(reader.getComment("NOVALUE").isNull());
        QCOMPARE(reader.getComment("BIN"), QByteArray("a\0b=c\0", 6));
        QVERIFY(!reader.getComment("E").isNull());
        QVERIFY(reader.getComment("E").isEmpty());
        // Configuration has no effect once open.
        reader.addComment("X", "1");
        reader.replaceComment("DURATION", "0000000043");
        QCOMPARE(reader.getComment("DURATION"), QByteArray("0000000042"));
        QVERIFY(reader.getComment("X").isNull());
    }

    // The headers are rewritten in place at the same sizes: a same-length value replaces the old
    // one; another length leaves it, but the new gain still reaches the identification header.
    void replaceCommentRewritesHeadersInPlace_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("same length") << QByteArray("0000002000") << QByteArray("0000002000");
        QTest::newRow("other length") << QByteArray("2000") << QByteArray("0000000000");
    }
    void replaceCommentRewritesHeadersInPlace()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        auto file = memoryFile();
        OggOpusFile ogg(file);
        ogg.initOpusLogicalStream(16000, 1);
        ogg.addComment("METER", QByteArray(60, '\0'));
        ogg.addComment("DURATION", "0000000000");
        QCOMPARE(ogg.open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
        for (int i = 0; i < 50; ++i)
            ogg.writePacket(packet20ms(i, 400), 320);
        const QList<ParsedPage> before = parsePages(file->bytes());
        const int sizeBefore = file->bytes().size();
        ogg.setOutputGain(2048);
        ogg.replaceComment("DURATION", value);
        QCOMPARE(file->bytes().size(), sizeBefore);
        const QList<ParsedPage> after = parsePages(file->bytes());
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(after[i].header.size(), before[i].header.size());
            QCOMPARE(after[i].sequence, before[i].sequence);
            QCOMPARE(after[i].flags, before[i].flags);
            QCOMPARE(after[i].checksum,
                     crc(QByteArray(after[i].header).replace(22, 4, QByteArray(4, '\0')) + after[i].body));
        }
        QVERIFY(after[0].checksum != before[0].checksum);
        QCOMPARE(after.mid(2).first().body, before.mid(2).first().body);
        // Writing goes on at the end.
        for (int i = 50; i < 60; ++i)
            ogg.writePacket(packet20ms(i, 400), 320);
        ogg.close();

        OggOpusFile reader(memoryFile(file->bytes()));
        QCOMPARE(reader.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QCOMPARE(reader.getComment("DURATION"), expected);
        QCOMPARE(reader.getComment("METER"), QByteArray(60, '\0'));
        QCOMPARE(reader.head().outputGain, qint16(2048));
        reader.close();
        const Read read = readAll(file->bytes());
        QCOMPARE(read.indices.mid(0, 60), range(0, 60));
    }

    void rewriteInReadModeChangesNothing()
    {
        const QByteArray bytes = writtenFile(3, {"DURATION=0000000060"});
        auto file = memoryFile(bytes);
        OggOpusFile ogg(file);
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        ogg.replaceComment("DURATION", "0000000099");
        QCOMPARE(ogg.getComment("DURATION"), QByteArray("0000000060"));
        QCOMPARE(file->bytes(), bytes);
    }

    void openFailures()
    {
        auto file = memoryFile(writtenFile(3, {}));
        OggOpusFile ogg(file);
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileAlreadyOpen);
        OggOpusFile unnamed(std::make_shared<MemoryFile>(QString()));
        QCOMPARE(unnamed.open(CoreApi::FileOpenWrite), CoreApi::FileParentNotCreated);
        // Wrong-mode operations log and do nothing.
        ogg.writePacket(packet20ms(9), 320);
        QCOMPARE(file->bytes(), writtenFile(3, {}));
        OggOpusFile closed(memoryFile());
        QByteArray packet;
        QVERIFY(!closed.readPacket(packet));
        QVERIFY(!closed.seek(0));
    }

    // Files from other users: each is refused (7, closed) or read as far as it goes, and nothing
    // reads past a buffer (the fuzz target covers the rest).
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QList<int>>("indices");

        const QByteArray head = idPage(monoHead());
        const QByteArray tags = tagsPage(durationTags(60));
        const QByteArray audio = page(kEnd, 2880, 1, 2, {packet20ms(0), packet20ms(1), packet20ms(2)});
        const QList<int> all {0, 1, 2};
        const QByteArray good = head + tags + audio;
        QByteArray badChecksum = good;
        badChecksum[30] = char(badChecksum[30] ^ 0x01);

        QTest::newRow("empty") << QByteArray() << 7 << QList<int>();
        QTest::newRow("not ogg") << QByteArray(5000, 'x') << 7 << QList<int>();
        QTest::newRow("cut in the first page") << good.left(20) << 7 << QList<int>();
        QTest::newRow("id page checksum") << badChecksum << 7 << QList<int>();
        QTest::newRow("headers only") << head << 7 << QList<int>();
        QTest::newRow("no id header") << page(kBeginning, 0, 1, 0, {QByteArray("OpusTagz")}) + tags + audio << 7
                                      << QList<int>();
        QTest::newRow("mapping family 1") << idPage(monoHead(1)) + tags + audio << 7 << QList<int>();
        QTest::newRow("repeated beginning") << head + head + tags + audio << 7 << QList<int>();
        // Another stream announced after the headers: its pages are passed over.
        QTest::newRow("beginning after headers") << head + tags + idPage(monoHead(), 2) + audio << 0 << all;
        QTest::newRow("second beginning among headers")
            << head + page(kBeginning, 0, 1, 1, {opusTags("v", {})}) + audio << 7 << QList<int>();
        QTest::newRow("comment header not alone")
            << head + page(0, 0, 1, 1, {opusTags("v", {}), packet20ms(0)}) + audio << 7 << QList<int>();
        QTest::newRow("bad tags magic") << head + tagsPage("OpusTagz12345678") + audio << 7 << QList<int>();
        QTest::newRow("garbage before") << QByteArray(3000, 'O') + good << 0 << all;
        QTest::newRow("no end-of-stream page")
            << head + tags + page(0, 2880, 1, 2, {packet20ms(0), packet20ms(1), packet20ms(2)}) << 0 << all;
        QTest::newRow("last page cut") << good.left(good.size() - 1) << 0 << QList<int>();
        QTest::newRow("short head accepted") << idPage("OpusHead\x01\x01") + tags + audio << 0 << all;
        QTest::newRow("two channels accepted") << idPage(opusHead(2, 0, 48000, 0, 0)) + tags + audio << 0 << all;
        QByteArray damagedMiddle = page(0, 1920, 1, 3, {packet20ms(2), packet20ms(3)});
        damagedMiddle[40] = char(damagedMiddle[40] ^ 0x10);
        QTest::newRow("damaged page in the middle") << head + tags + page(0, 1920, 1, 2, {packet20ms(0), packet20ms(1)})
                + damagedMiddle + page(kEnd, 5760, 1, 4, {packet20ms(4), packet20ms(5)})
                                                    << 0 << QList<int> {0, 1, 4, 5};
        QTest::newRow("granules backwards")
            << head + tags + page(0, 5000, 1, 2, {packet20ms(0)}) + page(kEnd, 10, 1, 3, {packet20ms(1)}) << 0
            << QList<int> {0, 1};
    }
    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, opened);
        QFETCH(QList<int>, indices);
        auto file = memoryFile(bytes);
        const Read read = readAll(bytes);
        QCOMPARE(int(read.opened), opened);
        QCOMPARE(read.indices, indices);
        if (opened == 0)
            QVERIFY(read.atEnd);
        OggOpusFile ogg(file);
        ogg.open(CoreApi::FileOpenRead);
        QCOMPARE(ogg.isOpen(), opened == 0);
    }

    // Damaged comment headers are accepted with no vendor and no comments, and the audio still reads.
    void damagedCommentHeader_data()
    {
        QTest::addColumn<QByteArray>("tags");
        QByteArray vendorPastEnd = opusTags("Zorbel", {"A=1"});
        vendorPastEnd[8] = char(0x40);
        QByteArray hugeCount = opusTags("v", {});
        hugeCount.replace(13, 4, QByteArray::fromHex("ffffff7f"));
        QByteArray commentPastEnd = opusTags("v", {"A=1"});
        commentPastEnd[17] = char(0x10);
        QTest::newRow("vendor length past the end") << vendorPastEnd;
        QTest::newRow("count 2^31-1") << hugeCount;
        QTest::newRow("comment past the end") << commentPastEnd;
        QTest::newRow("comment length missed") << opusTags("v", {}).replace(13, 1, "\x02");
        QTest::newRow("count missed") << QByteArray("OpusTags\x00\x00\x00\x00\x00", 13) + "abc";
        QTest::newRow("shorter than 16") << QByteArray("OpusTags\x01\x00\x00\x00", 12);
    }
    void damagedCommentHeader()
    {
        QFETCH(QByteArray, tags);
        const QByteArray bytes = idPage(monoHead()) + tagsPage(tags) + page(kEnd, 960, 1, 2, {packet20ms(7)});
        OggOpusFile ogg(memoryFile(bytes));
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QVERIFY(ogg.tags().vendor.isEmpty());
        QVERIFY(ogg.tags().comments.isEmpty());
        QCOMPARE(ogg.getDuration(), 0);
        QByteArray packet;
        QVERIFY(ogg.readPacket(packet));
        QCOMPARE(packetIndex(packet), 7);
    }

    // A packet whose table of contents is not Opus is handed out but does not move the position.
    void badTableOfContents()
    {
        const QByteArray invalid = QByteArray::fromHex("4b");
        const QByteArray bytes = idPage(monoHead()) + tagsPage(durationTags(40))
            + page(kEnd, 1920, 1, 2, {packet20ms(0), invalid, packet20ms(1)});
        OggOpusFile ogg(memoryFile(bytes));
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QByteArray packet;
        QVERIFY(ogg.readPacket(packet));
        QVERIFY(ogg.readPacket(packet));
        QCOMPARE(packet, invalid);
        QCOMPARE(ogg.pos(), 20);
        QVERIFY(ogg.readPacket(packet));
        QCOMPARE(ogg.pos(), 40);
    }

    void seekOutOfRange()
    {
        OggOpusFile ogg(memoryFile(writtenFile(100, {"DURATION=0000002000"}, 300)));
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QByteArray packet;
        for (int i = 0; i < 5; ++i)
            QVERIFY(ogg.readPacket(packet));
        QVERIFY(!ogg.seek(2001));
        QVERIFY(!ogg.seek(-1));
        QCOMPARE(ogg.pos(), 100);
        QVERIFY(ogg.readPacket(packet));
        QCOMPARE(packetIndex(packet), 5);

        // Without a "DURATION" comment only the start can be sought.
        OggOpusFile bare(memoryFile(writtenFile(10, {})));
        QCOMPARE(bare.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QVERIFY(!bare.seek(20));
        QVERIFY(bare.seek(0));
    }

    // Seeks over a file of 100 packets of 20 ms on several pages: a rewind, a target inside the
    // current page, across pages (the target's page plays from its start), at a page's end (the
    // next packet is the first after it), and into the last page.
    void seekLandings()
    {
        const QByteArray bytes = writtenFile(100, {"DURATION=0000002000"}, 700);
        const QList<ParsedPage> pages = parsePages(bytes);
        QVERIFY(pages.size() > 10);
        // The packet indices at which each audio page starts, and its end in ms.
        QList<int> starts;
        QList<int> ends;
        int next = 0;
        for (int i = 2; i < pages.size(); ++i) {
            starts.append(next);
            next += pages[i].packetsEnding();
            ends.append(int(pages[i].granule / 48));
        }
        QVERIFY(starts[2] < starts[3]);

        OggOpusFile ogg(memoryFile(bytes));
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QByteArray packet;
        const auto nextIndex = [&] { return ogg.readPacket(packet) ? packetIndex(packet) : -1; };

        // Across pages: the page that holds the target, from its start.
        const int inFourthPage = (starts[3] + 1) * 20 + 10;
        QVERIFY(ogg.seek(inFourthPage));
        QCOMPARE(ogg.pos(), starts[3] * 20);
        QCOMPARE(nextIndex(), starts[3]);

        // Inside the packets of the page in hand: the packet holding the target comes next.
        const int inPage = (starts[3] + 2) * 20 + 5;
        QVERIFY(ogg.seek(inPage));
        QCOMPARE(ogg.pos(), (starts[3] + 2) * 20);
        QCOMPARE(nextIndex(), starts[3] + 2);

        // Exactly at the end of the page in hand.
        QVERIFY(ogg.seek(ends[3]));
        QCOMPARE(ogg.pos(), ends[3]);
        QCOMPARE(nextIndex(), starts[4]);

        // Exactly at the end of a later page.
        QVERIFY(ogg.seek(ends[6]));
        QCOMPARE(ogg.pos(), ends[6]);
        QCOMPARE(nextIndex(), starts[7]);

        // Back to the start.
        QVERIFY(ogg.seek(0));
        QCOMPARE(ogg.pos(), 0);
        QCOMPARE(nextIndex(), 0);

        // Back, to a time inside the file: rewinds and reads forward again.
        QVERIFY(ogg.seek(ends[1] + 30));
        // Read before the packet: the order in which a call's arguments are evaluated is the compiler's.
        const int landed = ogg.pos();
        QVERIFY(landed <= ends[1] + 30);
        QCOMPARE(nextIndex(), landed / 20);

        // Into the last page: its packets still come out, then the end.
        QVERIFY(ogg.seek(1990));
        const int from = ogg.pos() / 20;
        QVERIFY(from >= starts.last() - 1);
        QList<int> rest;
        while (ogg.readPacket(packet) && !packet.isEmpty())
            rest.append(packetIndex(packet));
        QCOMPARE(rest, range(from, 100));
        QVERIFY(!ogg.readPacket(packet));
        QVERIFY(ogg.atEnd());
    }

    // A page that cannot be written is skipped; the pages after it still go out.
    void failedPageWriteIsSkipped()
    {
        auto file = memoryFile();
        OggOpusFile ogg(file);
        ogg.initOpusLogicalStream(16000, 1);
        QCOMPARE(ogg.open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
        file->failWritesAfter(0);
        for (int i = 0; i < 20; ++i)
            ogg.writePacket(packet20ms(i, 700), 320);
        file->failWritesAfter(-1);
        const int before = file->bytes().size();
        for (int i = 20; i < 40; ++i)
            ogg.writePacket(packet20ms(i, 700), 320);
        ogg.close();
        QVERIFY(file->bytes().size() > before);
        const QList<ParsedPage> pages = parsePages(file->bytes());
        QVERIFY(pages.last().flags & kEnd);
    }

    void headerWriteFailureFailsOpen()
    {
        auto file = memoryFile();
        file->failWritesAfter(1);
        OggOpusFile ogg(file);
        ogg.initOpusLogicalStream(16000, 1);
        QCOMPARE(ogg.open(CoreApi::FileOpenWrite), CoreApi::FileFailure);
        QVERIFY(!file->isOpen());
    }
};

ZORBEL_TEST(TstOggOpusFile)
#include "tst_ogg_opus_file.moc"
