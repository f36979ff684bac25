#include "call_audio.h"
#include "core/api/calls/group_call_key.h"
#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <memory>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kAliceTone;
using zorbel::test::kBobTone;
using zorbel::test::kCallAudioRate;
using zorbel::test::kCarolTone;
using zorbel::test::kStallMs;
using zorbel::test::op;
using zorbel::test::runAudioCheck;
using zorbel::test::steadyMs;

namespace {

// Longer than the call: each start of the sound device captures its file from the beginning.
constexpr int kGroupCallsCaptureSeconds = 20;
// What is judged starts once every member has heard each other one (the group players fill in
// about 0.7 s here, later on a loaded machine) and lasts whole seconds, so each sender's marker (a
// 100 ms silence once a second, two 50 ms windows) falls in it once a second whatever its phase.
constexpr int kJudgedSeconds = 2;
constexpr int kWindowsPerSecond = 20;
constexpr int kMarkerWindows = 2;
// Of the windows judged, those in the markers left out, each of the other two's tones shows in at
// least this share.
constexpr double kGroupCallsHeardShare = 0.8;
// A played file no longer than this holds no frame yet.
constexpr qint64 kWavHeaderBytes = 44;
// CoreApi::CallState as a number on the client's lines: a group call reports no detailed state.
constexpr int kEstablished = 3;
constexpr int kNoConnection = 0;
// The key holder's answer to a key request, as the service reports it.
constexpr int kKeyAnswer = 0x8B25;

QString sha256Hex(const QString &login)
{
    return QString::fromLatin1(QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// A group call between three real clients through the whole test service and its group relay,
// with WAV files as their sound devices (alice 440 Hz, bob 1000 Hz, carol 1700 Hz): each hears
// both others and never itself, a member who leaves is announced, the key holder wraps the call's
// key for none but a member's own device, and no key reaches a log or the service's state. The
// steps build on each other and run in order.
class TstTwoClientsGroupCalls : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    struct Member
    {
        E2eClient *client = nullptr;
        QString login;
        int tone = 0;
        // The group chat as this member knows it.
        qint64 group = 0;
    };

    std::unique_ptr<E2eClient> carol_;
    QList<Member> members_;
    // bob's contact ids of alice and carol.
    qint64 bobsAlice_ = 0;
    qint64 bobsCarol_ = 0;
    QString groupCallId_;
    // The call's session key, as a device the test made for carol unwrapped it.
    QByteArray sessionKey_;

    QString pathOf(const QString &name) const { return root_.filePath(name); }

    static QJsonObject awaitState(E2eClient &client, qint64 chat, int state)
    {
        return client.takeEvent(
            QStringLiteral("call_callbackStateVoiceChanged"), kStallMs, [chat, state](const QJsonObject &line) {
                return int64(line, "chat") == chat && line.value(QStringLiteral("state")).toInt() == state;
            });
    }

    // Waits until the client's log holds the text -> whether it came.
    static bool logged(const E2eClient &client, const QByteArray &text)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kStallMs) {
            for (const auto &file : zorbel::test::logFilesOf(client.profile())) {
                if (file.second.contains(text))
                    return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // The steady time the member's sound device last started, -1 before it did.
    static qint64 deviceStartedAt(const Member &member)
    {
        const QList<QJsonObject> starts = member.client->pendingEvents(QStringLiteral("audio_start"));
        return starts.isEmpty() ? -1 : int64(starts.last(), "monotonic_ms");
    }

    // The frame of the member's played file that was playing at the steady time, -1 before its
    // sound device started. The played file runs in real time from the device's start.
    static qint64 playedFrameAt(const Member &member, qint64 steady)
    {
        const QList<QJsonObject> starts = member.client->pendingEvents(QStringLiteral("audio_start"));
        if (starts.isEmpty() || steady < int64(starts.last(), "monotonic_ms"))
            return -1;
        const QJsonObject &start = starts.last();
        return int64(start, "playback_frames") + (steady - int64(start, "monotonic_ms")) * kCallAudioRate / 1000;
    }

    // What the member's played file holds from the steady time on, for frames (the rest of the
    // file without) -> audio_check.py's answer, empty before the device started or wrote the
    // file's header.
    QJsonObject playedSince(const Member &member, qint64 steady, qint64 frames = -1) const
    {
        const qint64 first = playedFrameAt(member, steady);
        const QString played = pathOf(member.login + QStringLiteral("-played.wav"));
        if (first < 0 || QFileInfo(played).size() <= kWavHeaderBytes)
            return {};
        QStringList arguments {QStringLiteral("check"),         played,
                               QStringLiteral("--freq"),        QString::number(member.tone),
                               QStringLiteral("--start-frame"), QString::number(first)};
        if (frames >= 0)
            arguments << QStringLiteral("--frames") << QString::number(frames);
        for (const Member &any : members_)
            arguments << QStringLiteral("--other") << QString::number(any.tone);
        return runAudioCheck(arguments);
    }

    // Waits until each member's played file has shown each other member's tone since the steady
    // time -> the steady time the last of them first showed, -1 when one stayed unheard for the
    // stall bound (then the files as last seen are logged).
    qint64 everyoneHeardEachOther(qint64 since) const
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            qint64 latest = since;
            QStringList unheard;
            QStringList seen;
            for (const Member &member : members_) {
                // The initiator is established once another member joins, which may be before its
                // own sound device starts: its file is judged from that start.
                const qint64 from = qMax(since, deviceStartedAt(member));
                const QJsonObject played = playedSince(member, from);
                const QJsonObject first = played.value(QStringLiteral("first")).toObject();
                for (const Member &other : members_) {
                    if (other.client == member.client)
                        continue;
                    const QJsonValue shown = first.value(QString::number(other.tone));
                    if (!shown.isDouble())
                        unheard << member.login + QStringLiteral(" hears no ") + other.login;
                    else
                        latest = qMax(latest, from + qRound64(shown.toDouble() * 1000));
                }
                seen << QStringLiteral("%1 from frame %2: %3")
                            .arg(member.login)
                            .arg(playedFrameAt(member, from))
                            .arg(QString::fromUtf8(QJsonDocument(played).toJson(QJsonDocument::Compact)));
            }
            if (unheard.isEmpty())
                return latest;
            if (waited.elapsed() > kStallMs) {
                qWarning().noquote() << unheard.join(QStringLiteral(", ")) << "after" << waited.elapsed() << "ms;"
                                     << seen.join(QStringLiteral("; "));
                return -1;
            }
            QTest::qWait(100);
        }
    }

    int keyAnswers()
    {
        return service(op("calls_state")).value(QStringLiteral("key_answers")).toObject().value(groupCallId_).toInt(-1);
    }

    // A scripted request of the call's key, sent to alice, the key holder -> the connections it reached.
    QJsonArray askAliceForTheKey(const QString &loginHash, const QString &deviceHash, const QString &certificatePem)
    {
        return service(op("key_wanted",
                          {{QStringLiteral("login"), QStringLiteral("alice")},
                           {QStringLiteral("group_call_id"), groupCallId_},
                           {QStringLiteral("login_hash"), loginHash},
                           {QStringLiteral("device_hash"), QStringLiteral("0x") + deviceHash},
                           {QStringLiteral("certificate"), certificatePem}}))
            .value(QStringLiteral("conns"))
            .toArray();
    }

    // An RSA encryption certificate the service issues for a device of the user -> the service's
    // answer: "device_id" (hex), "certificate_pem", "key_pem".
    QJsonObject deviceCertificate(const QString &login)
    {
        return service(op("device_certificate", {{QStringLiteral("login"), login}, {QStringLiteral("rsa"), true}}));
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), root_.filePath(QStringLiteral("carol")));
        members_ = {{alice_.get(), QStringLiteral("alice"), kAliceTone},
                    {bob_.get(), QStringLiteral("bob"), kBobTone},
                    {carol_.get(), QStringLiteral("carol"), kCarolTone}};
        for (const Member &member : qAsConst(members_)) {
            const QString capture = pathOf(member.login + QStringLiteral("-capture.wav"));
            QVERIFY(zorbel::test::writeToneCapture(capture, member.tone, kGroupCallsCaptureSeconds));
            QVERIFY(zorbel::test::writeAllAreasLogSettings(member.client->profile()));
            member.client->setAudioFiles(capture, pathOf(member.login + QStringLiteral("-played.wav")));
            QVERIFY(startClient(*member.client));
            const int result
                = member.client->signUp(member.login, QStringLiteral("a long secret of ") + member.login, kStallMs);
            QVERIFY2(result == 0, qPrintable(member.client->errorText()));
        }
        // alice knows both as contacts and makes the group; the others learn of it from her text.
        QVERIFY(alice_->openChat(QStringLiteral("bob")) != 0);
        QVERIFY(alice_->openChat(QStringLiteral("carol")) != 0);
        const QJsonObject made
            = run(*alice_,
                  op("create_group",
                     {{QStringLiteral("name"), QStringLiteral("Trio")},
                      {QStringLiteral("members"), QJsonArray {QStringLiteral("bob"), QStringLiteral("carol")}}}));
        members_[0].group = int64(made, "chat");
        QVERIFY(members_[0].group != 0 && int64(made, "server_id") != 0);
        QVERIFY(!run(*alice_,
                     op("send",
                        {{QStringLiteral("chat"), double(members_[0].group)},
                         {QStringLiteral("text"), QStringLiteral("Call at noon")}}))
                     .isEmpty());
        for (int i = 1; i < members_.size(); ++i) {
            members_[i].group = int64(members_[i].client->takeMessage(true, kStallMs), "chat");
            QVERIFY2(members_[i].group != 0, qPrintable(members_[i].login));
        }
        bobsAlice_
            = int64(run(*bob_, op("add_contact", {{QStringLiteral("login"), QStringLiteral("alice")}})), "contact");
        bobsCarol_
            = int64(run(*bob_, op("add_contact", {{QStringLiteral("login"), QStringLiteral("carol")}})), "contact");
        QVERIFY(bobsAlice_ != 0 && bobsCarol_ != 0);
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        stopAll();
    }

    // alice starts the call, bob and carol join it: each played file holds both others' tones and
    // never the member's own.
    void threeMembersHearEachOther()
    {
        for (const Member &member : qAsConst(members_))
            member.client->discardEvents();
        QVERIFY(!run(*alice_, op("group_call", {{QStringLiteral("chat"), double(members_[0].group)}})).isEmpty());
        for (int i = 1; i < members_.size(); ++i) {
            const Member &member = members_.at(i);
            QVERIFY2(
                !member.client
                     ->takeEvent(QStringLiteral("call_callbackIncomingCall"), kStallMs,
                                 [&member](const QJsonObject &line) { return int64(line, "chat") == member.group; })
                     .isEmpty(),
                qPrintable(member.login));
            QVERIFY(!run(*member.client, op("answer", {{QStringLiteral("chat"), double(member.group)}})).isEmpty());
        }
        for (const Member &member : qAsConst(members_))
            QVERIFY2(!awaitState(*member.client, member.group, kEstablished).isEmpty(), qPrintable(member.login));
        const qint64 established = steadyMs();
        const qint64 judgedFrom = everyoneHeardEachOther(established);
        QVERIFY2(judgedFrom >= 0, "a member did not hear another within the stall bound");
        qInfo().noquote() << "each heard each other" << judgedFrom - established << "ms after all were established";
        const qint64 frames = qint64(kJudgedSeconds) * kCallAudioRate;
        const int windows = kJudgedSeconds * kWindowsPerSecond;
        // Every member's file has played the judged seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(members_.cbegin(), members_.cend(),
                        [&](const Member &member) {
                            return playedSince(member, judgedFrom, frames).value(QStringLiteral("windows")).toInt()
                                == windows;
                        }),
            kStallMs);

        const QJsonArray groupCalls = service(op("calls_state")).value(QStringLiteral("group_calls")).toArray();
        QCOMPARE(groupCalls.size(), 1);
        groupCallId_ = groupCalls.first().toObject().value(QStringLiteral("group_call_id")).toString();
        QCOMPARE(groupCalls.first().toObject().value(QStringLiteral("members")).toArray().size(), 3);

        for (const Member &member : qAsConst(members_)) {
            const QJsonObject check = playedSince(member, judgedFrom, frames);
            qInfo().noquote() << member.login << "played:" << QJsonDocument(check).toJson(QJsonDocument::Compact);
            QCOMPARE(check.value(QStringLiteral("windows")).toInt(), windows);
            // A sender's markers are no silence of the mix, which the other sender fills: they are
            // left out by their count.
            const int outsideMarkers = kJudgedSeconds * (kWindowsPerSecond - kMarkerWindows);
            const QJsonObject shown = check.value(QStringLiteral("others")).toObject();
            for (const Member &other : qAsConst(members_)) {
                const double share = shown.value(QString::number(other.tone)).toInt() / double(outsideMarkers);
                if (other.client == member.client)
                    QVERIFY2(share == 0, qPrintable(member.login + QStringLiteral(" hears itself")));
                else
                    QVERIFY2(share >= kGroupCallsHeardShare,
                             qPrintable(QStringLiteral("%1 hears %2 in %3 of the windows")
                                            .arg(member.login, other.login)
                                            .arg(share)));
            }
        }
    }

    // carol leaves: bob is told with his contact id of her, and the call goes on for the two.
    void aMemberWhoLeavesIsAnnounced()
    {
        const Member &carol = members_.at(2);
        QVERIFY(!run(*carol_, op("leave", {{QStringLiteral("chat"), double(carol.group)}})).isEmpty());
        QVERIFY(!awaitState(*carol_, carol.group, kNoConnection).isEmpty());
        const QJsonObject told
            = bob_->takeEvent(QStringLiteral("call_callbackGroupCallMemberDisconnected"), kStallMs,
                              [this](const QJsonObject &line) { return int64(line, "chat") == members_.at(1).group; });
        QCOMPARE(int64(told, "contact"), bobsCarol_);
        QTRY_COMPARE_WITH_TIMEOUT(service(op("calls_state"))
                                      .value(QStringLiteral("group_calls"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("members"))
                                      .toArray()
                                      .size(),
                                  2, kStallMs);
    }

    // Key requests the service sends alice on its own: for a device of someone outside the group,
    // and for bob with the certificate of another of his devices. She wraps the key for neither;
    // for a new device of carol's, a member, she does.
    void theKeyHolderWrapsForMembersDevicesOnly()
    {
        QVERIFY(!service(op("user", {{QStringLiteral("login"), QStringLiteral("dave")}})).isEmpty());
        const QJsonObject daves = deviceCertificate(QStringLiteral("dave"));
        const QJsonObject bobsFirst = deviceCertificate(QStringLiteral("bob"));
        const QJsonObject bobsSecond = deviceCertificate(QStringLiteral("bob"));
        const QJsonObject carols = deviceCertificate(QStringLiteral("carol"));
        for (const QJsonObject &issued : {daves, bobsFirst, bobsSecond, carols})
            QVERIFY(!issued.value(QStringLiteral("certificate_pem")).toString().isEmpty());
        const auto deviceOf
            = [](const QJsonObject &issued) { return issued.value(QStringLiteral("device_id")).toString(); };
        const auto pemOf
            = [](const QJsonObject &issued) { return issued.value(QStringLiteral("certificate_pem")).toString(); };

        QCOMPARE(askAliceForTheKey(sha256Hex(QStringLiteral("dave")), deviceOf(daves), pemOf(daves)).size(), 1);
        QVERIFY(logged(*alice_, "key request refused: not a member \"" + sha256Hex(QStringLiteral("dave")).toLatin1()));
        QCOMPARE(askAliceForTheKey(sha256Hex(QStringLiteral("bob")), deviceOf(bobsFirst), pemOf(bobsSecond)).size(), 1);
        QVERIFY(logged(*alice_,
                       "key request refused: certificate of another device \""
                           + sha256Hex(QStringLiteral("bob")).toLatin1()));
        QCOMPARE(keyAnswers(), 0);

        service_.discardEvents();
        QCOMPARE(askAliceForTheKey(sha256Hex(QStringLiteral("carol")), deviceOf(carols), pemOf(carols)).size(), 1);
        const QJsonObject answered = service_.takeEvent(QStringLiteral("call"), kStallMs, [](const QJsonObject &line) {
            return line.value(QStringLiteral("code")).toInt() == kKeyAnswer;
        });
        QVERIFY(!answered.isEmpty());
        QCOMPARE(keyAnswers(), 1);
        sessionKey_ = zorbel::calls::unwrapSessionKey(
            carols.value(QStringLiteral("key_pem")).toString().toLatin1(),
            QByteArray::fromHex(answered.value(QStringLiteral("key")).toString().toLatin1()));
        QVERIFY(!sessionKey_.isEmpty());
    }

    // alice hangs up, then bob: the call ends at the service and for the group's members.
    void theCallEnds()
    {
        QVERIFY(!run(*alice_, op("hangup", {{QStringLiteral("chat"), double(members_.at(0).group)}})).isEmpty());
        QVERIFY(!awaitState(*alice_, members_.at(0).group, kNoConnection).isEmpty());
        const QJsonObject told
            = bob_->takeEvent(QStringLiteral("call_callbackGroupCallMemberDisconnected"), kStallMs,
                              [this](const QJsonObject &line) { return int64(line, "chat") == members_.at(1).group; });
        QCOMPARE(int64(told, "contact"), bobsAlice_);
        QVERIFY(!run(*bob_, op("leave", {{QStringLiteral("chat"), double(members_.at(1).group)}})).isEmpty());
        QVERIFY(!awaitState(*bob_, members_.at(1).group, kNoConnection).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(service(op("calls_state")).value(QStringLiteral("group_calls")).toArray().isEmpty(),
                                 kStallMs);
        QVERIFY(
            !carol_
                 ->takeEvent(QStringLiteral("call_callbackGroupCallEnded"), kStallMs,
                             [this](const QJsonObject &line) { return int64(line, "chat") == members_.at(2).group; })
                 .isEmpty());
    }

    // The relay's keys and the call's session key are in no client's log and nowhere in what the
    // service shows of its state, prints of the calls or keeps in its state directory.
    void noKeyInALogOrTheServiceState()
    {
        QVERIFY(!sessionKey_.isEmpty());
        const QJsonObject secrets = service(op("relay_secrets"));
        QList<QByteArray> keys {sessionKey_.toHex()};
        for (const QJsonValue &call : secrets.value(QStringLiteral("group_calls")).toArray()) {
            const QByteArray relayKeys = call.toObject().value(QStringLiteral("keys")).toString().toLatin1();
            // The 64 bytes whole, and the AES key that opens them.
            keys << relayKeys << relayKeys.left(64);
        }
        QCOMPARE(keys.size(), 3);

        QList<QPair<QString, QByteArray>> places;
        for (const Member &member : qAsConst(members_))
            places << zorbel::test::logFilesOf(member.client->profile());
        QVERIFY(places.size() >= 3);
        for (const char *state : {"calls_state", "groups_state", "accounts_state", "routing_state"})
            places.append({QLatin1String(state), QJsonDocument(service(op(state))).toJson()});
        places.append(
            {QStringLiteral("relay state"),
             QJsonDocument(service(op("relay", {{QStringLiteral("op_relay"), QStringLiteral("state")}}))).toJson()});
        places.append(
            {QStringLiteral("group relay members"),
             QJsonDocument(service(op("group_relay", {{QStringLiteral("op_group_relay"), QStringLiteral("members")}})))
                 .toJson()});
        // What the service printed of the calls' requests, and its state directory as it writes it.
        for (const QJsonObject &line : service_.pendingEvents(QStringLiteral("call")))
            places.append({QStringLiteral("a call line"), QJsonDocument(line).toJson()});
        QVERIFY(!service(op("save")).isEmpty());
        QFile kept(root_.filePath(QStringLiteral("service/state.pickle")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        places.append({kept.fileName(), kept.readAll()});
        for (const auto &[where, content] : qAsConst(places)) {
            for (const QByteArray &key : qAsConst(keys))
                QVERIFY2(!content.contains(key) && !content.contains(key.toUpper())
                             && !content.contains(QByteArray::fromHex(key)),
                         qPrintable(where));
        }
    }
};

ZORBEL_TEST(TstTwoClientsGroupCalls)
#include "tst_two_clients_group_calls.moc"
