/*
 * Runs real call contexts against a relay process, which the tests steer with JSON commands and
 * question through its events and counters. init() gives each test a fresh relay and a fresh rig;
 * most tests then log in the caller alone and let the relay forge the records a peer would cause,
 * while the last ones connect two sides. Call timers run on a fake clock that moves only when a
 * test advances it, but the sockets are real. So the tests alternate between advancing the clock
 * and waiting for traffic to arrive, and a step taken too early would outrun the network.
 */
#include "../rtaudio/audio_fakes.h"
#include "call_rig.h"
#include "core/rtaudio/audio_input_output_file_device.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "core/rtaudio/wav_file.h"
#include "test_registry.h"

#include <QDataStream>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;
using CoreApi::CallState2;

namespace {

// Base of the stop-ringing reasons below, which are written as offsets from it: A+7 is
// 0x400000030000000F.
constexpr quint64 kCallContextCrossA = 0x4000000300000008ULL;

// Builds one relay command. The fields are inserted after "op", and a repeated name replaces the
// earlier value.
QJsonObject op(const char *name, std::initializer_list<QPair<QString, QJsonValue>> fields = {})
{
    QJsonObject command {{QStringLiteral("op"), QString::fromLatin1(name)}};
    for (const auto &field : fields)
        command.insert(field.first, field.second);
    return command;
}

// JSON strings hold text, so binary data goes to the relay as hexadecimal digits.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The call id travels as a decimal string, because a JSON number is commonly held as a double and
// is exact only up to 2^53. It and the side are inserted last, so the fields cannot override them.
QJsonObject sideOp(const char *name, const char *side, std::initializer_list<QPair<QString, QJsonValue>> fields = {})
{
    QJsonObject command = op(name, fields);
    command.insert(QStringLiteral("call_id"), QString::number(CallRig::kCallId));
    command.insert(QStringLiteral("side"), QString::fromLatin1(side));
    return command;
}

// One entry for the "records" list of send_record: the type, then the body in hex. Without a body
// the second element is an empty string.
QJsonArray record(quint16 type, const QByteArray &body = {})
{
    return QJsonArray {int(type), hex(body)};
}

// QDataStream writes a 32-bit big-endian length before the bytes, so "abc" becomes 00 00 00 03 61
// 62 63. The version is pinned to keep the format independent of the Qt in use.
QByteArray qtBytes(const QByteArray &bytes)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << bytes;
    return out;
}

// A mono tone of three seconds at 16000 Hz, as a WAV file.
QString writeTone(const QTemporaryDir &dir, const QString &name, double frequency)
{
    const QString path = dir.filePath(name);
    CoreApi::WavAppender wav;
    wav.open(path, 16000, nullptr);
    std::vector<float> tone(16000 * 4);
    // Dividing by 32768 brings the 16-bit sample scale into the float range of -1 to 1; 8000
    // becomes about 0.24.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = zorbel::test::toneSample(qint64(i), frequency, 16000, 8000) / 32768.0f;
    wav.append(tone.data(), int(tone.size()));
    return path;
}

// How far the tone stands out over the frequency 1.5 times it, in dB, over the last samples.
double toneOverNeighbourDb(const QString &path, double frequency, int lastSamples)
{
    CoreApi::WavSound sound;
    // A file that is unreadable or too short gives a value far below any threshold, so the
    // caller's comparison fails without a separate error path.
    if (!CoreApi::readWavFile(path, &sound, nullptr) || sound.frames() < lastSamples)
        return -1000;
    std::vector<float> left;
    // The samples are interleaved left and right, so index 2 * i is the left channel of frame i.
    for (int i = sound.frames() - lastSamples; i < sound.frames(); ++i)
        left.push_back(sound.stereo[size_t(2 * i)]);
    // A tone of 440 Hz is compared with 660 Hz, one of 1000 Hz with 1500 Hz. Comparing two powers
    // of the same recording makes the result independent of its loudness.
    const double on = zorbel::test::goertzelPower(left.data(), left.size(), frequency, 16000);
    const double off = zorbel::test::goertzelPower(left.data(), left.size(), frequency * 1.5, 16000);
    // The floor of 1e-15 avoids a division by zero and the logarithm of zero. Two silent bands
    // give 0 dB, which counts as no tone.
    return 10 * std::log10(std::max(on, 1e-15) / std::max(off, 1e-15));
}

// With pacing off the device moves only when step() is called, so audio advances in lockstep with
// the test's fake clock.
std::unique_ptr<CoreApi::AudioInputOutputFileDevice> steppedDevice(const QString &capture, const QString &playback)
{
    CoreApi::AudioInputOutputFileDevice::Config config;
    config.sampleRate = 16000;
    config.paced = false;
    config.captureFile = capture;
    config.playbackFile = playback;
    return std::make_unique<CoreApi::AudioInputOutputFileDevice>(config);
}

} // namespace

