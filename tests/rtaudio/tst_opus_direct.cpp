/*
 * Feeds 20 ms frames of 320 samples to the direct-connection Opus encoder and examines the packets
 * that reach a recording sender. Many tests run two encoders side by side and compare payloads
 * byte for byte, which works only if both have had the same frames since their start, as Opus
 * carries state from one frame to the next. The rest check the packet numbers, the bit-rate
 * estimate, and a full round through encryption, decryption and decoding.
 */
#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "test_registry.h"
#include "voice_fakes.h"

#include <QtTest>

#include <opus.h>

#include <memory>

using zorbel::test::goertzelPower;
using zorbel::test::RecordingVoiceSender;
using zorbel::test::toneFrame;

namespace {

// The encryptor and the decryptor must be set up with the same key and IV, or the decrypted
// payloads would not match.
const QByteArray kOpusDirectKey(32, '\x5a');
const QByteArray kOpusDirectIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// An encoder wired to a sender that records. Both hold the sender by shared pointer, so a test can
// read the packets through its own member while the encoder goes on sending.
struct Rig
{
    std::shared_ptr<RecordingVoiceSender> sender = std::make_shared<RecordingVoiceSender>();
    AudioInputProcessorOpusDirect encoder;

    Rig() { encoder.setSender(sender); }

    // firstFrame lets a later call carry the tone on: feedTone(10) and then feedTone(10, 10) ask
    // for frames 0 to 19.
    void feedTone(int frames, int firstFrame = 0)
    {
        for (int i = 0; i < frames; ++i) {
            std::vector<short> frame = toneFrame(firstFrame + i, 440.0);
            encoder.processFrame(frame.data(), 320);
        }
    }
};

std::vector<unsigned> numbers(const RecordingVoiceSender &sender)
{
    std::vector<unsigned> out;
    for (const auto &p : sender.packets)
        out.push_back(p.number);
    return out;
}

// The numbers of an unbroken run from 0: a count of 3 gives 0, 1, 2.
std::vector<unsigned> opusDirectRange(unsigned count)
{
    std::vector<unsigned> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back(i);
    return out;
}

} // namespace

class TstOpusDirect : public QObject
{
    Q_OBJECT

private slots:
    // While muted, the encoder codes 320 zero samples whatever it is given, and counts on.
    void mutedFramesAreEncodedSilence()
    {
        // The second encoder gets real zeros, so equal payloads show that the tone never reached
        // the muted one's codec.
        Rig muted;
        Rig silent;
        muted.encoder.setMicMuted(true);
        muted.feedTone(10);
        std::vector<short> zeros(320, 0);
        for (int i = 0; i < 10; ++i)
            silent.encoder.processFrame(zeros.data(), 320);
        QCOMPARE(numbers(*muted.sender), opusDirectRange(10));
        for (size_t i = 0; i < 10; ++i)
            QCOMPARE(muted.sender->packets[i].payload, silent.sender->packets[i].payload);
        // The estimate follows the coded silence too; muting does not set it to 0.
        QVERIFY(muted.encoder.getBitrate() > 0);
    }

