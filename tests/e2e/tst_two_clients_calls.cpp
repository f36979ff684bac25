#include "call_audio.h"
#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kAliceTone;
using zorbel::test::kBobTone;
using zorbel::test::kStallMs;
using zorbel::test::op;
using zorbel::test::runAudioCheck;
using zorbel::test::steadyMs;

namespace {

// Each side's tone; captures are longer than any phase, since each start of the sound device
// captures its file from the beginning.
constexpr int kCaptureSeconds = 30;
// The voice message alice records.
constexpr int kRecordMs = 2000;
const QString kVoiceFile = QStringLiteral("/voice/hello.ogg");
// Content state of a message present in the container.
constexpr int kAvailable = 3;
// Of the windows judged, each side's tone shows in at least this share at the other side. A quiet
// machine shows 0.93 to 0.95; under a whole suite's load a few windows more can come late (0.89
// seen), which says nothing of who hears whom.
constexpr double kHeardShare = 0.85;
// Each call's tones run this long once both sides are established.
constexpr int kTonePhaseMs = 3000;
// What a played file is judged on: from this long after Established to the hang-up.
constexpr double kSettleSeconds = 0.5;
constexpr double kTailSeconds = 0.1;
// The service's ringing time for the unanswered call.
constexpr int kRingingMs = 2500;
// The reasons of the service's 0x0913 that ends the caller's ringing when the callee refused:
// the client reads them as rejected (A+8) and busy (A+7).
constexpr quint64 kRefusalBase = 0x4000000300000008ULL;
const QString kRejected = QString::number(kRefusalBase + 8);
const QString kBusy = QString::number(kRefusalBase + 7);

// CoreApi::CallState2, CallResult and AudioRecorderAndPlayerResult as numbers on the wire of the
// client's lines.
enum State2 {
    Ringing = 2,
    Established = 9,
    Reconnecting = 10,
    CallEnded = 11,
    NoAnswer = 12,
    Busy = 13,
    Rejected = 14,
    ConnectingToCallFailed = 18
};
// CoreApi::CalledPartyReturnCode: why a call ended, as the call's end reports it.
enum EndCode { EndNoError = 0, EndBusy = 1, EndRejected = 3, EndNoAnswer = 6 };
enum Result {
    IncomingAnswered = 0,
    OutgoingAnswered = 1,
    OutgoingBusy = 2,
    OutgoingNotAnswered = 3,
    Declined = 4,
    IncomingMissed = 5
};
// A side that hears nothing of the call's states.
constexpr int kNone = -1;
// The clients' ringing time for the unanswered call of the table: the call model's own clock,
// far below the service's 30 s.
constexpr int kClientRingingMs = 2000;
constexpr int kDefaultRingingMs = 30000;
constexpr int kVoiceBusy = 1;
// The chats API's type of a call service message.
constexpr int kCallServiceMessage = 1;

// The test root, which issues the service's certificates, in DER.
QByteArray issuerDer()
{
    QFile file(QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate(file.readAll(), QSsl::Pem).toDer();
}

// The p-th percentile of the values (nearest rank).
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const int rank = std::clamp(int(std::ceil(p / 100.0 * values.size())) - 1, 0, int(values.size()) - 1);
    return values.at(rank);
}

// The voice message file's "DURATION" comment as opusinfo reads it; -1 when opusinfo finds an error
// or does not read the stream to its end. opusinfo exits with 1 on warnings too, and warns of two
// things our voice files are made with: a pre-skip of 0 and the empty packet that ends the stream.
int opusinfoDuration(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("opusinfo"), {path});
    process.waitForFinished(30000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    const QRegularExpressionMatch duration = QRegularExpression(QStringLiteral("DURATION=(\\d+)")).match(output);
    const bool whole = output.contains(QStringLiteral("Logical stream 1 ended"))
        && !output.contains(QRegularExpression(QStringLiteral("^ERROR"), QRegularExpression::MultilineOption));
    if (!whole || !duration.hasMatch()) {
        qWarning().noquote() << "opusinfo" << process.exitCode() << output;
        return -1;
    }
    return duration.captured(1).toInt();
}

// Lets the sound devices run: they capture and play in real time.
void letAudioRun(int ms)
{
    QTest::qWait(ms);
}

} // namespace

