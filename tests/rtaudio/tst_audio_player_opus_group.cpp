/*
 * Checks the group player against separate Opus decoders. Tones are encoded to packets, wrapped
 * into blocks and joined into datagrams, which go either straight into doDecode or through the
 * jitter buffer and out by needSamples. The expected samples come from one ReferenceDecoder per
 * source, added up by mixed; since Opus decoders carry state, a reference has to see the same
 * packets in the same order as the player. The buffering tests share one scripted clock with the
 * player, so arrival times do not depend on real time. The last test runs decoding and stopping on
 * two threads.
 */
#include "core/rtaudio/audio_player_opus_group.h"
#include "test_registry.h"
#include "voice_fakes.h"

#include <QtTest>

#include <opus.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

using zorbel::test::ScriptedMsecClock;
using zorbel::test::toneFrame;

namespace {

const QByteArray kAudioPlayerOpusGroupKey(32, '\x5c');
const QByteArray kAudioPlayerOpusGroupIv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
constexpr int kFrames = 12;

using Samples = std::vector<short>;

// 20 ms Opus packets of a tone, as a speaker's encoder makes them.
QList<QByteArray> tonePackets(double hz, double amplitude, int count = kFrames)
{
    QList<QByteArray> packets;
    int error = OPUS_OK;
    OpusEncoder *encoder = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
    unsigned char out[256];
    for (int n = 0; n < count; ++n) {
        Samples frame = toneFrame(n, hz, amplitude);
        // 320 samples at 16000 Hz are the 20 ms of one packet. A failed encode returns a negative
        // count, which becomes an empty packet, so the list still has one entry per frame.
        const int bytes = opus_encode(encoder, frame.data(), 320, out, int(sizeof(out)));
        packets.append(QByteArray(reinterpret_cast<const char *>(out), std::max(bytes, 0)));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// What a decoder of one source gives for each of its packets: 960 samples, the frame in front.
class ReferenceDecoder
{
public:
    // The decoder keeps its history between packets, so a test needs one of these per source.
    ReferenceDecoder()
    {
        int error = OPUS_OK;
        decoder_ = opus_decoder_create(16000, 1, &error);
    }
    ~ReferenceDecoder() { opus_decoder_destroy(decoder_); }
    Samples decode(const QByteArray &packet)
    {
        // There is room for 960 samples, but a 20 ms packet fills the first 320 and the zeros
        // behind them stay. A refused packet gives 960 zeros, which add nothing to a mix.
        Samples out(960, 0);
        if (opus_decode(decoder_, reinterpret_cast<const unsigned char *>(packet.constData()), int(packet.size()),
                        out.data(), 960, 0)
            < 0)
            out.assign(960, 0);
        return out;
    }

private:
    OpusDecoder *decoder_ = nullptr;
};

// Layout of a block: source, length, packet number with the high byte first, payload. The length
// counts the four number bytes and the payload but not the first two bytes: a 10-byte payload from
// source 3 with number 1 gives 03 0e 00 00 00 01 and then the payload, 16 bytes in all. The length
// is a single byte, so a payload may have at most 251 bytes.
QByteArray block(quint8 source, quint32 packetNumber, const QByteArray &payload)
{
    QByteArray out;
    out.append(char(source)).append(char(4 + payload.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((packetNumber >> shift) & 0xFF));
    return out + payload;
}

// Adds in int and limits once, after all sources are in: 30000 + 30000 is 60000 and becomes 32767.
// Every source must hold 960 samples.
Samples mixed(const std::vector<Samples> &sources)
{
    Samples out(960, 0);
    for (size_t i = 0; i < out.size(); ++i) {
        int sum = 0;
        for (const Samples &source : sources)
            sum += source[i];
        out[i] = short(std::clamp(sum, -32768, 32767));
    }
    return out;
}

Samples decoded(AudioPlayerOpusGroup &player, const QByteArray &datagram, bool *ok = nullptr)
{
    // The fill value 123 tells a buffer that was left alone from one that was filled with silence.
    Samples out(960, 123);
    const bool decodedOk = player.doDecode(datagram.constData(), int(datagram.size()), out.data(), 960);
    if (ok)
        *ok = decodedOk;
    return out;
}

// Builds a new decryptor per call, because setVoiceDecryptor takes it as a unique_ptr.
std::unique_ptr<DirectConnectionVoiceDecryptor> keyedDecryptor()
{
    auto decryptor = std::make_unique<DirectConnectionVoiceDecryptor>();
    decryptor->setup(kAudioPlayerOpusGroupKey, kAudioPlayerOpusGroupIv);
    return decryptor;
}

// Whole datagram bodies into the jitter buffer, 20 ms apart, as the connection hands them in.
void feed(AudioPlayerOpusGroup &player, ScriptedMsecClock &clock, const QList<QByteArray> &bodies, int firstFrame)
{
    // The clock moves before each frame is added, so the first one also arrives 20 ms after
    // whatever came before. Frame numbers run on from firstFrame, which lets a test feed its list
    // in several parts.
    for (int n = 0; n < bodies.size(); ++n) {
        clock.advance(20);
        player.addFrameToBuffer(bodies[n].constData(), int(bodies[n].size()), quint16(firstFrame + n));
    }
}

// Looks at one 20 ms frame, so the pointer must lead to at least 320 samples.
bool silent(const short *samples)
{
    return std::all_of(samples, samples + 320, [](short s) { return s == 0; });
}

} // namespace

class TstAudioPlayerOpusGroup : public QObject
{
    Q_OBJECT

private slots:
    void mixesTheSourcesOfADatagram_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("secondHz");
        QTest::addColumn<bool>("saturates");
        QTest::newRow("sources 3 and 7") << 8000.0 << 1000.0 << false;
        // Both sources carry the same 440 Hz tone, so their peaks coincide and add up to about
        // 60000, far over the 16-bit limit. In the row above, two peaks of 8000 stay near 16000 at
        // most.
        QTest::newRow("two loud tones in step: limited") << 30000.0 << 440.0 << true;
    }
    void mixesTheSourcesOfADatagram()
    {
        QFETCH(double, amplitude);
        QFETCH(double, secondHz);
        QFETCH(bool, saturates);
        const QList<QByteArray> three = tonePackets(440.0, amplitude);
        const QList<QByteArray> seven = tonePackets(secondHz, amplitude);
        AudioPlayerOpusGroup player;
        ReferenceDecoder ref3;
        ReferenceDecoder ref7;
        bool limited = false;
        for (int n = 0; n < kFrames; ++n) {
            bool ok = false;
            const Samples out = decoded(player, block(3, quint32(n), three[n]) + block(7, quint32(n), seven[n]), &ok);
            QVERIFY(ok);
            // Both references advance by one packet per round, like the player's own decoders. A
            // player that made new decoders for each datagram would differ from them after the
            // first frame.
            QCOMPARE(out, mixed({ref3.decode(three[n]), ref7.decode(seven[n])}));
            limited = limited || std::count(out.begin(), out.end(), short(32767)) > 0;
        }
        QCOMPARE(limited, saturates);
        // Twelve datagrams with the same two ids still make two sources: an id seen before reuses
        // its decoder.
        QCOMPARE(player.sourceCount(), 2);
    }

    void aSourceThatFailsToDecodeIsLeftOut()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0);
        AudioPlayerOpusGroup player;
        ReferenceDecoder ref3;
        bool ok = false;
        // A code-3 packet of one byte has no frame count: the decoder refuses it.
        const Samples out = decoded(player, block(7, 0, QByteArray(1, '\xff')) + block(3, 0, three[0]), &ok);
        // One decoded block is enough for success. The bad block stands in front, so this also
        // shows that parsing goes on behind a failure.
        QVERIFY(ok);
        QCOMPARE(out, ref3.decode(three[0]));
        // The failing source exists all the same and keeps the negative result as its count.
        QVERIFY(player.source(7)->decodedCount() < 0);
    }

