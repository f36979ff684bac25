#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "test_registry.h"
#include "voice_fakes.h"

#include <QtTest>

#include <algorithm>
#include <deque>
#include <random>

using zorbel::test::RecordingVoiceSender;
using zorbel::test::ScriptedMsecClock;

namespace {

const QByteArray kKey(32, '\x33');
const QByteArray kIv = QByteArray::fromHex("f0e0d0c0b0a090807060504030201000");

// A player whose buffer hands out a scripted frame or nothing, and whose decoder writes a marker:
// 1000 + length for a frame, 7 for concealment.
class ScriptedPlayer : public AudioPlayerOpusBase
{
public:
    std::deque<std::optional<QByteArray>> frames;
    int pulls = 0;
    int concealments = 0;

    void addDataToBuffer(const char *, int, unsigned, unsigned) override { }
    std::optional<QByteArray> getFromBuffer() override
    {
        ++pulls;
        if (frames.empty())
            return std::nullopt;
        auto frame = frames.front();
        frames.pop_front();
        return frame;
    }
    bool doDecode(const char *data, int length, short *out, int maxSamples) override
    {
        if (!data)
            ++concealments;
        std::fill_n(out, std::min(maxSamples, 320), short(data ? 1000 + length : 7));
        return true;
    }
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getLostCount() override { return 0; }
};

bool allEqual(const short *samples, short value)
{
    return std::all_of(samples, samples + 320, [value](short s) { return s == value; });
}

// A payload that shows whether it was decrypted under the right number.
QByteArray marked(quint32 n, int length = 24)
{
    QByteArray bytes = "voice " + QByteArray::number(n);
    bytes.append(QByteArray(length - bytes.size(), '.'));
    return bytes;
}

void keyPlayer(AudioPlayerOpusDirect &player)
{
    QVERIFY(player.decryptor().setup(kKey, kIv));
}

// An encoder that encrypts under the players' key and records what it sends.
struct KeyedEncoder
{
    AudioInputProcessorOpusDirect encoder;
    std::shared_ptr<RecordingVoiceSender> sender = std::make_shared<RecordingVoiceSender>();

    KeyedEncoder()
    {
        encoder.setSender(sender);
        auto encryptor = std::make_unique<DirectConnectionVoiceEncryptor>();
        encryptor->setup(kKey, kIv);
        encoder.setEncryptor(std::move(encryptor));
    }
    // The packet of the next tone frame.
    const RecordingVoiceSender::Packet &encode(int frameIndex)
    {
        std::vector<short> frame = zorbel::test::toneFrame(frameIndex, 440.0);
        encoder.processFrame(frame.data(), 320);
        return sender->packets.back();
    }
};

} // namespace

class TstAudioPlayerOpus : public QObject
{
    Q_OBJECT

private slots:
    // After a frame, four missing ones are concealed by the decoder, the fifth and later are silence;
    // the next frame starts the count again.
    void fourConcealedThenSilence()
    {
        ScriptedPlayer player;
        player.frames = {QByteArray(10, 'a'), std::nullopt, std::nullopt,       std::nullopt, std::nullopt,
                         std::nullopt,        std::nullopt, QByteArray(3, 'b'), std::nullopt};
        bool finished = true;
        QVERIFY(allEqual(player.needSamples(320, &finished), 1010));
        QVERIFY(!finished);
        QCOMPARE(player.getBitrate(), 4000);
        for (int miss = 1; miss <= 4; ++miss) {
            QVERIFY(allEqual(player.needSamples(320, nullptr), 7));
            QCOMPARE(player.getMissCount(), miss);
        }
        QVERIFY(allEqual(player.needSamples(320, nullptr), 0));
        QVERIFY(allEqual(player.needSamples(320, nullptr), 0));
        QCOMPARE(player.concealments, 4);
        QVERIFY(allEqual(player.needSamples(320, nullptr), 1003));
        QCOMPARE(player.getMissCount(), 0);
        QVERIFY(allEqual(player.needSamples(320, nullptr), 7));
    }

    // The temporary mute silences the output while frames are still taken from the buffer.
    void temporaryMutePlaysZerosAndAdvances()
    {
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        KeyedEncoder encoder;
        // One packet in and one frame out every 20 ms, as on a call.
        auto step = [&](int i) {
            const auto &p = encoder.encode(i);
            clock->advance(20);
            player.addFrameToBuffer(p.payload.constData(), p.payload.size(), quint16(p.number & 0x7FFF));
            return player.needSamples(320, nullptr);
        };
        int i = 0;
        for (; i < 40; ++i)
            step(i);
        QVERIFY(!allEqual(step(i++), 0));

        player.setTmpMuteMode(true);
        const int readBefore = player.jitterBuffer().readCount();
        for (int k = 0; k < 5; ++k)
            QVERIFY(allEqual(step(i++), 0));
        QCOMPARE(player.jitterBuffer().readCount(), readBefore + 5);
        player.setTmpMuteMode(false);
        QVERIFY(!allEqual(step(i++), 0));
    }

