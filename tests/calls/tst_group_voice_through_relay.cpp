/*
 * Plays a steady tone from each of two members through a relay process and checks that each player
 * puts out the other's tone and not its own. Every step encodes one frame per member, ticks the
 * relay, waits until as many packets have arrived as the relay says it sent, and only then pulls
 * one frame from each player. The packets cross real sockets, while the call timers and the
 * players' clock are moved by hand. Both members must have joined, with their voice started,
 * before the first frame is spoken.
 */
#include "../rtaudio/voice_fakes.h"
#include "core/api/calls/group_call_audio_processor.h"
#include "core/api/calls/group_call_connection.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_group.h"
#include "fake_call_timers.h"
#include "group_relay_process.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <vector>

using zorbel::test::goertzelPower;
using zorbel::test::ScriptedMsecClock;
using zorbel::test::toneFrame;

namespace {

// The call's session key as both members hold it: the voice key, then its IV.
const QByteArray kSessionKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                                   "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

// One member's voice chain on stepped devices: its encoder sends to its connection, and what the
// connection receives goes through the processor into its player, pulled a frame at a time.
struct Member
{
    // The spy counts the same signal that feeds the processor. Both run on this thread, so once a
    // wait loop sees the count, the packet has also been through the processor.
    explicit Member(const std::shared_ptr<FakeCallTimers> &timers)
        : connection(std::make_shared<GroupCallConnection>(timers))
        , clock(std::make_shared<ScriptedMsecClock>())
        , player(std::make_shared<AudioPlayerOpusGroup>(clock))
        , processor(player)
        , incoming(connection.get(), &GroupCallConnection::callbackIncomingPacket)
    {
        auto encryptor = std::make_unique<DirectConnectionVoiceEncryptor>();
        // The 48 bytes split into a 32-byte key and the 16-byte IV behind it. The decryptor below
        // takes the same halves, because both members share one session key.
        encryptor->setup(kSessionKey.left(32), kSessionKey.mid(32));
        encoder.setEncryptor(std::move(encryptor));
        encoder.setOpusBitrate(20000);
        encoder.setSender(connection);
        auto decryptor = std::make_unique<DirectConnectionVoiceDecryptor>();
        decryptor->setup(kSessionKey.left(32), kSessionKey.mid(32));
        player->setVoiceDecryptor(std::move(decryptor));
        QObject::connect(connection.get(), &GroupCallConnection::callbackIncomingPacket, &processor,
                         &GroupCallAudioProcessor::onIncomingPacket);
    }

    void speak(int frame, double hz)
    {
        std::vector<short> samples = toneFrame(frame, hz);
        encoder.processFrame(samples.data(), int(samples.size()));
    }
    void listen()
    {
        // The clock moves before the pull. 320 samples per 20 ms make 16000 samples a second, and
        // one frame is added to heard at each call.
        clock->advance(20);
        const short *samples = player->needSamples(320, nullptr);
        heard.insert(heard.end(), samples, samples + 320);
    }
    double power(double hz, int lastFrames) const
    {
        // Needs at least this many samples in heard, or the start pointer would fall before the
        // buffer. 50 frames are 16000 samples, the last second of the 38400 that 120 steps
        // collect.
        const int count = lastFrames * 320;
        return goertzelPower(heard.data() + heard.size() - size_t(count), count, hz);
    }

    // Declaration order is construction order: the player needs the clock, the processor needs the
    // player, and the spy needs the connection.
    GroupCallConnectionPtr connection;
    std::shared_ptr<ScriptedMsecClock> clock;
    std::shared_ptr<AudioPlayerOpusGroup> player;
    GroupCallAudioProcessor processor;
    AudioInputProcessorOpusDirect encoder;
    QSignalSpy incoming;
    int number = 0; // the relay's member number, also the source id of its voice
    // Running total of packets the relay reports as sent to this member, compared with
    // incoming.count().
    int expected = 0;
    std::vector<short> heard;
};

constexpr double kAliceHz = 440.0;
constexpr double kBobHz = 1000.0;
constexpr int kSteps = 120;
constexpr int kMeasuredFrames = 50;
// Of a tone of amplitude 8000 as goertzelPower measures it: (8000 / 2)^2.
constexpr double kTonePower = 16e6;

} // namespace

class TstGroupVoiceThroughRelay : public QObject
{
    Q_OBJECT

    GroupRelayProcess relayProcess_;
    quint64 nextCall_ = 900;

