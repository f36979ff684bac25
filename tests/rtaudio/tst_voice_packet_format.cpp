/*
 * Checks the byte layouts of voice packets sent directly between two devices and of those sent to
 * and received from a group. Direct packets are written and read back with a two-byte header,
 * whose top bit tells voice from signal packets. Group packets go out with a four-byte number but
 * come in as a datagram of blocks from several sources, so the two group directions are tested
 * apart. The readers take raw bytes and a size, and the tests feed them truncated and inconsistent
 * input as well as good input.
 */
#include "core/network/directconnection/voice_packet_format.h"
#include "test_registry.h"

#include <QtTest>

using namespace zorbel::voice;

namespace {

// One expected block of a received group datagram, with its payload as an owned copy to compare
// against the reader's pointer and length.
struct Block
{
    int source;
    quint32 number;
    QByteArray payload;
};

} // namespace

// Lets QVariant carry the expected blocks in the data column of groupReceived.
Q_DECLARE_METATYPE(std::vector<Block>)

class TstVoicePacketFormat : public QObject
{
    Q_OBJECT

private slots:
    void directHeader_data()
    {
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("0") << 0u << QByteArray::fromHex("8000");
        QTest::newRow("32767") << 32767u << QByteArray::fromHex("ffff");
        // 32768 has its low 15 bits clear, so its header equals that of packet 0; the reader
        // cannot tell the two apart and returns 0 for both.
        QTest::newRow("32768") << 32768u << QByteArray::fromHex("8000");
        // 0x12345 & 0x7FFF is 0x2345, and setting bit 15 gives 0xa345.
        QTest::newRow("0x12345") << 0x12345u << QByteArray::fromHex("a345");
        QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << QByteArray::fromHex("ffff");
    }
    // The header carries the packet number modulo 32768 with bit 15 set, and reads back as it.
    void directHeader()
    {
        QFETCH(quint32, number);
        QFETCH(QByteArray, header);
        const QByteArray packet = writeDirectVoicePacket(QByteArray("xyz"), number);
        QCOMPARE(packet.toHex(), (header + "xyz").toHex());
        DirectVoicePacket read;
        QVERIFY(readDirectVoicePacket(packet.constData(), packet.size(), &read));
        QCOMPARE(read.frameNumber, quint16(number & 0x7FFF));
        QCOMPARE(QByteArray(read.payload, read.payloadLength), QByteArray("xyz"));
    }