    // Packets between 129 and 256 bytes, which the encoder makes at high rates, are kept whole.
    void slotHoldsTheLargestPacket()
    {
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setup(kKey, kIv));
        for (quint32 n = 0; n < 40; ++n) {
            clock->advance(20);
            const QByteArray sealed = encryptor.encryptPacket(marked(n, n == 35 ? 257 : 200 + int(n)), n);
            player.addFrameToBuffer(sealed.constData(), sealed.size(), quint16(n));
        }
        std::vector<QByteArray> out;
        for (int i = 0; i < 20; ++i) {
            if (auto frame = player.getFromBuffer())
                out.push_back(*frame);
        }
        // Frames 34 and 36 to 39 come out (35, too long for any slot, was dropped).
        QCOMPARE(out.size(), size_t(5));
        bool sawTheDrop = false;
        for (const QByteArray &frame : out) {
            const quint32 n = frame.mid(6, 2).toUInt();
            QCOMPARE(frame, marked(n, 200 + int(n)));
            sawTheDrop = sawTheDrop || n == 36;
        }
        QVERIFY(sawTheDrop);
    }

    void packetLengthsFromTheNetwork_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("stored");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("256") << 256 << true;
        QTest::newRow("257") << 257 << false;
        QTest::newRow("1472") << 1472 << false;
    }
    // A packet of any length is stored or dropped whole, and its pull decodes or conceals.
    void packetLengthsFromTheNetwork()
    {
        QFETCH(int, length);
        QFETCH(bool, stored);
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        const QByteArray bytes(length, '\x7f');
        for (quint16 n = 0; n < 40; ++n) {
            clock->advance(20);
            player.addFrameToBuffer(bytes.constData(), bytes.size(), n);
            QCOMPARE(player.jitterBuffer().receivedCount(), stored ? n + 1 : 0);
            bool finished = true;
            QVERIFY(player.needSamples(320, &finished));
            QVERIFY(!finished);
        }
    }

    void acrossTheWrap_data()
    {
        QTest::addColumn<std::vector<quint32>>("tail");
        QTest::newRow("in order") << std::vector<quint32> {32766, 32767, 32768, 32769};
        QTest::newRow("reordered") << std::vector<quint32> {32765, 32768, 32766, 32769, 32767};
    }
    // Every frame is decrypted under the sender's own number, also around the wrap of the wire's
    // 15 bits and when frames cross it out of order.
    void acrossTheWrap()
    {
        QFETCH(std::vector<quint32>, tail);
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setup(kKey, kIv));
        std::vector<quint32> sent;
        for (quint32 n = 32720; n < 32765; ++n)
            sent.push_back(n);
        sent.insert(sent.end(), tail.begin(), tail.end());
        for (quint32 n = 32770; n < 32800; ++n)
            sent.push_back(n);

        std::vector<QByteArray> out;
        for (quint32 n : sent) {
            clock->advance(20);
            const QByteArray sealed = encryptor.encryptPacket(marked(n), n);
            player.addFrameToBuffer(sealed.constData(), sealed.size(), quint16(n & 0x7FFF));
            if (auto frame = player.getFromBuffer())
                out.push_back(*frame);
        }
        QVERIFY(player.jitterBuffer().receivedCount() >= int(sent.size()));
        std::vector<quint32> played;
        for (const QByteArray &frame : out) {
            QVERIFY2(frame.startsWith("voice "), frame.toHex().constData());
            played.push_back(frame.mid(6).split('.').first().toUInt());
        }
        QVERIFY(std::find(played.begin(), played.end(), 32768u) != played.end());
        QVERIFY(std::is_sorted(played.begin(), played.end()));
    }

    // The loss window counts the missing pulls of the last 512, and reset fills it again.
    void lossWindow()
    {
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        for (int i = 0; i < 10; ++i)
            player.needSamples(320, nullptr);
        QCOMPARE(player.getLostCount(), 10);
        for (int i = 0; i < 600; ++i)
            player.needSamples(320, nullptr);
        QCOMPARE(player.getLostCount(), 512);
        player.reset();
        QCOMPARE(player.getLostCount(), 0);
        QCOMPARE(player.getCurrentDelay(), 0);
        QCOMPARE(player.getDesiredDelay(), 10);
    }

    // Encoder to player through a network that loses 5 % and reorders 10 % (seeded): the tone
    // comes out, and the jitter buffer's delay stays within its bounds.
    void toneThroughLossAndReorder()
    {
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusDirect player(clock);
        keyPlayer(player);
        KeyedEncoder encoder;

        std::mt19937 random(91);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::vector<short> played;
        std::optional<RecordingVoiceSender::Packet> held;
        for (int i = 0; i < 400; ++i) {
            const auto &p = encoder.encode(i);
            clock->advance(20);
            auto deliver = [&](const RecordingVoiceSender::Packet &packet) {
                const QByteArray wire = zorbel::voice::writeDirectVoicePacket(packet.payload, packet.number);
                zorbel::voice::DirectVoicePacket read;
                QVERIFY(zorbel::voice::readDirectVoicePacket(wire.constData(), wire.size(), &read));
                player.addFrameToBuffer(read.payload, read.payloadLength, read.frameNumber);
            };
            const double draw = chance(random);
            if (draw < 0.05) {
                // lost
            } else if (draw < 0.15 && !held) {
                held = p; // sent after the next one
            } else {
                deliver(p);
                if (held) {
                    deliver(*held);
                    held.reset();
                }
            }
            const short *out = player.needSamples(320, nullptr);
            played.insert(played.end(), out, out + 320);
            QVERIFY(player.getDesiredDelay() >= 6 && player.getDesiredDelay() <= 80);
        }
        // Skip the start-up (32 frames plus the delay).
        const short *tail = played.data() + 320 * 60;
        const int count = int(played.size()) - 320 * 60;
        const double tone = zorbel::test::goertzelPower(tail, count, 440.0);
        QVERIFY2(tone > 50.0 * zorbel::test::goertzelPower(tail, count, 1000.0), qPrintable(QString::number(tone)));
        QVERIFY(tone > 1e5);
        QVERIFY(player.getLostCount() > 0 && player.getLostCount() < 100);
    }
};

ZORBEL_TEST(TstAudioPlayerOpus)
#include "tst_audio_player_opus.moc"