// The private helpers at the top reach the two starting points the tests share: a logged-in caller
// and an established one.
class TstCallContext : public QObject
{
    Q_OBJECT

    TestAuthority root_;
    // The rig is built on a reference to the relay, so the relay must outlive it; the order of
    // declaration and cleanup() both see to that.
    std::unique_ptr<TestRelay> relay_;
    std::unique_ptr<CallRig> rig_;

    // The caller's context, logged in at the relay.
    std::shared_ptr<CallContext> loggedInCaller()
    {
        // The relay has to know the call before the context logs in. A login that does not come
        // gives null, which each test checks before going on. The login event is consumed here, so
        // a later takeEvent() finds the next one.
        rig_->registerCall();
        const auto context = rig_->placeCall();
        if (relay_->takeEvent(QStringLiteral("login")).isEmpty())
            return nullptr;
        return context;
    }
    // Returns the spies of the party's newest context; a test that wants an older context's spies
    // must keep the reference.
    ContextSpies &spiesOf(CallParty &party) { return *party.spies.last(); }

    // The relay sends PeerConnected by itself, so the caller reaches Established without a callee
    // and without agreeing keys. That suffices for tests of states and reconnection, not for
    // voice.
    bool establishByPeerConnected(const std::shared_ptr<CallContext> &context)
    {
        relay_->run(sideOp("send_record", "caller", {{QStringLiteral("type"), int(RelayRecordType::PeerConnected)}}));
        return CallRig::waitFor([&] { return context->state() == CallState::Established; });
    }

private slots:
    void initTestCase()
    {
        // Without both the certificate and its key no device certificate can be issued, and a skip
        // in initTestCase skips the whole class.
        root_ = TestAuthority::buildRoot();
        if (!root_.certificate || !root_.key)
            QSKIP("the build's root certificate has no test key");
    }
    void init()
    {
        // A new process for every test means that its settings, counters and pending events start
        // afresh.
        relay_ = std::make_unique<TestRelay>();
        QVERIFY2(relay_->start(), qPrintable(relay_->errorText()));
        rig_ = std::make_unique<CallRig>(*relay_, root_);
    }
    void cleanup()
    {
        // The rig goes first because it refers to the relay.
        rig_.reset();
        relay_->stop();
        relay_.reset();
    }

    // The first definition reports Ok and rings; a reconnection applies the stored one again
    // without either, logs in again with the relay's new login key and comes back on PeerConnected.
    void outgoingRingsOnceAndReconnectsQuietly()
    {
        const auto context = loggedInCaller();
        QVERIFY(context);
        ContextSpies &spies = spiesOf(rig_->caller);
        QCOMPARE(spies.results.count(), 1);
        QCOMPARE(spies.results[0][0].value<CoreApi::StartNewCallResult>(), CoreApi::StartNewCallResult::Ok);
        QCOMPARE(context->state2(), CallState2::Ringing);
        QVERIFY(context->hasCallDefinition());
        QVERIFY(establishByPeerConnected(context));
        // Taken once the call is established, so the comparison further down counts only what the
        // reconnection adds.
        const int states2 = spies.states2.count();

        // Without "refuse" the relay drops the connection but accepts the next login, unlike in
        // the test that wears out the reconnections.
        relay_->run(sideOp("drop_side", "caller"));
        QVERIFY(CallRig::waitFor([&] { return context->state() == CallState::Reconnecting; }));
        QVERIFY(context->voiceBlocked());
        // The first reconnection is due one second after the loss, and on the fake clock it
        // happens only now.
        rig_->timers->advance(1000);
        const QJsonObject login = relay_->takeEvent(QStringLiteral("login"));
        // The relay numbers the logins of a side; 2 shows that the context really logged in again.
        QCOMPARE(login.value(QStringLiteral("count")).toInt(), 2);
        QVERIFY(establishByPeerConnected(context));
        QVERIFY(!context->voiceBlocked());
        QCOMPARE(spies.results.count(), 1);
        // Counts Ringing over the context's whole life, so a second one anywhere on the way is
        // found.
        int ringing = 0;
        for (const auto &arguments : spies.states2)
            ringing += arguments[0].value<CallState2>() == CallState2::Ringing ? 1 : 0;
        QCOMPARE(ringing, 1);
        QCOMPARE(spies.states2.count(), states2 + 2); // Reconnecting, Established
        // One more second shows that the reconnection routine has stopped: were it still running,
        // the number of attempts would leave 0.
        rig_->timers->advance(1000);
        QVERIFY(context->alive());
        QCOMPARE(context->reconnectAttempts(), 0);
    }

