/*
 * Checks that GroupCallAudioProcessor splits a packet into a two-byte frame number and a body and
 * passes both to its player, unless it is stopped or the packet has no body. The player used here
 * records the frames so that the tests can compare them.
 */
#include "core/api/calls/group_call_audio_processor.h"
#include "core/rtaudio/audio_player_opus_group.h"
#include "test_registry.h"

#include <QTest>

namespace {

// A group player that keeps what reaches it instead of buffering it.
class RecordingGroupPlayer : public AudioPlayerOpusGroup
{
public:
    void addFrameToBuffer(const char *data, int length, unsigned short frameNumber) override
    {
        // Copies the bytes, because data points into a packet that may be gone when the test looks
        // at it.
        frames.append({QByteArray(data, length), frameNumber});
    }
    QList<QPair<QByteArray, unsigned short>> frames;
};

} // namespace

class TstGroupCallAudioProcessor : public QObject
{
    Q_OBJECT

private slots:
    void stripsTheFrameNumber_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("frameNumber");
        // The number is read high byte first, so 80 01 is 0x8001. The top bit belongs to the
        // number and must survive.
        QTest::newRow("three bytes") << QByteArray::fromHex("8001aa") << false << QByteArray::fromHex("aa") << 0x8001;
        QTest::newRow("blocks") << QByteArray::fromHex("00070307000000010203") << false
                                << QByteArray::fromHex("0307000000010203") << 7;
        // Two bytes hold a number and nothing to play. A frame number of -1 in this table means
        // that no frame may reach the player.
        QTest::newRow("two bytes: dropped") << QByteArray::fromHex("8001") << false << QByteArray() << -1;
        QTest::newRow("empty: dropped") << QByteArray() << false << QByteArray() << -1;
        QTest::newRow("stopped: dropped") << QByteArray::fromHex("8001aa") << true << QByteArray() << -1;
    }
    void stripsTheFrameNumber()
    {
        QFETCH(QByteArray, packet);
        QFETCH(bool, stopped);
        QFETCH(QByteArray, body);
        QFETCH(int, frameNumber);
        auto player = std::make_shared<RecordingGroupPlayer>();
        GroupCallAudioProcessor processor(player);
        if (stopped)
            processor.stop();
        processor.onIncomingPacket(packet);
        if (frameNumber < 0) {
            QCOMPARE(player->frames.size(), 0);
            return;
        }
        QCOMPARE(player->frames.size(), 1);
        QCOMPARE(player->frames.first().first, body);
        QCOMPARE(int(player->frames.first().second), frameNumber);
    }

    void startsPassingAgainAfterAStop()
    {
        auto player = std::make_shared<RecordingGroupPlayer>();
        GroupCallAudioProcessor processor(player);
        processor.stop();
        // The packet that arrives while stopped is dropped and not held back: after the start only
        // frame 2 reaches the player.
        processor.onIncomingPacket(QByteArray::fromHex("0001aa"));
        processor.start();
        processor.onIncomingPacket(QByteArray::fromHex("0002bb"));
        QCOMPARE(player->frames.size(), 1);
        QCOMPARE(int(player->frames.first().second), 2);
    }
};

ZORBEL_TEST(TstGroupCallAudioProcessor)
#include "tst_group_call_audio_processor.moc"