    // Returns true once the start callback has reported success. The outcome sits in a shared int
    // because the callback may still run after a failed wait has left this function.
    bool join(Member &member, const GroupCallServerKeysParams &call, bool isUdpBlocked,
              const std::shared_ptr<FakeCallTimers> &timers)
    {
        auto ok = std::make_shared<int>(-1);
        // A weak pointer, so that the callback does not keep its own connection alive.
        std::weak_ptr<GroupCallConnection> weak = member.connection;
        member.connection->start(call, isUdpBlocked, [ok, weak](bool established) {
            *ok = established ? 1 : 0;
            if (auto connection = weak.lock(); connection && established)
                connection->startVoice();
        });
        member.number = relayProcess_.takeLogin();
        if (member.number == 0)
            return false;
        // The UDP test starts 20 ms after the login answer, on the fake timers. A nonzero peer
        // port shows that the answer has been read; advancing earlier would leave the test
        // unstarted.
        if (!isUdpBlocked) {
            if (!QTest::qWaitFor([&] { return member.connection->relayConnection()->getTcpPeerPort() != 0; }))
                return false;
            timers->advance(20);
        }
        // -1 means no callback yet, which keeps a pending start apart from a failed one.
        return QTest::qWaitFor([&] { return *ok != -1; }) && *ok == 1;
    }

private slots:
    void initTestCase() { QVERIFY2(relayProcess_.start(), qPrintable(relayProcess_.errorText())); }
    // Carries out pending deleteLater requests now, so no object of one row lives on into the
    // next.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void eachMemberHearsTheOther_data()
    {
        QTest::addColumn<bool>("isUdpBlocked");
        QTest::addColumn<double>("drop");
        QTest::addColumn<bool>("reorder");
        QTest::newRow("udp") << false << 0.0 << false;
        QTest::newRow("tcp") << true << 0.0 << false;
        QTest::newRow("udp, a tenth lost") << false << 0.1 << false;
        QTest::newRow("udp, pairs swapped") << false << 0.0 << true;
    }
    void eachMemberHearsTheOther()
    {
        QFETCH(bool, isUdpBlocked);
        QFETCH(double, drop);
        QFETCH(bool, reorder);
        QVERIFY(relayProcess_.configure({{"drop"_l1, drop}, {"seed"_l1, 7}, {"reorder"_l1, reorder}}));
        const auto call = relayProcess_.registerCall(nextCall_++);
        auto timers = std::make_shared<FakeCallTimers>();
        Member alice(timers);
        Member bob(timers);
        QVERIFY(join(alice, call, isUdpBlocked, timers));
        QVERIFY(join(bob, call, isUdpBlocked, timers));
        alice.player->start();
        bob.player->start();

        for (int step = 0; step < kSteps; ++step) {
            alice.speak(step, kAliceHz);
            bob.speak(step, kBobHz);
            const QJsonObject sent = relayProcess_.command({{"op"_l1, "tick"_l1}, {"wait_ms"_l1, 2000}})
                                         .value(QStringLiteral("sent"))
                                         .toObject();
            // A member missing from the answer counts as 0, so a lost packet adds nothing and the
            // wait below does not stall on it.
            alice.expected += sent.value(QString::number(alice.number)).toInt();
            bob.expected += sent.value(QString::number(bob.number)).toInt();
            QVERIFY(QTest::qWaitFor(
                [&] { return alice.incoming.count() == alice.expected && bob.incoming.count() == bob.expected; }));
            alice.listen();
            bob.listen();
        }

        // Each hears the other's tone, at more than a sixteenth of its power (losses play
        // silence), and nothing of its own.
        QVERIFY2(alice.power(kBobHz, kMeasuredFrames) > kTonePower / 16,
                 qPrintable(QString::number(alice.power(kBobHz, kMeasuredFrames))));
        QVERIFY2(bob.power(kAliceHz, kMeasuredFrames) > kTonePower / 16,
                 qPrintable(QString::number(bob.power(kAliceHz, kMeasuredFrames))));
        // The limit for a member's own tone is 16e6 / 10000 = 1600, against the 1000000 the
        // other's tone must exceed.
        QVERIFY(alice.power(kAliceHz, kMeasuredFrames) < kTonePower / 10000);
        QVERIFY(bob.power(kBobHz, kMeasuredFrames) < kTonePower / 10000);
        QCOMPARE(alice.player->sourceCount(), 1);
        QCOMPARE(bob.player->sourceCount(), 1);
    }
};

ZORBEL_TEST(TstGroupVoiceThroughRelay)
#include "tst_group_voice_through_relay.moc"