// Voice between two real clients through the whole test service, with WAV files as their sound
// devices: alice captures a 440 Hz tone and bob a 1000 Hz one, each with a 100 ms silence once a
// second. A voice message alice records reaches bob, who plays it; then they call each other
// through the service's relay: answered, over the TCP fallback, rejected, unanswered, and across a
// dropped relay connection; the lines of the calls bob missed count unread over his restart. The
// steps run in order; the figure printed is the mouth-to-ear delay
// of the answered call, from the silences' places on both devices' clocks.
class TstTwoClientsCalls : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    QString pathOf(const char *name) const { return root_.filePath(QLatin1String(name)); }

    // How a played file's part since the device's start holds a tone.
    static QJsonObject heard(const QString &played, const QJsonObject &start, int tone, int other,
                             const QStringList &extra)
    {
        return runAudioCheck(QStringList {QStringLiteral("check"), played, QStringLiteral("--freq"),
                                          QString::number(tone), QStringLiteral("--other"), QString::number(other),
                                          QStringLiteral("--start-frame"),
                                          QString::number(int64(start, "playback_frames"))}
                             + extra);
    }

    // The next change of a call of the client into that state.
    static QJsonObject awaitState(E2eClient &client, int state, int timeoutMs = kStallMs)
    {
        return client.takeEvent(
            QStringLiteral("call_callbackStateVoiceChanged2"), timeoutMs,
            [state](const QJsonObject &line) { return line.value(QStringLiteral("state")).toInt() == state; });
    }

    // The end of a call of the client with that reason.
    static QJsonObject awaitEnd(E2eClient &client, int code, int timeoutMs = kStallMs)
    {
        return client.takeEvent(QStringLiteral("call_callbackStateVoiceChanged"), timeoutMs,
                                [code](const QJsonObject &line) {
                                    return line.value(QStringLiteral("state")).toInt() == 0
                                        && line.value(QStringLiteral("code")).toInt() == code;
                                });
    }

    // The newest record of the client's call history; with linkedOnly, waits until its call
    // service message has linked it.
    static QJsonObject newestCall(E2eClient &client, bool linkedOnly)
    {
        QElapsedTimer waited;
        waited.start();
        while (true) {
            const QJsonArray calls = run(client, op("history")).value(QStringLiteral("calls")).toArray();
            const QJsonObject newest = calls.isEmpty() ? QJsonObject() : calls.first().toObject();
            if ((!linkedOnly || int64(newest, "linked") != 0) || waited.elapsed() > kStallMs)
                return newest;
            QTest::qWait(100);
        }
    }

    static qint64 historySize(E2eClient &client)
    {
        return run(client, op("history")).value(QStringLiteral("calls")).toArray().size();
    }

    static QJsonObject callActive(E2eClient &client, qint64 chat)
    {
        return run(client, op("call_active", {{QStringLiteral("call"), double(chat)}}));
    }

    // Both clients' ringing time from now on.
    bool setRingingTime(int ms)
    {
        bool stored = true;
        for (E2eClient *client : {alice_.get(), bob_.get()})
            stored = run(*client, op("ringing_time", {{QStringLiteral("ms"), ms}}))
                         .value(QStringLiteral("stored"))
                         .toBool()
                && stored;
        return stored;
    }

    // carol, made at the first need, calls bob and he answers -> bob's chat with her, 0 when the
    // call did not come about.
    qint64 carolInACallWithBob()
    {
        if (!carol_) {
            carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), carolRoot_.filePath(QStringLiteral("carol")));
            const QString capture = carolRoot_.filePath(QStringLiteral("carol-capture.wav"));
            if (!zorbel::test::writeToneCapture(capture, kAliceTone, kCaptureSeconds))
                return 0;
            carol_->setAudioFiles(capture, carolRoot_.filePath(QStringLiteral("carol-played.wav")));
            if (!startClient(*carol_)
                || carol_->signUp(QStringLiteral("carol"), QStringLiteral("a long secret of carol"), kStallMs) != 0) {
                qWarning().noquote() << carol_->errorText();
                return 0;
            }
            carolChat_ = carol_->openChat(QStringLiteral("bob"));
        }
        const qint64 bobToCarol = bob_->openChat(QStringLiteral("carol"));
        bob_->discardEvents();
        carol_->discardEvents();
        if (carolChat_ == 0 || bobToCarol == 0
            || run(*carol_, op("call", {{QStringLiteral("chat"), double(carolChat_)}})).isEmpty())
            return 0;
        const QJsonObject incoming = bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs);
        if (incoming.isEmpty())
            return 0;
        run(*bob_, op("answer", {{QStringLiteral("call"), incoming.value(QStringLiteral("chat"))}}));
        return awaitState(*bob_, Established).isEmpty() || awaitState(*carol_, Established).isEmpty() ? 0 : bobToCarol;
    }

    // One established call between the two, alice calling, while the tones run.
    struct Talk
    {
        QJsonObject aliceStart;
        QJsonObject bobStart;
        qint64 establishedMs = 0;
        qint64 endMs = 0;
    };

    // alice calls bob and he answers -> the time both were established, 0 when they were not.
    qint64 placeAnsweredCall()
    {
        alice_->discardEvents();
        bob_->discardEvents();
        if (run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty())
            return 0;
        const QJsonObject incoming = bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs);
        if (incoming.isEmpty()) {
            qWarning() << "bob was not called";
            return 0;
        }
        run(*bob_, op("answer", {{QStringLiteral("call"), incoming.value(QStringLiteral("chat"))}}));
        if (awaitState(*alice_, Established).isEmpty() || awaitState(*bob_, Established).isEmpty()) {
            qWarning() << "the call was not established";
            return 0;
        }
        return steadyMs();
    }

    // Lets the tones run, then alice hangs up and both calls end.
    bool talkAndHangUp(Talk &talk)
    {
        letAudioRun(kTonePhaseMs);
        talk.endMs = steadyMs();
        run(*alice_, op("hangup", {{QStringLiteral("call"), double(aliceChat_)}}));
        if (awaitState(*alice_, CallEnded).isEmpty() || awaitState(*bob_, CallEnded).isEmpty())
            return false;
        talk.aliceStart = alice_->takeEvent(QStringLiteral("audio_start"), kStallMs);
        talk.bobStart = bob_->takeEvent(QStringLiteral("audio_start"), kStallMs);
        return !talk.aliceStart.isEmpty() && !talk.bobStart.isEmpty();
    }

    // What a side played from kSettleSeconds after Established to the hang-up.
    QJsonObject heardInCall(const char *name, const QJsonObject &start, const Talk &talk, int tone, int own)
    {
        const double skip = (talk.establishedMs - int64(start, "monotonic_ms")) / 1000.0 + kSettleSeconds;
        const double seconds = (talk.endMs - talk.establishedMs) / 1000.0 - kSettleSeconds - kTailSeconds;
        const QJsonObject check = heard(
            root_.filePath(QLatin1String(name) + QStringLiteral("-played.wav")), start, tone, own,
            {QStringLiteral("--skip"), QString::number(skip), QStringLiteral("--seconds"), QString::number(seconds)});
        qInfo().noquote() << name << "played:" << QJsonDocument(check).toJson(QJsonDocument::Compact);
        return check;
    }

    // Both played files hold the other's tone and never their own; the checks go to the pointers
    // given.
    bool bothHeardTheOther(const Talk &talk, QJsonObject *aliceCheck = nullptr, QJsonObject *bobCheck = nullptr)
    {
        const QJsonObject alice = heardInCall("alice", talk.aliceStart, talk, kBobTone, kAliceTone);
        const QJsonObject bob = heardInCall("bob", talk.bobStart, talk, kAliceTone, kBobTone);
        if (aliceCheck)
            *aliceCheck = alice;
        if (bobCheck)
            *bobCheck = bob;
        bool heard = true;
        for (const auto &[check, own] : {std::pair {alice, kAliceTone}, std::pair {bob, kBobTone}}) {
            heard = heard && check.value(QStringLiteral("counted")).toInt() > 0
                && check.value(QStringLiteral("fraction")).toDouble() >= kHeardShare
                && check.value(QStringLiteral("others")).toObject().value(QString::number(own)).toInt() == 0;
        }
        return heard;
    }

    // Mouth-to-ear delays (ms) of the markers the listener played: each marker of a capture starts at
    // a whole second after the speaker's device started.
    static QList<double> markerDelays(const QJsonObject &speakerStart, const QJsonObject &listenerStart,
                                      const QJsonArray &playedMarkers)
    {
        QList<double> delays;
        for (const QJsonValue &marker : playedMarkers) {
            const double sinceSpeakerStart
                = (int64(listenerStart, "monotonic_ms") - int64(speakerStart, "monotonic_ms")) / 1000.0
                + marker.toDouble();
            if (sinceSpeakerStart >= 1.0)
                delays.append(1000.0 * (sinceSpeakerStart - std::floor(sinceSpeakerStart)));
        }
        return delays;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        // A call's key agreement checks the peer's certificate up to the root through the
        // certificate the server hands over at each login, as the service's issuer.
        QVERIFY(!service(op("login", {{QStringLiteral("root_certificate"), QString::fromLatin1(issuerDer().toHex())}}))
                     .isEmpty());
        for (const auto &[client, name, tone] :
             {std::tuple {alice_.get(), "alice", kAliceTone}, std::tuple {bob_.get(), "bob", kBobTone}}) {
            const QString capture = root_.filePath(QLatin1String(name) + QStringLiteral("-capture.wav"));
            QVERIFY(zorbel::test::writeToneCapture(capture, tone, kCaptureSeconds));
            client->setAudioFiles(capture, root_.filePath(QLatin1String(name) + QStringLiteral("-played.wav")));
            QVERIFY(zorbel::test::writeAllAreasLogSettings(client->profile()));
            QVERIFY(startClient(*client));
            const int result = client->signUp(QLatin1String(name),
                                              QStringLiteral("a long secret of ") + QLatin1String(name), kStallMs);
            QVERIFY2(result == 0, qPrintable(client->errorText()));
        }
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        bobChat_ = bob_->openChat(QStringLiteral("alice"));
        QVERIFY2(bobChat_ != 0, qPrintable(bob_->errorText()));
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        stopAll();
    }

    // alice records 2 s and sends them; bob downloads and plays the message, hears her tone
    // through it, and his copy is a voice file of that length.
    void aVoiceMessageIsRecordedSentAndPlayed()
    {
        QCOMPARE(run(*alice_, op("record", {{QStringLiteral("file"), kVoiceFile}})).value(QStringLiteral("result")), 0);
        QVERIFY(!alice_->takeEvent(QStringLiteral("audio_start"), kStallMs).isEmpty());
        letAudioRun(kRecordMs);
        QCOMPARE(run(*alice_, op("stop_record")).value(QStringLiteral("result")), 0);
        const QJsonObject sent = run(
            *alice_,
            op("send_voice", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("file"), kVoiceFile}}));
        QVERIFY(int64(sent, "message") != 0);

        const QJsonObject received = bob_->takeMessage(true, kStallMs, bobChat_);
        const qint64 message = int64(received, "id");
        QVERIFY2(message != 0, "no voice message reached bob");
        run(*bob_, op("download", {{QStringLiteral("message"), double(message)}}));
        QVERIFY(!bob_->takeEvent(QStringLiteral("content"), kStallMs,
                                 [message](const QJsonObject &line) {
                                     return int64(line, "id") == message
                                         && line.value(QStringLiteral("state")).toInt() == kAvailable;
                                 })
                     .isEmpty());
        QCOMPARE(run(*bob_, op("play", {{QStringLiteral("message"), double(message)}})).value(QStringLiteral("result")),
                 0);
        const QJsonObject start = bob_->takeEvent(QStringLiteral("audio_start"), kStallMs);
        QVERIFY(!start.isEmpty());
        const QJsonObject played = bob_->takeEvent(QStringLiteral("play_stopped"), kStallMs);
        QCOMPARE(played.value(QStringLiteral("result")), 0);

        const QString copy = pathOf("bob-voice.ogg");
        QVERIFY(
            !run(*bob_, op("export_file", {{QStringLiteral("message"), double(message)}, {QStringLiteral("to"), copy}}))
                 .isEmpty());
        const int duration = opusinfoDuration(copy);
        QVERIFY2(qAbs(duration - kRecordMs) <= 200, qPrintable(QString::number(duration)));

        // The message's windows: from its first tone to its end.
        const QJsonObject check = heard(
            pathOf("bob-played.wav"), start, kAliceTone, kBobTone,
            {QStringLiteral("--from-onset"), QStringLiteral("--seconds"), QString::number((duration - 100) / 1000.0)});
        qInfo().noquote() << "voice message as bob played it:" << QJsonDocument(check).toJson(QJsonDocument::Compact);
        QVERIFY2(check.value(QStringLiteral("fraction")).toDouble() >= kHeardShare,
                 qPrintable(QString::number(check.value(QStringLiteral("fraction")).toDouble())));
    }

    // alice calls, bob answers, both hear the other for 3 s; their control codes agree; alice cannot
    // record meanwhile; both histories hold the answered call, linked to the call service message.
    void anAnsweredCallCarriesBothTones()
    {
        Talk talk;
        talk.establishedMs = placeAnsweredCall();
        QVERIFY(talk.establishedMs != 0);
        const QJsonValue aliceCode = run(*alice_, op("control_code", {{QStringLiteral("call"), double(aliceChat_)}}))
                                         .value(QStringLiteral("code"));
        const QJsonValue bobCode = run(*bob_, op("control_code", {{QStringLiteral("call"), double(bobChat_)}}))
                                       .value(QStringLiteral("code"));
        QVERIFY(aliceCode.isDouble());
        QCOMPARE(bobCode, aliceCode);
        QCOMPARE(run(*alice_, op("record", {{QStringLiteral("file"), QStringLiteral("/voice/during-call.ogg")}}))
                     .value(QStringLiteral("result")),
                 kVoiceBusy);
        QVERIFY(talkAndHangUp(talk));
        QJsonObject aliceHeard;
        QJsonObject bobHeard;
        QVERIFY(bothHeardTheOther(talk, &aliceHeard, &bobHeard));

        const QList<double> delays
            = markerDelays(talk.aliceStart, talk.bobStart, bobHeard.value(QStringLiteral("markers")).toArray())
            + markerDelays(talk.bobStart, talk.aliceStart, aliceHeard.value(QStringLiteral("markers")).toArray());
        qInfo().noquote() << QStringLiteral("mouth-to-ear delay over %1 markers: p50 %2 ms, p95 %3 ms")
                                 .arg(delays.size())
                                 .arg(percentile(delays, 50))
                                 .arg(percentile(delays, 95));
        QVERIFY(!delays.isEmpty());

        const QJsonObject aliceRecord = newestCall(*alice_, true);
        QCOMPARE(aliceRecord.value(QStringLiteral("result")).toInt(), int(OutgoingAnswered));
        QCOMPARE(aliceRecord.value(QStringLiteral("incoming")).toBool(), false);
        QCOMPARE(aliceRecord.value(QStringLiteral("service_type")).toInt(), kCallServiceMessage);
        QCOMPARE(int64(aliceRecord, "linked"), int64(aliceRecord, "id"));
        const QJsonObject bobRecord = newestCall(*bob_, true);
        QCOMPARE(bobRecord.value(QStringLiteral("result")).toInt(), int(IncomingAnswered));
        QCOMPARE(bobRecord.value(QStringLiteral("incoming")).toBool(), true);
        QCOMPARE(bobRecord.value(QStringLiteral("service_type")).toInt(), kCallServiceMessage);
        QCOMPARE(int64(bobRecord, "linked"), int64(bobRecord, "id"));
    }

    // The relay ignores alice's UDP tests: her side carries the call over the TCP fallback.
    void aCallRunsOverTheTcpFallback()
    {
        QVERIFY(!service(op("relay",
                            {{QStringLiteral("op_relay"), QStringLiteral("configure")},
                             {QStringLiteral("ignore_udp_tests_of"), QJsonArray {QStringLiteral("alice")}}}))
                     .isEmpty());
        Talk talk;
        talk.establishedMs = placeAnsweredCall();
        QVERIFY(talk.establishedMs != 0);
        QVERIFY(talkAndHangUp(talk));
        const QJsonArray calls = service(op("relay", {{QStringLiteral("op_relay"), QStringLiteral("state")}}))
                                     .value(QStringLiteral("calls"))
                                     .toArray();
        QVERIFY(!calls.isEmpty());
        const QJsonObject caller = calls.last()
                                       .toObject()
                                       .value(QStringLiteral("sides"))
                                       .toObject()
                                       .value(QStringLiteral("caller"))
                                       .toObject();
        QVERIFY2(caller.value(QStringLiteral("fallback")).toBool(), QJsonDocument(caller).toJson().constData());
        QVERIFY(caller.value(QStringLiteral("forwarded_fallback")).toInt() > 0);
        QVERIFY(bothHeardTheOther(talk));
        QVERIFY(!service(op("relay",
                            {{QStringLiteral("op_relay"), QStringLiteral("configure")},
                             {QStringLiteral("ignore_udp_tests_of"), QJsonArray()}}))
                     .isEmpty());
    }

    // bob rejects: alice hears Rejected and keeps Declined, bob a missed call; then he lets it ring
    // until the service's ringing time is over: NoAnswer.
    void aRejectedAndAnUnansweredCall()
    {
        QVERIFY(!service(op("calls_config",
                            {{QStringLiteral("refusals"),
                              QJsonObject {{QStringLiteral("busy"), kBusy}, {QStringLiteral("reject"), kRejected}}},
                             {QStringLiteral("ringing_ms"), kRingingMs}}))
                     .isEmpty());
        alice_->discardEvents();
        bob_->discardEvents();
        QVERIFY(!run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty());
        const QJsonObject incoming = bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs);
        QVERIFY(!incoming.isEmpty());
        run(*bob_, op("reject", {{QStringLiteral("call"), incoming.value(QStringLiteral("chat"))}}));
        QVERIFY(!awaitEnd(*alice_, EndRejected).isEmpty());
        QVERIFY(!awaitState(*alice_, Rejected).isEmpty());
        QVERIFY(
            !bob_->takeEvent(QStringLiteral("call_callbackTotalMissedCallsCountChanged"), kStallMs,
                             [](const QJsonObject &line) { return line.value(QStringLiteral("count")).toInt() == 1; })
                 .isEmpty());
        QCOMPARE(newestCall(*alice_, false).value(QStringLiteral("result")).toInt(), int(Declined));
        const QJsonObject missed = newestCall(*bob_, true);
        QCOMPARE(missed.value(QStringLiteral("result")).toInt(), int(IncomingMissed));

        alice_->discardEvents();
        bob_->discardEvents();
        QElapsedTimer ringing;
        ringing.start();
        QVERIFY(!run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty());
        QVERIFY(!bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs).isEmpty());
        QVERIFY(!awaitEnd(*alice_, EndNoAnswer).isEmpty());
        QVERIFY(!awaitState(*alice_, NoAnswer).isEmpty());
        QVERIFY2(ringing.elapsed() >= kRingingMs - 100, qPrintable(QString::number(ringing.elapsed())));
        // bob's side ends the call it rang for too, and counts it missed, before he is called again.
        QVERIFY(
            !bob_->takeEvent(QStringLiteral("call_callbackTotalMissedCallsCountChanged"), kStallMs,
                             [](const QJsonObject &line) { return line.value(QStringLiteral("count")).toInt() == 2; })
                 .isEmpty());
    }

    // The ends of a call alice places to bob, one a row: each row checks both sides' last detailed
    // state and the code their API gave with the end, the record each history keeps and the call
    // message it is linked to, and that neither side still has the call or rings. The unanswered
    // call ends on the clients' own ringing time; the busy bob is in a call with carol.
    void theEndsOfACall_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("aliceState");
        QTest::addColumn<int>("aliceCode");
        QTest::addColumn<int>("aliceResult");
        QTest::addColumn<int>("bobState");
        QTest::addColumn<int>("bobResult");
        QTest::newRow("answered, alice hangs up") << "alice hangs up" << int(CallEnded) << int(EndNoError)
                                                  << int(OutgoingAnswered) << int(CallEnded) << int(IncomingAnswered);
        QTest::newRow("answered, bob hangs up") << "bob hangs up" << int(CallEnded) << int(EndNoError)
                                                << int(OutgoingAnswered) << int(CallEnded) << int(IncomingAnswered);
        QTest::newRow("bob declines") << "bob declines" << int(Rejected) << int(EndRejected) << int(Declined)
                                      << int(CallEnded) << int(IncomingMissed);
        QTest::newRow("alice cancels while it rings")
            << "alice cancels" << int(CallEnded) << int(EndNoError) << int(OutgoingNotAnswered) << int(CallEnded)
            << int(IncomingMissed);
        QTest::newRow("nobody answers") << "nobody answers" << int(NoAnswer) << int(EndNoAnswer)
                                        << int(OutgoingNotAnswered) << int(CallEnded) << int(IncomingMissed);
        QTest::newRow("bob is in another call")
            << "bob is busy" << int(Busy) << int(EndBusy) << int(OutgoingBusy) << kNone << int(IncomingMissed);
        // What comes late: each side's end reaches the other after its own call ended; bob's
        // hang-up or reject right behind his answer, before the server answered it; a reject
        // reaching alice's talk.
        QTest::newRow("answered, both hang up at once")
            << "both hang up" << int(CallEnded) << int(EndNoError) << int(OutgoingAnswered) << int(CallEnded)
            << int(IncomingAnswered);
        QTest::newRow("bob answers and hangs up at once")
            << "bob answers, hangs up" << int(NoAnswer) << int(EndNoAnswer) << int(OutgoingNotAnswered)
            << int(CallEnded) << int(IncomingMissed);
        QTest::newRow("bob answers and declines at once")
            << "bob answers, declines" << int(NoAnswer) << int(EndNoAnswer) << int(OutgoingNotAnswered)
            << int(ConnectingToCallFailed) << int(IncomingMissed);
        QTest::newRow("answered, then a reject reaches alice")
            << "late reject" << int(CallEnded) << int(EndRejected) << int(OutgoingAnswered) << int(CallEnded)
            << int(IncomingAnswered);
    }
    void theEndsOfACall()
    {
        QFETCH(QString, how);
        QFETCH(int, aliceState);
        QFETCH(int, aliceCode);
        QFETCH(int, aliceResult);
        QFETCH(int, bobState);
        QFETCH(int, bobResult);
        const bool busy = how == QLatin1String("bob is busy");
        const bool unanswered = how == QLatin1String("nobody answers");
        // The service rings as long as it does unless told: the clients' own time ends a call first.
        QVERIFY(!service(op("calls_config", {{QStringLiteral("ringing_ms"), kDefaultRingingMs}})).isEmpty());
        const qint64 bobRecordsBefore = historySize(*bob_);
        qint64 bobToCarol = 0;
        if (busy) {
            bobToCarol = carolInACallWithBob();
            QVERIFY(bobToCarol != 0);
        }
        if (unanswered)
            QVERIFY(setRingingTime(kClientRingingMs));
        alice_->discardEvents();
        bob_->discardEvents();

        QElapsedTimer sinceTheEvent;
        sinceTheEvent.start();
        QVERIFY(!run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty());
        QCOMPARE(alice_->takeEvent(QStringLiteral("call_started"), kStallMs).value(QStringLiteral("result")), 0);
        if (!busy) {
            QVERIFY(!bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs).isEmpty());
            QVERIFY(!awaitState(*alice_, Ringing).isEmpty());
        }
        const QJsonObject bobCall {{QStringLiteral("call"), double(bobChat_)}};
        const QJsonObject aliceCall {{QStringLiteral("call"), double(aliceChat_)}};
        if (how.startsWith(QLatin1String("bob answers, "))) {
            // Both before the server's answer to the accept reached bob, which the service keeps
            // back until then: bob's side never reaches the relay, where alice waits. His accept
            // may reach the service after his call ended here (his connection's thread writes it):
            // the answer goes out once the service holds it, else it would stay held for good.
            letAudioRun(500);
            QVERIFY(!service(op("stateful", {{QStringLiteral("late"), QJsonObject {{QStringLiteral("0x0915"), 1}}}}))
                         .isEmpty());
            const int answer = bob_->post(op("answer", bobCall));
            const int end = bob_->post(op(how.endsWith(QLatin1String("declines")) ? "reject" : "hangup", bobCall));
            QVERIFY(!bob_->answerTo(answer).isEmpty());
            QVERIFY(!bob_->answerTo(end).isEmpty());
            QVERIFY(!bob_->takeEvent(
                             QStringLiteral("call_callbackStateVoiceChanged"), kStallMs,
                             [](const QJsonObject &line) { return line.value(QStringLiteral("state")).toInt() == 0; })
                         .isEmpty());
            QVERIFY(QTest::qWaitFor(
                [this] {
                    return service(op("release", {{QStringLiteral("code"), QStringLiteral("0x0915")}}))
                               .value(QStringLiteral("parts"))
                               .toInt()
                        == 1;
                },
                kStallMs));
        } else if (how.endsWith(QLatin1String("hangs up")) || how == QLatin1String("both hang up")
                   || how == QLatin1String("late reject")) {
            run(*bob_, op("answer", bobCall));
            QVERIFY(!awaitState(*alice_, Established).isEmpty());
            QVERIFY(!awaitState(*bob_, Established).isEmpty());
            letAudioRun(1000);
            if (how == QLatin1String("both hang up")) {
                const int aliceHangUp = alice_->post(op("hangup", aliceCall));
                const int bobHangUp = bob_->post(op("hangup", bobCall));
                QVERIFY(!alice_->answerTo(aliceHangUp).isEmpty());
                QVERIFY(!bob_->answerTo(bobHangUp).isEmpty());
            } else if (how == QLatin1String("late reject")) {
                // The result a decline ends the caller's ringing with, on her relay connection.
                const QJsonArray calls = service(op("relay", {{QStringLiteral("op_relay"), QStringLiteral("state")}}))
                                             .value(QStringLiteral("calls"))
                                             .toArray();
                QVERIFY(!calls.isEmpty());
                QVERIFY(
                    !service(op("relay",
                                {{QStringLiteral("op_relay"), QStringLiteral("stop_ringing")},
                                 {QStringLiteral("call_id"), calls.last().toObject().value(QStringLiteral("call_id"))},
                                 {QStringLiteral("side"), QStringLiteral("caller")},
                                 {QStringLiteral("reason"), kRejected}}))
                         .isEmpty());
            } else {
                run(how.startsWith(QLatin1String("alice")) ? *alice_ : *bob_,
                    op("hangup", how.startsWith(QLatin1String("alice")) ? aliceCall : bobCall));
            }
        } else if (how == QLatin1String("bob declines")) {
            // As a person does: the window rang a moment first.
            letAudioRun(500);
            run(*bob_, op("reject", bobCall));
        } else if (how == QLatin1String("alice cancels")) {
            letAudioRun(500);
            run(*alice_, op("hangup", aliceCall));
        }
        if (!unanswered)
            sinceTheEvent.restart();

        QVERIFY(!awaitEnd(*alice_, aliceCode).isEmpty());
        QVERIFY(!awaitState(*alice_, aliceState).isEmpty());
        if (bobState != kNone)
            QVERIFY(!awaitState(*bob_, bobState).isEmpty());
        const qint64 endedMs = sinceTheEvent.elapsed();
        qInfo().noquote() << how << "ended on both sides" << endedMs << "ms after the event";
        if (unanswered) {
            QVERIFY2(endedMs >= kClientRingingMs - 100 && endedMs < kDefaultRingingMs,
                     qPrintable(QString::number(endedMs)));
            QVERIFY(setRingingTime(kDefaultRingingMs));
        }

        const QJsonObject aliceRecord = newestCall(*alice_, true);
        QCOMPARE(aliceRecord.value(QStringLiteral("result")).toInt(), aliceResult);
        QCOMPARE(aliceRecord.value(QStringLiteral("service_type")).toInt(), kCallServiceMessage);
        QCOMPARE(int64(aliceRecord, "linked"), int64(aliceRecord, "id"));
        // One record more at bob: his own call's, or for the busy bob the missed call alice's side
        // tells him of.
        QVERIFY2(QTest::qWaitFor([&] { return historySize(*bob_) == bobRecordsBefore + 1; }, kStallMs),
                 QJsonDocument(run(*bob_, op("history"))).toJson(QJsonDocument::Compact).constData());
        const QJsonObject bobRecord = newestCall(*bob_, true);
        QCOMPARE(bobRecord.value(QStringLiteral("result")).toInt(), bobResult);
        QCOMPARE(bobRecord.value(QStringLiteral("incoming")).toBool(), true);
        QCOMPARE(int64(bobRecord, "linked"), int64(bobRecord, "id"));
        if (busy) {
            // alice's call never rang at bob's, and his own call went on meanwhile; it ends as any
            // answered call.
            QVERIFY(bob_->pendingEvents(QStringLiteral("call_callbackIncomingCall")).isEmpty());
            QCOMPARE(callActive(*bob_, bobToCarol).value(QStringLiteral("exists")).toBool(), true);
            run(*carol_, op("hangup", {{QStringLiteral("call"), double(carolChat_)}}));
            QVERIFY(!awaitState(*bob_, CallEnded).isEmpty());
        }
        for (const auto &[client, chat] : {std::pair {alice_.get(), aliceChat_}, std::pair {bob_.get(), bobChat_}}) {
            const QJsonObject left = callActive(*client, chat);
            QVERIFY2(!left.value(QStringLiteral("exists")).toBool() && !left.value(QStringLiteral("ringing")).toBool()
                         && !left.value(QStringLiteral("in_call")).toBool(),
                     QJsonDocument(left).toJson(QJsonDocument::Compact).constData());
        }
    }

    // bob is signed in on a second device too, and both ring. The first answers: the second's
    // ringing ends within 2 s as a call that is over for it, not as a failure, it keeps the call
    // as any incoming call that ended there unanswered, and holds no call or ring; the call goes
    // on between alice and bob's first device.
    void aCallAnsweredOnAnotherDeviceEndsThereWithoutAFault()
    {
        E2eClient second(QStringLiteral("bob-second"), carolRoot_.filePath(QStringLiteral("bob-second")));
        const QString capture = carolRoot_.filePath(QStringLiteral("bob-second-capture.wav"));
        QVERIFY(zorbel::test::writeToneCapture(capture, kBobTone, kCaptureSeconds));
        second.setAudioFiles(capture, carolRoot_.filePath(QStringLiteral("bob-second-played.wav")));
        QVERIFY(startClient(second));
        QCOMPARE(run(second,
                     op("sign_in",
                        {{QStringLiteral("login"), QStringLiteral("bob")},
                         {QStringLiteral("password"), QStringLiteral("a long secret of bob")}}))
                     .value(QStringLiteral("result"))
                     .toInt(-1),
                 0);
        QVERIFY(!service(op("calls_config", {{QStringLiteral("ringing_ms"), kDefaultRingingMs}})).isEmpty());
        alice_->discardEvents();
        bob_->discardEvents();
        QVERIFY(!run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty());
        QVERIFY(!bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs).isEmpty());
        const QJsonObject ringing = second.takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs);
        QVERIFY(!ringing.isEmpty());
        const qint64 secondChat = int64(ringing, "chat");

        QElapsedTimer sinceTheAnswer;
        sinceTheAnswer.start();
        run(*bob_, op("answer", {{QStringLiteral("call"), double(bobChat_)}}));
        QVERIFY(!awaitEnd(second, EndNoError).isEmpty());
        QVERIFY(!awaitState(second, CallEnded).isEmpty());
        QVERIFY2(sinceTheAnswer.elapsed() < 2000, qPrintable(QString::number(sinceTheAnswer.elapsed())));
        QVERIFY(!awaitState(*alice_, Established).isEmpty());
        QVERIFY(!awaitState(*bob_, Established).isEmpty());
        QCOMPARE(newestCall(second, false).value(QStringLiteral("result")).toInt(), int(IncomingMissed));
        const QJsonObject left = callActive(second, secondChat);
        QVERIFY2(!left.value(QStringLiteral("exists")).toBool() && !left.value(QStringLiteral("ringing")).toBool()
                     && !left.value(QStringLiteral("in_call")).toBool(),
                 QJsonDocument(left).toJson(QJsonDocument::Compact).constData());

        run(*alice_, op("hangup", {{QStringLiteral("call"), double(aliceChat_)}}));
        QVERIFY(!awaitState(*alice_, CallEnded).isEmpty());
        QVERIFY(!awaitState(*bob_, CallEnded).isEmpty());
        QCOMPARE(newestCall(*bob_, true).value(QStringLiteral("result")).toInt(), int(IncomingAnswered));
        QVERIFY(second.quit());
    }

    // The relay drops bob's connection in a call: both reconnect and the tones pass again.
    void aCallSurvivesTheRelayDroppingOneSide()
    {
        Talk talk;
        QVERIFY(placeAnsweredCall() != 0);
        letAudioRun(1000);
        QVERIFY(!service(op("relay",
                            {{QStringLiteral("op_relay"), QStringLiteral("drop_side")},
                             {QStringLiteral("login"), QStringLiteral("bob")}}))
                     .isEmpty());
        QVERIFY(!awaitState(*alice_, Reconnecting).isEmpty());
        QVERIFY(!awaitState(*bob_, Reconnecting).isEmpty());
        QVERIFY(!awaitState(*alice_, Established).isEmpty());
        QVERIFY(!awaitState(*bob_, Established).isEmpty());
        talk.establishedMs = steadyMs();
        QVERIFY(talkAndHangUp(talk));
        QVERIFY(bothHeardTheOther(talk));
    }

    // The line of a call bob missed counts unread in his chat with alice, the line of one he
    // answered does not, and his count is the same after he quits and starts again, when the
    // report of the chats changed since his last login sets it.
    void callLinesCountUnreadOverARestart()
    {
        QVERIFY(!service(op("calls_config", {{QStringLiteral("ringing_ms"), kDefaultRingingMs}})).isEmpty());
        const QJsonObject aliceCall {{QStringLiteral("call"), double(aliceChat_)}};
        const int before = bob_->unread(bobChat_);
        QVERIFY(before >= 0);
        alice_->discardEvents();
        bob_->discardEvents();
        QVERIFY(!run(*alice_, op("call", {{QStringLiteral("chat"), double(aliceChat_)}})).isEmpty());
        QVERIFY(!bob_->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs).isEmpty());
        letAudioRun(500);
        run(*alice_, op("hangup", aliceCall));
        QVERIFY(!awaitState(*bob_, CallEnded).isEmpty());
        QCOMPARE(newestCall(*bob_, true).value(QStringLiteral("result")).toInt(), int(IncomingMissed));
        QTRY_COMPARE_WITH_TIMEOUT(bob_->unread(bobChat_), before + 1, kStallMs);

        QVERIFY(placeAnsweredCall() != 0);
        run(*alice_, op("hangup", aliceCall));
        QVERIFY(!awaitState(*bob_, CallEnded).isEmpty());
        QCOMPARE(newestCall(*bob_, true).value(QStringLiteral("result")).toInt(), int(IncomingAnswered));
        QCOMPARE(bob_->unread(bobChat_), before + 1);

        QVERIFY(bob_->quit());
        QVERIFY(startClient(*bob_));
        // The sign-in's report of the changed chats comes within this.
        QTest::qWait(1500);
        QCOMPARE(bob_->unread(bobChat_), before + 1);
    }

    // No key or IV of the calls above is in the service's saved state or in a client's files and
    // logs, in hexadecimal or as bytes.
    void noCallKeyInTheServiceStateOrAnyLog()
    {
        QVERIFY(!service(op("save")).isEmpty());
        const QJsonObject secrets = service(op("relay_secrets"));
        QList<QByteArray> keys;
        for (const QJsonValue &call : secrets.value(QStringLiteral("calls")).toArray()) {
            const QJsonObject fields = call.toObject();
            keys << fields.value(QStringLiteral("key")).toString().toLatin1();
            for (const QJsonValue &iv : fields.value(QStringLiteral("ivs")).toArray())
                keys << iv.toString().toLatin1();
        }
        QVERIFY(keys.size() >= 4);
        int logs = 0;
        QDirIterator it(root_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            logs += file.fileName().endsWith(QLatin1String("/logs/debug.log")) && !bytes.isEmpty() ? 1 : 0;
            for (const QByteArray &key : qAsConst(keys)) {
                for (const QByteArray &form : {key.toLower(), key.toUpper(), QByteArray::fromHex(key)})
                    QVERIFY2(!bytes.contains(form), qPrintable(file.fileName()));
            }
        }
        QCOMPARE(logs, 2);
    }

private:
    // carol's profile, and that of bob's second device, lie outside the others' root, whose logs
    // the last test counts.
    QTemporaryDir carolRoot_;
    std::unique_ptr<E2eClient> carol_;
    qint64 carolChat_ = 0;
};

ZORBEL_TEST(TstTwoClientsCalls)
#include "tst_two_clients_calls.moc"