    void aDatagramWithoutABlockOfDataIsUndecodable_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        // Length 4 covers the packet number and leaves no payload. Parsing goes on right after the
        // two header bytes, so aa bb is read as the next header, whose length of 187 runs past the
        // end.
        QTest::newRow("a block of length 4") << QByteArray::fromHex("0904aabbccdd");
        QTest::newRow("zeros") << QByteArray(40, '\0');
        QTest::newRow("one byte") << QByteArray::fromHex("03");
        // The length byte 0x20 announces 32 bytes, but 6 follow.
        QTest::newRow("a block past the end") << QByteArray::fromHex("0320000000010203");
        QTest::newRow("only a failing block") << block(7, 0, QByteArray(1, '\xff'));
    }
    void aDatagramWithoutABlockOfDataIsUndecodable()
    {
        QFETCH(QByteArray, datagram);
        AudioPlayerOpusGroup player;
        bool ok = true;
        const Samples out = decoded(player, datagram, &ok);
        QVERIFY(!ok);
        // Nothing is written: the caller decides what plays.
        QCOMPARE(out, Samples(960, 123));
    }

    void aBlockOfLengthFourSkipsOnlyItsTwoHeaderBytes()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0);
        AudioPlayerOpusGroup player;
        ReferenceDecoder ref3;
        // The voice block starts directly behind 09 04. Skipping four more bytes would swallow its
        // header and half of its packet number, and the voice would be lost.
        const Samples out = decoded(player, QByteArray::fromHex("0904") + block(3, 0, three[0]));
        QCOMPARE(out, ref3.decode(three[0]));
        // A block without payload does not create its source.
        QCOMPARE(player.source(9), nullptr);
    }

    void twoBlocksOfOneSourceDecodeInOrderAndTheLastCountsTwice()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0);
        AudioPlayerOpusGroup player;
        ReferenceDecoder ref3;
        // The result is dropped, but the call is needed: the second packet has to be decoded with
        // the state the first one leaves.
        ref3.decode(three[0]);
        const Samples second = ref3.decode(three[1]);
        const Samples out = decoded(player, block(3, 0, three[0]) + block(3, 1, three[1]));
        // Both blocks are decoded before the mix, and the source is then added once per block. Its
        // buffer holds the second frame by that time, so a sample of 5000 comes out as 10000 and
        // the first frame is not heard.
        QCOMPARE(out, mixed({second, second}));
        QCOMPARE(player.sourceCount(), 1);
    }

    void eachBlockIsDecryptedUnderItsOwnPacketNumber()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0);
        const QList<QByteArray> seven = tonePackets(1000.0, 8000.0);
        DirectConnectionVoiceEncryptor encryptor;
        QVERIFY(encryptor.setup(kAudioPlayerOpusGroupKey, kAudioPlayerOpusGroupIv));
        AudioPlayerOpusGroup player;
        QVERIFY(player.setVoiceDecryptor(keyedDecryptor()));
        // A decryptor can be set once; a second one is refused.
        QVERIFY(!player.setVoiceDecryptor(keyedDecryptor()));
        ReferenceDecoder ref3;
        ReferenceDecoder ref7;
        for (int n = 0; n < kFrames; ++n) {
            // The two numbers differ within a datagram, so one number used for both blocks would
            // garble a source. 70000 is 00 01 11 70 in the block and does not fit in 16 bits, so a
            // shortened number would fail too.
            const quint32 number3 = 100 + quint32(n);
            const quint32 number7 = 70000 + quint32(n);
            const QByteArray datagram = block(3, number3, encryptor.encryptPacket(three[n], number3))
                + block(7, number7, encryptor.encryptPacket(seven[n], number7));
            QCOMPARE(decoded(player, datagram), mixed({ref3.decode(three[n]), ref7.decode(seven[n])}));
        }
    }

    void aMissingFramePlaysSilenceAndFlushesEverySource()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0);
        const QList<QByteArray> seven = tonePackets(1000.0, 8000.0);
        AudioPlayerOpusGroup player;
        // Gives both sources samples and a count first, so that the flush has something to clear.
        decoded(player, block(3, 0, three[0]) + block(7, 0, seven[0]));
        Samples out(320, 123);
        // Null data of size 0 stands for a lost frame and counts as success, unlike a datagram
        // that cannot be decoded.
        QVERIFY(player.doDecode(nullptr, 0, out.data(), 320));
        QCOMPARE(out, Samples(320, 0));
        for (quint8 id : {quint8(3), quint8(7)}) {
            QCOMPARE(player.source(id)->decodedCount(), 0);
            QVERIFY(std::all_of(player.source(id)->samples(), player.source(id)->samples() + 960,
                                [](short s) { return s == 0; }));
        }
    }

    void whileStoppedNothingIsBufferedAndEveryPullIsSilent()
    {
        const QList<QByteArray> three = tonePackets(440.0, 8000.0, 80);
        QList<QByteArray> bodies;
        for (int n = 0; n < three.size(); ++n)
            bodies.append(block(3, quint32(n), three[n]));
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusGroup player(clock);
        feed(player, *clock, bodies.mid(0, 40), 0);
        QCOMPARE(player.jitterBuffer().receivedCount(), 40);

        player.stop();
        QVERIFY(player.isStopped());
        feed(player, *clock, bodies.mid(40, 10), 40);
        // Still 40: the ten bodies fed while stopped were not taken in, and stopping did not reset
        // the count.
        QCOMPARE(player.jitterBuffer().receivedCount(), 40);
        // Frames were buffered before the stop, so silence here comes from the stopped state and
        // not from an empty buffer.
        for (int pull = 0; pull < 10; ++pull)
            QVERIFY(silent(player.needSamples(320, nullptr)));

        player.start();
        feed(player, *clock, bodies.mid(50, 30), 50);
        int sounding = 0;
        for (int pull = 0; pull < 30; ++pull)
            sounding += silent(player.needSamples(320, nullptr)) ? 0 : 1;
        // More than 10 of 30 pulls must sound, so up to 19 silent ones are accepted after the
        // restart.
        QVERIFY(sounding > 10);
    }

    void aSlotHoldsTheLargestDatagram_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("1000 bytes") << 1000 << true;
        QTest::newRow("1472 bytes") << 1472 << true;
        QTest::newRow("1473 bytes: dropped") << 1473 << false;
    }
    void aSlotHoldsTheLargestDatagram()
    {
        QFETCH(int, size);
        QFETCH(bool, stored);
        const QList<QByteArray> three = tonePackets(440.0, 8000.0, 40);
        QList<QByteArray> bodies;
        // The voice in front and zeros behind: zero bytes read as empty blocks.
        for (int n = 0; n < three.size(); ++n) {
            const QByteArray voice = block(3, quint32(n), three[n]);
            bodies.append(voice + QByteArray(size - voice.size(), '\0'));
        }
        auto clock = std::make_shared<ScriptedMsecClock>();
        AudioPlayerOpusGroup player(clock);
        feed(player, *clock, bodies, 0);
        // A body that is too large is dropped whole and not cut to fit, so the count is either 40
        // or 0.
        QCOMPARE(player.jitterBuffer().receivedCount(), stored ? 40 : 0);
        int sounding = 0;
        for (int pull = 0; pull < 8; ++pull)
            sounding += silent(player.needSamples(320, nullptr)) ? 0 : 1;
        QCOMPARE(sounding > 0, stored);
    }

    void aSourceMadeWhileStoppingStartsStopped()
    {
        // Sources appear on the playback thread while start and stop run on another: once
        // stopped, every source is stopped, whenever it was made.
        const QByteArray packet = tonePackets(440.0, 8000.0, 1).first();
        // The round sets how many sources must exist before the final stop: round 0 stops at once,
        // round 3 keeps toggling until there are 24. The done flag ends the loop when playback
        // finishes before that number is reached.
        for (int round = 0; round < 20; ++round) {
            AudioPlayerOpusGroup player;
            std::atomic<bool> done {false};
            std::thread playback([&] {
                for (int id = 0; id < AudioPlayerOpusGroup::kMaxSources; ++id) {
                    Samples out(960);
                    const QByteArray datagram = block(quint8(id), 0, packet);
                    player.doDecode(datagram.constData(), int(datagram.size()), out.data(), 960);
                }
                done.store(true);
            });
            // Later rounds stop later, while more sources appear.
            while (!done.load() && player.sourceCount() < 8 * round) {
                player.stop();
                player.start();
            }
            // This stop comes after the last start, while playback may still be making sources;
            // those must come up stopped as well.
            player.stop();
            // The join comes before the checks: a failing QVERIFY returns from the function, and
            // destroying a thread that is still joinable would end the program.
            playback.join();
            for (int id = 0; id < AudioPlayerOpusGroup::kMaxSources; ++id) {
                if (const GroupSrcDecoderContext *source = player.source(quint8(id)))
                    QVERIFY(source->isStopped());
            }
        }
    }
};

ZORBEL_TEST(TstAudioPlayerOpusGroup)
#include "tst_audio_player_opus_group.moc"