    // Eight unanswered test datagrams, 500 ms apart, then RelayForceTcp 500 ms after the eighth;
    // an answer to the third stops the series.
    void udpTestSeries_data()
    {
        QTest::addColumn<int>("answeredAt");
        // 0 never matches the counter, which starts at 1, so this row goes through the whole
        // series.
        QTest::newRow("unanswered") << 0;
        QTest::newRow("answered at the third") << 3;
    }
    void udpTestSeries()
    {
        QFETCH(int, answeredAt);
        // Set before the login, because the context starts testing as soon as it is logged in.
        relay_->run(op("configure", {{QStringLiteral("ignore_udp_tests"), true}}));
        const auto context = loggedInCaller();
        QVERIFY(context);
        for (int sent = 1; sent <= CallContext::kUdpTestDatagrams; ++sent) {
            // The clock must not move until this datagram has reached the relay, or the counts
            // checked below would lag behind.
            QVERIFY(CallRig::waitFor([&] {
                return relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("udp_tests")) == sent;
            }));
            if (sent == answeredAt) {
                QVERIFY(
                    CallRig::waitFor([&] { return context->udpTestStatus() == CallContext::UdpTestStatus::Passed; }));
                // Twenty intervals of 500 ms pass without another datagram, which shows that the
                // answer ended the series.
                rig_->timers->advance(10000);
                CallRig::settle(50);
                QCOMPARE(relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("udp_tests")), sent);
                QVERIFY(relay_->pendingEvents(QStringLiteral("force_tcp")).isEmpty());
                return;
            }
            // For an answer at the third, this runs in the second round: the second datagram has
            // been counted and ignored already, and the third, sent on the next advance, is the
            // first to be answered.
            if (sent + 1 == answeredAt)
                relay_->run(op("configure", {{QStringLiteral("ignore_udp_tests"), false}}));
            // Splitting the interval into 499 and 1 pins it down: nothing new may come after 499
            // ms, and the next round expects the next datagram after the last one.
            rig_->timers->advance(499);
            CallRig::settle(20);
            QCOMPARE(relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("udp_tests")), sent);
            rig_->timers->advance(1);
        }
        // The last advance of the loop ended 500 ms after the eighth datagram, so the request is
        // already on its way.
        QVERIFY(!relay_->takeEvent(QStringLiteral("force_tcp")).isEmpty());
        QCOMPARE(context->udpTestStatus(), CallContext::UdpTestStatus::Failed);
        QVERIFY(CallRig::waitFor([&] { return !relay_->pendingEvents(QStringLiteral("fallback")).isEmpty(); }));
        // Voice stays blocked until the relay has switched to the fallback, so this wait comes
        // after the one for the fallback event.
        QVERIFY(CallRig::waitFor([&] { return !context->voiceBlocked(); }));
        QCOMPARE(relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("udp_tests")),
                 CallContext::kUdpTestDatagrams);
    }

    // The relay's StopRinging ends a ringing outgoing call by its reason; the call id in the record
    // is not compared.
    void stopRingingTable_data()
    {
        // The silent column marks deaths that must not show as a change of state; only the death
        // itself is reported.
        QTest::addColumn<quint64>("reason");
        QTest::addColumn<CalledPartyReturnCode>("code");
        QTest::addColumn<bool>("silent");
        QTest::newRow("crossing A") << kCallContextCrossA << CalledPartyReturnCode::Busy << true;
        QTest::newRow("crossing B") << 0x4000000700000008ULL << CalledPartyReturnCode::Busy << true;
        // The reasons next to the two crossing codes make sure that these are matched exactly: one
        // more than A is already a network error.
        QTest::newRow("A+1") << kCallContextCrossA + 1 << CalledPartyReturnCode::NetworkError << false;
        QTest::newRow("B+5") << 0x4000000700000008ULL + 5 << CalledPartyReturnCode::NetworkError << false;
        QTest::newRow("A+9") << kCallContextCrossA + 9 << CalledPartyReturnCode::NetworkError << false;
        QTest::newRow("A+6 while ringing") << kCallContextCrossA + 6 << CalledPartyReturnCode::NoAnswer << false;
        QTest::newRow("A+7") << kCallContextCrossA + 7 << CalledPartyReturnCode::Busy << false;
        // The same reason gives NoAnswer when the server sends it to an incoming call, as the call
        // API tests show; here the call is outgoing.
        QTest::newRow("A+8, outgoing") << kCallContextCrossA + 8 << CalledPartyReturnCode::Rejected << false;
        QTest::newRow("arbitrary") << quint64(77) << CalledPartyReturnCode::NetworkError << false;
        // A reason of 0 also depends on the direction: an outgoing call ends as not answered, an
        // incoming one without error.
        QTest::newRow("0, outgoing") << quint64(0) << CalledPartyReturnCode::NoAnswer << false;
    }
    void stopRingingTable()
    {
        QFETCH(quint64, reason);
        QFETCH(CalledPartyReturnCode, code);
        QFETCH(bool, silent);
        const auto context = loggedInCaller();
        QVERIFY(context);
        ContextSpies &spies = spiesOf(rig_->caller);
        // Counted before the record is sent, so that only states caused by the death make a
        // difference.
        const int states = spies.states.count();
        // The reason is sent as a decimal string, since values this large do not fit a JSON number
        // exactly.
        relay_->run(sideOp("stop_ringing", "caller", {{QStringLiteral("reason"), QString::number(reason)}}));
        QVERIFY(CallRig::waitFor([&] { return !context->alive(); }));
        QCOMPARE(spies.deathCode(), code);
        // Compares two booleans: a silent row requires an unchanged count, any other row a changed
        // one.
        QCOMPARE(spies.states.count() == states, silent);
        // The relay must hear of the death even when the relay itself caused it.
        QVERIFY(!relay_->takeEvent(QStringLiteral("context_died")).isEmpty());
    }

    // PeerLost while Establishing ends the call, and the records after it in the same read are
    // not handled.
    void peerLostWhileEstablishingSkipsTheRestOfTheRead()
    {
        // A ringing context has to reach Establishing first, so the first record carries the
        // callee's real certificate. PeerConnected comes last because it would establish the call
        // if it were still handled.
        const auto context = loggedInCaller();
        QVERIFY(context);
        ContextSpies &spies = spiesOf(rig_->caller);
        // All three records go into one command so that they can arrive in one read; three
        // commands could be read one by one and would not test the skipping.
        QJsonObject command = sideOp("send_record", "caller");
        command.insert(
            QStringLiteral("records"),
            QJsonArray {record(RelayRecordType::ReadyForCall, qtBytes(rig_->callee.account->device.certificatePem)),
                        record(RelayRecordType::PeerLost), record(RelayRecordType::PeerConnected)});
        relay_->run(command);
        QVERIFY(CallRig::waitFor([&] { return !context->alive(); }));
        QCOMPARE(spies.deathCode(), CalledPartyReturnCode::NetworkError);
        // The first check proves that the loss came while Establishing, the second that the record
        // after it had no effect.
        QVERIFY(spies.everEntered(CallState::Establishing));
        QVERIFY(!spies.everEntered(CallState::Established));
    }

    // A lost relay connection while Established: Reconnecting, one reconnection a second, and the
    // 29th run of the routine ends the call. Going offline and online on the way keeps counting.
    void relayLossEndsTheCallAtThe29thRun_data()
    {
        QTest::addColumn<bool>("offlineOnTheWay");
        QTest::newRow("online") << false;
        QTest::newRow("offline and online again") << true;
    }
    void relayLossEndsTheCallAtThe29thRun()
    {
        QFETCH(bool, offlineOnTheWay);
        const auto context = loggedInCaller();
        QVERIFY(context);
        ContextSpies &spies = spiesOf(rig_->caller);
        QVERIFY(establishByPeerConnected(context));
        // The online state is set explicitly at the start, so that going offline later is a real
        // change.
        rig_->caller.dispatcher->setOnlineState(true);
        // With "refuse" the relay also turns away every later try and records an event for each,
        // which the test counts.
        relay_->run(sideOp("drop_side", "caller", {{QStringLiteral("refuse"), true}}));
        QVERIFY(CallRig::waitFor([&] { return context->state() == CallState::Reconnecting; }));
        // Each online run tries the relay once more, and the test waits for that try to reach it
        // before the next run, since a try still on its way when the next run begins is given up;
        // the offline runs do not try.
        const auto refused = [this] { return relay_->pendingEvents(QStringLiteral("refused")).size(); };
        // The number of tries the relay should have seen. It grows only in online runs, whereas
        // the context's own count grows in all of them.
        int tries = 0;
        for (int run = 1; run <= CallContext::kLastReconnectRun; ++run) {
            // Three runs are over at this point, so the context has counted 3. Going offline must
            // neither end the call nor reset that number.
            if (offlineOnTheWay && run == 4) {
                rig_->caller.dispatcher->setOnlineState(false);
                QCOMPARE(context->state(), CallState::Reconnecting);
                QCOMPARE(context->reconnectAttempts(), 3);
            }
            // Runs 4, 5 and 6 passed offline: they raised the count to 6, while the relay still
            // saw only the three tries made before.
            if (offlineOnTheWay && run == 7) {
                rig_->caller.dispatcher->setOnlineState(true);
                QCOMPARE(context->reconnectAttempts(), 6);
                QCOMPARE(refused(), 3);
            }
            // Each second of the fake clock triggers one run of the routine.
            rig_->timers->advance(1000);
            QVERIFY2(CallRig::waitFor([&] { return context->reconnectAttempts() == run; }),
                     qPrintable(QString::number(run)));
            const bool online = !offlineOnTheWay || run < 4 || run >= 7;
            tries += online ? 1 : 0;
            QVERIFY2(CallRig::waitFor([&] { return refused() >= tries; }), qPrintable(QString::number(run)));
            CallRig::settle(20);
            QVERIFY(context->alive());
        }
        // The loop used up every run the call survives; this further second starts the one that
        // ends it.
        rig_->timers->advance(1000);
        QVERIFY(!context->alive());
        QCOMPARE(spies.deathCode(), CalledPartyReturnCode::NetworkError);
        QCOMPARE(spies.states2.last()[0].value<CallState2>(), CallState2::CallEnded);
        QCOMPARE(spies.states2.last()[2].value<CoreApi::CallError>(), CoreApi::CallError::NetworkError);
        // The three offline runs are missing from the tries but not from the runs, so both rows
        // end the call after the same time.
        QCOMPARE(tries, offlineOnTheWay ? CallContext::kLastReconnectRun - 3 : CallContext::kLastReconnectRun);
        QCOMPARE(refused(), tries);
    }

    // What the relay's UDP port sends: voice to the player by its frame number, a 1-byte or an
    // oversized datagram and anybody else's datagram ignored, an empty one from the relay the end.
    void relayDatagramsAreTriaged_data()
    {
        // An empty "from" lets the relay send from its own address; "frames" is the number of
        // frames the player must have received.
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<int>("frames");
        // With its top bit cleared, 0x8312 is 0x0312, the frame number looked up below. The signal
        // packet row starts with 0x03 0x12, the same bits without the top one, and must not count
        // as voice.
        QTest::newRow("voice 0x83 0x12") << QByteArray::fromHex("83120102030405") << QString() << true << 1;
        QTest::newRow("one byte") << QByteArray::fromHex("83") << QString() << true << 0;
        // Two bytes are enough to name a frame, so a header without sound is counted too, while
        // the single byte above is not.
        QTest::newRow("a voice header alone") << QByteArray::fromHex("8312") << QString() << true << 1;
        QTest::newRow("oversized") << QByteArray(1473, char(0x83)) << QString() << true << 0;
        QTest::newRow("signal packet") << QByteArray::fromHex("0312000000000102") << QString() << true << 0;
        // An empty datagram is fatal only when it comes from the relay's own address; the last row
        // sends the same from another one and the call goes on.
        QTest::newRow("empty") << QByteArray() << QString() << false << 0;
        QTest::newRow("voice from another address")
            << QByteArray::fromHex("83120102") << QStringLiteral("127.0.0.2") << true << 0;
        QTest::newRow("empty from another address") << QByteArray() << QStringLiteral("127.0.0.2") << true << 0;
    }
    void relayDatagramsAreTriaged()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, from);
        QFETCH(bool, alive);
        QFETCH(int, frames);
        const auto context = loggedInCaller();
        QVERIFY(context);
        // The datagram must not arrive while the UDP test is still running, so the test waits for
        // its success first.
        QVERIFY(CallRig::waitFor([&] { return context->udpTestStatus() == CallContext::UdpTestStatus::Passed; }));
        // The cast is unchecked and relies on the context using this player class; the jitter
        // buffer is reachable only through it.
        auto *player = static_cast<AudioPlayerOpusDirect *>(context->player().get());
        QJsonObject command = sideOp("send_datagram", "caller", {{QStringLiteral("data"), hex(datagram)}});
        if (!from.isEmpty())
            command.insert(QStringLiteral("from"), from);
        relay_->run(command);
        // The result is ignored because several rows expect nothing to happen: they wait the full
        // time, and the comparisons below decide.
        CallRig::waitFor([&] { return !context->alive() || player->jitterBuffer().receivedCount() > 0; }, 300);
        QCOMPARE(context->alive(), alive);
        QCOMPARE(player->jitterBuffer().receivedCount(), frames);
        // The slot is the frame number modulo the size of the buffer, so this shows that the
        // number was read correctly and not only that something arrived.
        if (frames > 0)
            QVERIFY(player->jitterBuffer().slotState(0x0312 % JitterBuffer::kSlotCount) != JitterBuffer::Empty);
        if (!alive)
            QCOMPARE(spiesOf(rig_->caller).deathCode(), CalledPartyReturnCode::NetworkError);
    }

    // Records of any type and length from the relay: the deaths of the protocol, a clean
    // UnknownError for fields cut short, and nothing at all for what the call does not know.
    void relayRecordsOfAnyShape_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code"); // -1: the call goes on
        // Kept as an int because the column also has to hold -1, which is no return code.
        const int unknown = int(CalledPartyReturnCode::UnknownError);
        // The first eight bytes are the result, and any value but 0 is a refusal. The next row has
        // a result of 0 but ends there, so it fails for its missing fields instead.
        QTest::newRow("login result refused") << 0x8801 << QByteArray::fromHex("0000000000000001") << unknown;
        QTest::newRow("login result cut") << 0x8801 << QByteArray::fromHex("0000000000000000") << unknown;
        QTest::newRow("force TCP result refused") << 0x8802 << QByteArray::fromHex("00000000000000020000") << unknown;
        QTest::newRow("force TCP result cut") << 0x8802 << QByteArray::fromHex("0000000000000000") << unknown;
        QTest::newRow("stop ringing cut") << 0x0913 << QByteArray::fromHex("00000001") << unknown;
        // Types the call does not know must be skipped by their length, short or long, without
        // disturbing the records behind them.
        QTest::newRow("unknown type") << 0x7777 << QByteArray::fromHex("0102030405") << -1;
        QTest::newRow("long unknown") << 0x0001 << QByteArray(3000, 'x') << -1;
        QTest::newRow("hosts of an unknown protocol") << 0x4015 << QByteArray::fromHex("05") << -1;
        QTest::newRow("hosts any and IPv6") << 0x4015
                                            << QByteArray::fromHex("02"
                                                                   "01000000000000000000000000000000"
                                                                   "01ffffffff"
                                                                   "1f90")
                                            << -1;
        QTest::newRow("hosts cut") << 0x4015 << QByteArray::fromHex("007f00") << -1;
        QTest::newRow("ready for call without a certificate")
            << 0x4006 << QByteArray() << int(CalledPartyReturnCode::EncryptionFailed);
    }
    void relayRecordsOfAnyShape()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        const auto context = loggedInCaller();
        QVERIFY(context);
        relay_->run(
            sideOp("send_record", "caller", {{QStringLiteral("type"), type}, {QStringLiteral("body"), hex(body)}}));
        // If the context had consumed too much or too little of the record, the next one would be
        // misread and the call would not get established.
        if (code < 0) {
            // A record the relay sends afterwards still arrives: the stream is whole.
            QVERIFY(establishByPeerConnected(context));
            QVERIFY(context->alive());
            return;
        }
        // The clock is moved on while waiting, so a death that depends on a timer is reached as
        // well.
        QVERIFY(rig_->advanceUntil([&] { return !context->alive(); }, 1000, 20000, 5));
        QCOMPARE(int(spiesOf(rig_->caller).deathCode()), code);
    }

    // A definition the call cannot use ends it before it reaches the network; a relay that cannot
    // be reached ends a ringing call with NetworkError.
    void unusableDefinitionsEndTheCall_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("ivSize");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<CalledPartyReturnCode>("code");
        // Each of the first three rows spoils one value and leaves the others usable, so the death
        // can be put down to that value. They end with UnknownError because the definition itself
        // is at fault.
        QTest::newRow("short key") << 16 << 16 << QStringLiteral("127.0.0.1") << false
                                   << CalledPartyReturnCode::UnknownError;
        QTest::newRow("short IV") << 32 << 8 << QStringLiteral("127.0.0.1") << false
                                  << CalledPartyReturnCode::UnknownError;
        QTest::newRow("no host") << 32 << 16 << QString() << false << CalledPartyReturnCode::UnknownError;
        QTest::newRow("nobody at the port")
            << 32 << 16 << QStringLiteral("127.0.0.1") << true << CalledPartyReturnCode::NetworkError;
    }
    void unusableDefinitionsEndTheCall()
    {
        QFETCH(int, keySize);
        QFETCH(int, ivSize);
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QFETCH(CalledPartyReturnCode, code);
        // The call is placed by hand instead of through placeCall(), so that the definition can be
        // altered before the context sees it.
        rig_->caller.api->startNewVoiceCall(CallEndPoint(rig_->callee.loginHash));
        const auto context = rig_->caller.context();
        CallDefinitionParams params = rig_->definition(true, context->opaque());
        // Shortens a valid key from 32 to 16 bytes, or the send IV from 16 to 8; at full size the
        // calls change nothing.
        params.relayKey.resize(keySize);
        params.sendIv.resize(ivSize);
        params.relayHost = host;
        if (closedPort) {
            // The system hands out a free port, and the server is destroyed at the end of this
            // block. When the context connects, nobody listens there any more.
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost));
            params.relayPort = server.serverPort();
        }
        emit rig_->caller.frontend->callbackStartCall(params);
        QVERIFY(CallRig::waitFor([&] { return !context->alive(); }));
        QCOMPARE(spiesOf(rig_->caller).deathCode(), code);
    }

    // A key block shorter than the ciphers need ends the call instead of keying them with less.
    void shortKeyBlockFailsTheEncryption()
    {
        const auto context = loggedInCaller();
        QVERIFY(context);
        // Hands the context a key block directly, as if the handshake had just finished, because
        // only so can the test choose its length.
        context->onConnectionEstablised(CallRig::kCallId, QByteArray(191, 'k'), 7);
        QVERIFY(!context->alive());
        QCOMPARE(spiesOf(rig_->caller).deathCode(), CalledPartyReturnCode::EncryptionFailed);
        // No control code and no audio signal: the call must fail before anything built on the
        // keys reaches the user.
        QVERIFY(!context->controlCode());
        QCOMPARE(spiesOf(rig_->caller).audio.count(), 0);
    }

    // Two contexts agree their keys through the relay and each plays the other's tone, over the
    // relay's UDP port, over the TCP fallback and over the direct path, under seeded loss and
    // reordering of what the relay forwards.
    void bothSidesHearEachOther_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("splitWrites");
        QTest::newRow("relay UDP") << QStringLiteral("udp") << false;
        QTest::newRow("relay UDP, relay records split and merged") << QStringLiteral("udp") << true;
        QTest::newRow("TCP fallback") << QStringLiteral("fallback") << false;
        QTest::newRow("direct path") << QStringLiteral("direct") << false;
    }
    void bothSidesHearEachOther()
    {
        QFETCH(QString, path);
        QFETCH(bool, splitWrites);
        const bool direct = path == QLatin1String("direct");
        qputenv("ZORBEL_TEST_CALL_LOCAL_ADDRESS", "127.0.0.1");
        // These switches select the path: ignoring the UDP tests forces the fallback, and passing
        // on the hosts gives the two sides a chance to connect directly. The relay learns them
        // before the call is registered.
        relay_->run(op("configure",
                       {{QStringLiteral("ignore_udp_tests"), path == QLatin1String("fallback")},
                        {QStringLiteral("pass_hosts"), direct},
                        {QStringLiteral("split_writes"), splitWrites},
                        {QStringLiteral("seed"), 7}}));
        // Five in a hundred dropped, five reordered and two duplicated. The fixed seed repeats the
        // relay's choices from run to run.
        relay_->run(op("faults",
                       {{QStringLiteral("seed"), 11},
                        {QStringLiteral("drop"), 0.05},
                        {QStringLiteral("reorder"), 0.05},
                        {QStringLiteral("duplicate"), 0.02}}));
        rig_->registerCall();
        const auto caller = rig_->placeCall();
        // The callee answers only once the caller is at the relay, as in a real call.
        QVERIFY(!relay_->takeEvent(QStringLiteral("login")).isEmpty());
        const auto callee = rig_->answerCall(rig_->caller.deviceId);
        // Established alone is not enough: voice may still be blocked while the path is being
        // settled, and the tone would then be lost.
        const auto established = [&] {
            return caller->state() == CallState::Established && callee->state() == CallState::Established
                && !caller->voiceBlocked() && !callee->voiceBlocked();
        };
        // The clock keeps to real time here: the handshake's own time-outs run against real round
        // trips through the relay, which a clock ten times faster outran on a loaded machine.
        QVERIFY(rig_->advanceUntil(established, 100, 20000, 100));
        // Each side must start its audio once, not again for every repeated packet of the
        // handshake.
        QCOMPARE(spiesOf(rig_->caller).audio.count(), 1);
        QCOMPARE(spiesOf(rig_->callee).audio.count(), 1);
        // Checked before the comparison, since two missing codes would be equal as well. Equal
        // codes show that both sides ended up with the same keys.
        QVERIFY(caller->controlCode());
        QCOMPARE(caller->controlCode(), callee->controlCode());
        if (path == QLatin1String("fallback")) {
            QCOMPARE(caller->udpTestStatus(), CallContext::UdpTestStatus::Failed);
            QCOMPARE(callee->udpTestStatus(), CallContext::UdpTestStatus::Failed);
        }
        // The direct path may come only after the call is established, so it gets a wait of its
        // own. In the other rows it must not appear, or they would test the wrong path.
        if (direct)
            QVERIFY(rig_->advanceUntil([&] { return caller->hasDirectPath() && callee->hasDirectPath(); }, 100, 10000));
        else
            QVERIFY(!caller->hasDirectPath() && !callee->hasDirectPath());
        // Read after the set-up, so that the difference taken later covers the voice and not the
        // handshake.
        const int forwardedBefore
            = relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("received"))
            + relay_->count(CallRig::kCallId, QStringLiteral("callee"), QStringLiteral("received"));

        QTemporaryDir dir;
        // The tones differ, so a side that recorded its own microphone instead of its peer would
        // fail the check.
        auto callerDevice = steppedDevice(writeTone(dir, QStringLiteral("caller.wav"), 440),
                                          dir.filePath(QStringLiteral("caller-heard.wav")));
        auto calleeDevice = steppedDevice(writeTone(dir, QStringLiteral("callee.wav"), 1000),
                                          dir.filePath(QStringLiteral("callee-heard.wav")));
        QVERIFY(callerDevice->setInputProcessorAndPlayer(caller->inputProcessor(), nullptr, caller->player(), nullptr));
        QVERIFY(calleeDevice->setInputProcessorAndPlayer(callee->inputProcessor(), nullptr, callee->player(), nullptr));
        callerDevice->setActive(true, false);
        calleeDevice->setActive(true, false);
        // Three seconds of 128-sample steps at 16000 Hz, 8 ms each on the call's clock.
        for (int step = 0; step < 375; ++step) {
            callerDevice->step();
            calleeDevice->step();
            // The clock advances by the duration of the step both devices have just made, so the
            // timers and the audio stay together.
            rig_->timers->advance(8);
            // The fake clock gives the sockets no time, so every other step waits a little for
            // real packets to get through.
            CallRig::settle(step % 2 == 0 ? 2 : 0);
        }
        callerDevice->setActive(false, false);
        calleeDevice->setActive(false, false);
        // The devices are destroyed before the recordings are read, so nothing is still writing to
        // the files.
        callerDevice.reset();
        calleeDevice.reset();
        // Only the last second of the recording is judged, which leaves out the start, where the
        // player is still filling its buffer.
        const double calleeHearsCaller
            = toneOverNeighbourDb(dir.filePath(QStringLiteral("callee-heard.wav")), 440, 16000);
        const double callerHearsCallee
            = toneOverNeighbourDb(dir.filePath(QStringLiteral("caller-heard.wav")), 1000, 16000);
        // 15 dB means about 32 times the power of the neighbouring frequency.
        QVERIFY2(calleeHearsCaller > 15, qPrintable(QString::number(calleeHearsCaller)));
        QVERIFY2(callerHearsCallee > 15, qPrintable(QString::number(callerHearsCallee)));
        const int forwardedAfter = relay_->count(CallRig::kCallId, QStringLiteral("caller"), QStringLiteral("received"))
            + relay_->count(CallRig::kCallId, QStringLiteral("callee"), QStringLiteral("received"));
        // The counters prove which path was used: on the direct one the relay may see a few stray
        // packets but not the voice, on the others it must see the voice.
        if (direct)
            QVERIFY2(forwardedAfter - forwardedBefore < 10,
                     qPrintable(QString::number(forwardedAfter - forwardedBefore)));
        else
            // Over the fallback a read that merged two packets counts once.
            QVERIFY2(forwardedAfter - forwardedBefore > (path == QLatin1String("fallback") ? 60 : 200),
                     qPrintable(QString::number(forwardedAfter - forwardedBefore)));
        qunsetenv("ZORBEL_TEST_CALL_LOCAL_ADDRESS");
    }

    // A hang-up reaches the other side through the relay: it ends there too, without error,
    // rather than waiting in Reconnecting for a peer that is gone.
    void aHangUpEndsTheCallOnTheOtherSide()
    {
        rig_->registerCall();
        const auto caller = rig_->placeCall();
        QVERIFY(!relay_->takeEvent(QStringLiteral("login")).isEmpty());
        const auto callee = rig_->answerCall(rig_->caller.deviceId);
        // Both sides must be established first, because a peer lost during the set-up would end
        // the call with an error instead.
        QVERIFY(rig_->advanceUntil(
            [&] { return caller->state() == CallState::Established && callee->state() == CallState::Established; }, 100,
            20000, 10));
        caller->hangup();
        // The callee ends by the record the relay passes on; no timer of its own has to run out
        // for that.
        QVERIFY(rig_->advanceUntil([&] { return !callee->alive(); }, 100, 5000, 10));
        QCOMPARE(spiesOf(rig_->callee).deathCode(), CalledPartyReturnCode::NoError);
        QVERIFY(!relay_->takeEvent(QStringLiteral("context_died")).isEmpty());
    }

    // The callee holds the caller's certificate to the device the ringing notice named.
    void calleeRefusesTheCertificateOfAnotherDevice()
    {
        rig_->registerCall();
        const auto caller = rig_->placeCall();
        QVERIFY(!relay_->takeEvent(QStringLiteral("login")).isEmpty());
        // The caller's certificate carries its real device id, so announcing the next higher
        // number makes the two disagree.
        const auto callee = rig_->answerCall(rig_->caller.deviceId + 1);
        QVERIFY(rig_->advanceUntil([&] { return !callee->alive(); }, 100, 5000));
        QCOMPARE(spiesOf(rig_->callee).deathCode(), CalledPartyReturnCode::EncryptionFailed);
        // The detailed state names the failed encryption as the cause, and the checks after it
        // make sure that neither audio nor a control code came before.
        QCOMPARE(callee->state2(), CallState2::EstablishingEncryptionFailed);
        QCOMPARE(spiesOf(rig_->callee).audio.count(), 0);
        QVERIFY(!callee->controlCode());
    }
};

ZORBEL_TEST(TstCallContext)
#include "tst_call_context.moc"