    void debugDropLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("sent");
        QTest::newRow("0 sends all") << 0 << 20;
        QTest::newRow("100 sends none") << 100 << 0;
    }
    void debugDropLevel()
    {
        QFETCH(int, level);
        QFETCH(int, sent);
        Rig rig;
        rig.encoder.setDebugPacketsSendDropLevel(level);
        rig.feedTone(20);
        QCOMPARE(int(rig.sender->packets.size()), sent);
        // A dropped frame still uses up its number, so the count is 20 even when nothing was sent.
        QCOMPARE(rig.encoder.packetNumber(), 20u);
        QCOMPARE(rig.encoder.packetNeedSend(), sent > 0);
    }

    // A level of 30 leaves about 30 % unsent; the numbers of the sent ones still rise with every frame.
    void partialDropKeepsNumbering()
    {
        Rig rig;
        rig.encoder.setDebugPacketsSendDropLevel(30);
        rig.feedTone(400);
        const int sent = int(rig.sender->packets.size());
        // About 280 of 400 are expected. The margin of 60 is over six standard deviations (about 9
        // each) if every frame is drawn on its own, so chance should hardly ever fail the test.
        QVERIFY2(sent > 220 && sent < 340, qPrintable(QString::number(sent)));
        // Strictly rising, not consecutive: a drop leaves a gap in the numbers, by which a
        // receiver can tell that a packet is missing.
        for (size_t i = 1; i < rig.sender->packets.size(); ++i)
            QVERIFY(rig.sender->packets[i].number > rig.sender->packets[i - 1].number);
        QCOMPARE(rig.encoder.packetNumber(), 400u);
    }

    // Float samples are scaled by 32767, truncated and saturated: beyond ±1 they code as the
    // 16-bit extremes.
    void floatFramesSaturate()
    {
        Rig floats;
        Rig shorts;
        std::vector<float> f(320);
        std::vector<short> s(320);
        for (int i = 0; i < 320; ++i) {
            const int phase = i % 8;
            // 3.0 scales to 98301 and is held at 32767, and -3.0 at -32768. 0.5 scales to 16383.5
            // and -0.25 to -8191.75; truncation gives 16383 and -8191, where rounding the latter
            // would give -8192 and other packets.
            f[size_t(i)] = phase < 2 ? 3.0f : phase < 4 ? -3.0f : phase < 6 ? 0.5f : -0.25f;
            s[size_t(i)] = phase < 2 ? 32767 : phase < 4 ? -32768 : phase < 6 ? 16383 : -8191;
        }
        for (int i = 0; i < 5; ++i) {
            floats.encoder.processFrame(f.data(), 320);
            shorts.encoder.processFrame(s.data(), 320);
        }
        for (size_t i = 0; i < 5; ++i)
            QCOMPARE(floats.sender->packets[i].payload, shorts.sender->packets[i].payload);
    }

    // Every packet fits the 256 bytes a one-to-one slot holds; the estimate is its length × 400.
    void packetsAreBoundedAndEstimated()
    {
        Rig rig;
        // 128000 bit/s would come to 320 bytes per 20 ms packet, more than a slot holds, so the
        // limit is really put to use.
        rig.encoder.setOpusBitrate(128000);
        rig.feedTone(50);
        for (const auto &p : rig.sender->packets)
            QVERIFY(p.payload.size() >= 1 && p.payload.size() <= zorbel::voice::kMaxVoicePayloadBytes);
        // 400 is 8 bits times 50 packets a second: a last packet of 40 bytes gives 16000 bit/s.
        QCOMPARE(rig.encoder.getBitrate(), rig.sender->packets.back().payload.size() * 400);
        // Changing the VBR mode drops the estimate, which stays 0 until another frame is coded.
        rig.encoder.setOpusVBR(false);
        QCOMPARE(rig.encoder.getBitrate(), 0);
    }

    // The packets, decrypted under their numbers and decoded by a plain Opus decoder, give the tone
    // back; the encrypted form is not the plain one.
    void encryptedPacketsDecodeToTheTone()
    {
        Rig rig;
        auto encryptor = std::make_unique<DirectConnectionVoiceEncryptor>();
        // Set up before the move, after which the local pointer is null.
        QVERIFY(encryptor->setup(kOpusDirectKey, kOpusDirectIv));
        rig.encoder.setEncryptor(std::move(encryptor));
        // Same frames, no encryptor: its payloads are what decryption must give back.
        Rig plain;
        rig.feedTone(50);
        plain.feedTone(50);

        DirectConnectionVoiceDecryptor decryptor;
        QVERIFY(decryptor.setup(kOpusDirectKey, kOpusDirectIv));
        int error = 0;
        OpusDecoder *decoder = opus_decoder_create(16000, 1, &error);
        QVERIFY(decoder);
        std::vector<short> out;
        for (size_t i = 0; i < rig.sender->packets.size(); ++i) {
            const auto &p = rig.sender->packets[i];
            QVERIFY(p.payload != plain.sender->packets[i].payload);
            // The packet's own number goes into the decryption, so it has to arrive along with the
            // payload.
            const QByteArray clear = decryptor.decryptPacket(p.payload, p.number);
            QCOMPARE(clear, plain.sender->packets[i].payload);
            // Room for 60 ms at 16000 Hz, three times what a packet here decodes to.
            short pcm[960];
            const int samples = opus_decode(decoder, reinterpret_cast<const unsigned char *>(clear.constData()),
                                            clear.size(), pcm, 960, 0);
            // Comes before the insert, as opus_decode reports errors as negative counts, which
            // would make the end pointer lie before the start.
            QCOMPARE(samples, 320);
            out.insert(out.end(), pcm, pcm + samples);
        }
        opus_decoder_destroy(decoder);
        // Past the codec's start-up, 440 Hz dominates 1000 Hz by far.
        const short *tail = out.data() + 320 * 10;
        const int count = int(out.size()) - 320 * 10;
        QVERIFY(goertzelPower(tail, count, 440.0) > 100.0 * goertzelPower(tail, count, 1000.0));
        // The ratio above says nothing of loudness, so a floor on the power rules out a nearly
        // silent output.
        QVERIFY(goertzelPower(tail, count, 440.0) > 1e5);
    }

    // reset starts the numbering again and clears the mute and the estimate.
    void resetStartsOver()
    {
        Rig rig;
        rig.encoder.setMicMuted(true);
        rig.feedTone(3);
        rig.encoder.reset();
        // Read before more frames are fed, since the next one sets a new estimate.
        QCOMPARE(rig.encoder.getBitrate(), 0);
        rig.feedTone(2);
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(numbers(*rig.sender), (std::vector<unsigned> {0, 1, 2, 0, 1}));
        // Packet 2 is the last muted one and packet 3 the first after reset; equal payloads would
        // mean that the mute was still on.
        QVERIFY(rig.sender->packets[3].payload != rig.sender->packets[2].payload);
    }

    // Without a sender frames are still encoded and counted.
    void noSenderStillCounts()
    {
        // Not a Rig, whose constructor would set a sender.
        AudioInputProcessorOpusDirect encoder;
        std::vector<short> frame = toneFrame(0, 440.0);
        encoder.processFrame(frame.data(), 320);
        encoder.processFrame(frame.data(), 320);
        QCOMPARE(encoder.packetNumber(), 2u);
        QVERIFY(encoder.hasPriority());
    }
};

ZORBEL_TEST(TstOpusDirect)
#include "tst_opus_direct.moc"