    void directReading_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("payloadLength");
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
        // The voice bit is set, but one byte is less than the two-byte header, so the packet is
        // refused.
        QTest::newRow("one voice byte") << QByteArray::fromHex("80") << false << 0 << 0;
        // A header with no payload is still a voice packet: 0x8001 gives frame 1 and length 0.
        QTest::newRow("header only") << QByteArray::fromHex("8001") << true << 1 << 0;
        // The top bit of 0x7f is clear, which makes this a signal packet whatever follows.
        QTest::newRow("signal packet") << QByteArray::fromHex("7fff00") << false << 0 << 0;
        // 0xc000 without the voice bit is 0x4000, and the 1472 bytes less the header leave 1470 of
        // payload.
        QTest::newRow("full datagram") << QByteArray::fromHex("c000") + QByteArray(1470, 'a') << true << 0x4000 << 1470;
    }
    void directReading()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, voice);
        QFETCH(int, frame);
        QFETCH(int, payloadLength);
        DirectVoicePacket read;
        QCOMPARE(readDirectVoicePacket(datagram.constData(), datagram.size(), &read), voice);
        // For a refused datagram only the return value counts; the zeros in those rows are never
        // compared.
        if (voice) {
            QCOMPARE(int(read.frameNumber), frame);
            QCOMPARE(read.payloadLength, payloadLength);
        }
    }

    // The number takes four bytes, most significant first, with no flag bit, and is written even
    // when the payload is empty.
    void groupSent()
    {
        QCOMPARE(writeGroupVoicePacket(QByteArray::fromHex("aabbcc"), 5).toHex(), QByteArray("00000005aabbcc"));
        QCOMPARE(writeGroupVoicePacket(QByteArray(), 0x01020304).toHex(), QByteArray("01020304"));
    }

    // A datagram holds a two-byte frame number and then blocks of source byte, length byte,
    // four-byte packet number and payload. The length counts the packet number too, so the payload
    // is length minus 4 bytes.
    void groupReceived_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("frame");
        QTest::addColumn<std::vector<Block>>("blocks");
        // Two bytes would just hold the frame number, yet the reader refuses them; the next row
        // shows that three are enough.
        QTest::newRow("2 bytes are ignored") << QByteArray::fromHex("0102") << false << 0 << std::vector<Block> {};
        QTest::newRow("frame and a lone byte")
            << QByteArray::fromHex("010203") << true << 0x0102 << std::vector<Block> {};
        // Length 05 leaves one payload byte (aa) after the packet number, and 06 leaves two
        // (bbcc). Here the packet number keeps all 32 bits, so 0x80000001 comes back whole.
        QTest::newRow("two sources") << QByteArray::fromHex("fffe"
                                                            "07"
                                                            "05"
                                                            "00000009"
                                                            "aa"
                                                            "08"
                                                            "06"
                                                            "80000001"
                                                            "bbcc")
                                     << true << 0xfffe
                                     << std::vector<Block> {{7, 9, QByteArray::fromHex("aa")},
                                                            {8, 0x80000001u, QByteArray::fromHex("bbcc")}};
        // Length 4 would leave no payload. The reader steps over 03 04 alone, so the next block
        // starts at 09; skipping four more bytes would land inside that block and lose it.
        QTest::newRow("length 4 consumes its two header bytes only")
            << QByteArray::fromHex("0001"
                                   "03"
                                   "04"
                                   "09"
                                   "05"
                                   "00000002"
                                   "dd")
            << true << 1 << std::vector<Block> {{9, 2, QByteArray::fromHex("dd")}};
        QTest::newRow("length 0 then a block") << QByteArray::fromHex("0001"
                                                                      "03"
                                                                      "00"
                                                                      "04"
                                                                      "06"
                                                                      "00000003"
                                                                      "eeff")
                                               << true << 1 << std::vector<Block> {{4, 3, QByteArray::fromHex("eeff")}};
        // Length ff asks for 255 bytes where five remain. Parsing ends there, but the datagram
        // stays accepted and the block before it is kept.
        QTest::newRow("a block running past the end is dropped")
            << QByteArray::fromHex("0001"
                                   "01"
                                   "05"
                                   "00000001"
                                   "aa"
                                   "02"
                                   "ff"
                                   "00000002"
                                   "bb")
            << true << 1 << std::vector<Block> {{1, 1, QByteArray::fromHex("aa")}};
        QTest::newRow("a header cut after its source byte")
            << QByteArray::fromHex("0001"
                                   "01"
                                   "05"
                                   "00000001"
                                   "aa"
                                   "02")
            << true << 1 << std::vector<Block> {{1, 1, QByteArray::fromHex("aa")}};
    }
    void groupReceived()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(int, frame);
        QFETCH(std::vector<Block>, blocks);
        GroupVoiceDatagram read;
        QCOMPARE(readGroupVoiceDatagram(datagram.constData(), datagram.size(), &read), accepted);
        if (!accepted)
            return;
        QCOMPARE(int(read.frameNumber), frame);
        // QCOMPARE leaves the function on a mismatch, so the loop below never indexes past the
        // blocks that were read.
        QCOMPARE(read.blocks.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            QCOMPARE(int(read.blocks[i].source), blocks[i].source);
            QCOMPARE(read.blocks[i].packetNumber, blocks[i].number);
            QCOMPARE(QByteArray(read.blocks[i].payload, read.blocks[i].payloadLength).toHex(),
                     blocks[i].payload.toHex());
        }
    }
};

ZORBEL_TEST(TstVoicePacketFormat)
#include "tst_voice_packet_format.moc"
