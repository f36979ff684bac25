/*
 * Drives a call controller with push announcements and with ringing calls, and compares what it
 * reports, event by event, with expected text lines. Each test builds its own World, whose fakes
 * stand for contacts and the call model and whose event list records the controller's output in
 * order. A typical test fills the fakes, opens the container, sends a push, lets pending work
 * settle and then reads the events. Time moves only where a test advances it. The reject tests
 * instead send real UDP datagrams to a socket on loopback, so the environment override there has
 * to be in place before the World is built.
 */
#include "../storages/sqlite_fixture.h"
#include "call_controller_world.h"
#include "core/utils/settings/settings.h"
#include "core_log_capture.h"
#include "test_registry.h"

#include <QDataStream>
#include <QHostAddress>
#include <QtTest>
#include <QUdpSocket>

using World = CallControllerWorld;

namespace {

// Thirty-two equal bytes, so the hex form has exactly 64 digits, the length the controller takes
// as a whole hash. Different letters give different callers.
QByteArray saltedOf(char letter)
{
    return QByteArray(32, letter);
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The first state of every call shown early. It carries chat 0 even for a known caller, because
// the chat is named only by the state that follows.
const QString kShownUnknownFirst = QStringLiteral("state2 Incoming NoConnection ViaPush NoError 0");

QString shownKnown(qint64 chat)
{
    return QStringLiteral("state2 Incoming ViaPush Connecting NoError %1").arg(chat);
}

// Builds the expected payload: three 64-bit integers, 8 bytes each, 24 in all. QDataStream writes
// big-endian by default, so call id 123 becomes seven zero bytes and then 0x7b. The order of call
// id, key and device is part of the format.
QByteArray rejectDatagram(qint64 callId, qint64 key, qint64 device)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << callId << key << device;
    return bytes;
}

// The server entry point forced to loopback for the life of the object.
class LoopbackEntryPoint
{
public:
    // Both members are initialized before the body runs, so they record the environment as it was
    // before the override. The flag is needed because qgetenv returns an empty array both for an
    // unset variable and for an empty one.
    LoopbackEntryPoint() : before_(qgetenv(kName)), had_(qEnvironmentVariableIsSet(kName))
    {
        qputenv(kName, "127.0.0.1");
    }
    // The environment belongs to the whole process, so the old state is put back for later tests:
    // a variable that was set gets its old value, and one that was not set is removed again.
    ~LoopbackEntryPoint()
    {
        if (had_)
            qputenv(kName, before_);
        else
            qunsetenv(kName);
    }

private:
    static constexpr const char kName[] = "ZORBEL_TEST_FORCE_TEST_SERVERS";
    const QByteArray before_;
    const bool had_;
};

} // namespace

// Calls announced by push, and the incoming calls the call model hands over.
class TstCallControllerPush : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test slot with the slot of the same name plus _data and runs the test once
    // per row. Rename both together, or QFETCH finds no data.
    void onlyAWholeHexadecimalHashShowsTheCallEarly_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("shown");
        QTest::newRow("32 characters") << hexOf(QByteArray(16, 's')) << false;
        QTest::newRow("64 hexadecimal digits") << hexOf(saltedOf('s')) << true;
        // The first two digits are replaced, not added to, so the length stays 64 and only the
        // check of the characters can turn this hash down.
        QTest::newRow("64 characters, not hexadecimal") << QStringLiteral("zz") + hexOf(saltedOf('s')).mid(2) << false;
        // Valid digits but two too many: a hash that merely starts with 64 good digits must not
        // pass either.
        QTest::newRow("66 hexadecimal digits") << hexOf(saltedOf('s')) + QStringLiteral("ab") << false;
    }
    void onlyAWholeHexadecimalHashShowsTheCallEarly()
    {
        QFETCH(QString, hash);
        QFETCH(bool, shown);
        World world;
        QVERIFY(world.ready);
        world.contacts->saltedHashes.insert(saltedOf('s'), World::kPeer);
        world.openContainer();

        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hash);
        World::settle();
        const QStringList expected
            = shown ? QStringList {kShownUnknownFirst, shownKnown(World::kPeerChat)} : QStringList();
        QCOMPARE(world.events, expected);

        // Shown early or not, the real call arrives as the announced one.
        world.calls->liveCallIds.insert(World::kPeerChat, 11);
        // The call rings with the announced id 11, and that id alone ties it to the push. Rows
        // whose hash was refused must therefore still end in incomingViaPush.
        world.ring(World::peerHash(), 11);
        QCOMPARE(world.events.last(), QStringLiteral("incomingViaPush 5"));
    }

    void anUnknownCallerIsShownWithoutAChat()
    {
        World world;
        QVERIFY(world.ready);
        world.openContainer();
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hexOf(saltedOf('x')));
        // Compared without settling first, so both states must be out by the time the push call
        // returns. No contact has this salted hash, hence chat 0 in the second state.
        QCOMPARE(
            world.events,
            (QStringList {kShownUnknownFirst, QStringLiteral("state2 Incoming ViaPush ConnectingUnknown NoError 0")}));
    }

    void anExpiredAnnouncementIsSkippedForTheNextLiveOne()
    {
        World world;
        QVERIFY(world.ready);
        world.contacts->saltedHashes.insert(saltedOf('a'), World::kPeer);
        world.contacts->saltedHashes.insert(saltedOf('b'), World::kOther);
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hexOf(saltedOf('a')));
        // Time is in milliseconds: the first announcement is now just over a minute old, while the
        // second one, sent next, is fresh.
        world.advance(60001);
        world.controller->notifyAboutCallPush2(QStringLiteral("12"), hexOf(saltedOf('b')));
        // Nothing is shown while the container is closed; the announcements wait. Opening it
        // passes over call 11 and shows call 12, so only the other contact's chat appears.
        QVERIFY(world.events.isEmpty());

        world.openContainer();
        World::settle();
        QCOMPARE(world.events, (QStringList {kShownUnknownFirst, shownKnown(World::kOtherChat)}));
    }

    void anEndedCallIsNotShownAgainWhileItsEndIsKept()
    {
        World world;
        QVERIFY(world.ready);
        world.contacts->saltedHashes.insert(saltedOf('a'), World::kPeer);
        world.openContainer();
        const QString hash = hexOf(saltedOf('a'));
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hash);
        World::settle();
        world.controller->notifyAboutCallEndPush2(QStringLiteral("11"));
        QCOMPARE(world.events.last(), QStringLiteral("state2 Incoming Connecting ConnectingFailed NoError 5"));

        world.events.clear();
        // One second short of an hour after the end. Neither a repeated push nor an accept may
        // bring the call back. The 2000 ms added later make 3601 seconds since the end, so this
        // ignored push must not restart the hour.
        world.advance(3599000);
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hash);
        World::settle();
        world.controller->acceptVoiceCallViaPush(QStringLiteral("11"));
        QVERIFY(world.events.isEmpty());

        // An hour on, the id is a call id like any other again.
        world.advance(2000);
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hash);
        World::settle();
        QCOMPARE(world.events, (QStringList {kShownUnknownFirst, shownKnown(World::kPeerChat)}));
    }

    void anAcceptBeforeTheRealCallEndsTheShownCall()
    {
        World world;
        QVERIFY(world.ready);
        world.contacts->saltedHashes.insert(saltedOf('a'), World::kPeer);
        world.openContainer();
        world.controller->notifyAboutCallPush2(QStringLiteral("11"), hexOf(saltedOf('a')));
        World::settle();
        world.events.clear();

        world.controller->acceptVoiceCallViaPush(QStringLiteral("11"));
        // Exactly one event: the shown call ends as failed. The accept also uses up the
        // announcement, which is why the ring below reports incoming and not incomingViaPush.
        QCOMPARE(world.events, QStringList {QStringLiteral("state2 Incoming Connecting ConnectingFailed NoError 5")});

        // No longer announced: its real call is an ordinary incoming call.
        world.calls->liveCallIds.insert(World::kPeerChat, 11);
        world.ring(World::peerHash(), 11);
        QCOMPARE(world.events.last(), QStringLiteral("incoming 5"));
    }

    void anAcceptAfterTheRealCallAnnouncesItsChatAgain()
    {
        World world;
        QVERIFY(world.ready);
        // This form of push carries a call id but no hash, so there is no caller to look up and
        // the real call is what names the chat.
        world.controller->notifyAboutCallPush(QStringLiteral("11"));
        world.calls->liveCallIds.insert(World::kPeerChat, 11);
        world.ring(World::peerHash(), 11);
        QCOMPARE(world.events.last(), QStringLiteral("incomingViaPush 5"));

        world.events.clear();
        world.controller->acceptVoiceCallViaPush(QStringLiteral("11"));
        // The second accept is deliberate: once the real call is there, an accept does not use up
        // the announcement, and each one repeats the event.
        world.controller->acceptVoiceCallViaPush(QStringLiteral("11"));
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("incomingViaPush 5"), QStringLiteral("incomingViaPush 5")}));
    }

    void aCallIdThatIsNoDecimalNumberCountsAsZero()
    {
        World world;
        QVERIFY(world.ready);
        // The whole text must be a number: 12x is stored as 0, not as 12. So the drop of 12
        // matches nothing, the first drop of 0 is reported, and the second finds the announcement
        // already gone.
        world.controller->notifyAboutCallPush(QStringLiteral("12x"));
        emit world.calls->callbackUnknownCallDroppedWithId(12);
        emit world.calls->callbackUnknownCallDroppedWithId(0);
        emit world.calls->callbackUnknownCallDroppedWithId(0);
        QCOMPARE(world.events, QStringList {QStringLiteral("pushDropped 0")});
    }

    // The reject goes three times, 24 bytes each, to the service; the key never reaches the log.
    void theRejectDatagramGoesThriceToTheService_data()
    {
        QTest::addColumn<utility::optional<QString>>("callEndHost");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("keyValue");
        QTest::addColumn<bool>("hostIgnored");
        QTest::newRow("the entry point") << utility::optional<QString>() << QStringLiteral("98765432123")
                                         << qint64(98765432123) << false;
        // The foreign host is ignored with a log line, and the datagrams still go to the entry
        // point, which is loopback here. That they arrive at all proves the fallback.
        QTest::newRow("a host outside the service") << utility::optional<QString>(QStringLiteral("calls.example.org"))
                                                    << QStringLiteral("98765432123") << qint64(98765432123) << true;
        QTest::newRow("a key that is no number")
            << utility::optional<QString>() << QStringLiteral("k3y") << qint64(0) << false;
    }
    void theRejectDatagramGoesThriceToTheService()
    {
        QFETCH(utility::optional<QString>, callEndHost);
        QFETCH(QString, key);
        QFETCH(qint64, keyValue);
        QFETCH(bool, hostIgnored);
        const LoopbackEntryPoint loopback;
        QUdpSocket service;
        // Port 0 lets the system pick a free port, which is then handed to the controller through
        // its timings.
        QVERIFY(service.bind(QHostAddress::LocalHost, 0));
        CoreApi::CallController::Timings timings;
        timings.rejectPort = service.localPort();
        World world(timings);
        QVERIFY(world.ready);
        const CoreLogCapture logs;

        world.controller->rejectVoiceCallViaPush(QStringLiteral("123"), key, QStringLiteral("42"), callEndHost);

        QList<QByteArray> received;
        // The condition is evaluated again until it holds or five seconds pass. Datagrams may
        // arrive in different rounds, so each round empties the socket into the same list.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (service.hasPendingDatagrams()) {
                    QByteArray datagram(int(service.pendingDatagramSize()), '\0');
                    service.readDatagram(datagram.data(), datagram.size());
                    received << datagram;
                }
                return received.size() >= 3;
            }(),
            5000);
        const QByteArray expected = rejectDatagram(123, keyValue, 42);
        QCOMPARE(received, (QList<QByteArray> {expected, expected, expected}));
        QCOMPARE(received.first().size(), 24);
        QCOMPARE(logs.holding(QStringLiteral("ignoring a call-end host")).size(), hostIgnored ? 1 : 0);
        QVERIFY(logs.holding(key).isEmpty());
        // One bind serves all three datagrams.
        QCOMPARE(logs.holding(QStringLiteral("udp_bind: true")).size(), 1);
    }

    void theRejectPortIsASetting()
    {
        const LoopbackEntryPoint loopback;
        QUdpSocket service;
        QVERIFY(service.bind(QHostAddress::LocalHost, 0));
        // Declared before the settings and the world, so it is destroyed after both and the
        // database outlives its users.
        SqliteFixture database;
        auto settings = std::make_shared<zorbel::settings::Settings>(
            nullptr, database.directory() + QStringLiteral("/settings.json"), database.database());
        QVERIFY(settings->initialize());
        QVERIFY(
            settings->setValue(QLatin1String(CoreApi::CallController::kRejectPortSetting), int(service.localPort())));
        // Built with default timings, so the socket's port can reach the controller only through
        // the stored setting.
        World world;
        QVERIFY(world.ready);
        // The settings are exchanged while the controller is shut down, and it is then initialized
        // again with them in place.
        world.controller->deinitialize();
        world.controller->setSettings(settings);
        QVERIFY(world.controller->initialize());

        world.controller->rejectVoiceCallViaPush(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                 utility::optional<QString>());
        QTRY_VERIFY_WITH_TIMEOUT(service.hasPendingDatagrams(), 5000);
        QCOMPARE(int(service.pendingDatagramSize()), 24);
    }

    // The busy line, blocked and unknown callers, and a known caller's call set up.
    void anIncomingCallIsCheckedBeforeItIsAnnounced_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QStringList>("events");
        // The second argument expected in the rejection, 1 for a busy line and 2 for a blocked
        // caller; -1 means the call must not be rejected.
        QTest::addColumn<int>("rejectedWith");
        const QStringList viaPush {kShownUnknownFirst};
        QTest::newRow("known caller") << QStringLiteral("peer")
                                      << QStringList {QStringLiteral("state 5 NoConnection Incoming NoError"),
                                                      QStringLiteral("hold calls_5"),
                                                      kShownUnknownFirst,
                                                      shownKnown(5),
                                                      QStringLiteral(
                                                          "state2 Incoming Connecting IncomingCall NoError 5"),
                                                      QStringLiteral("incoming 5")}
                                      << -1;
        QTest::newRow("busy line") << QStringLiteral("busy") << QStringList() << 1;
        QTest::newRow("blocked caller") << QStringLiteral("blocked") << QStringList() << 2;
        // The chat is 0 until the contact request has produced chat 2000, so the per-chat state
        // and the hold come late here, whereas a known caller has them first.
        QTest::newRow("unknown caller")
            << QStringLiteral("unknown")
            << QStringList {kShownUnknownFirst,
                            QStringLiteral("state2 Incoming ViaPush ConnectingUnknown NoError 0"),
                            QStringLiteral("state2 Incoming ConnectingUnknown FetchingUnknown NoError 0"),
                            QStringLiteral("state 2000 NoConnection Incoming NoError"),
                            QStringLiteral("hold calls_2000"),
                            QStringLiteral("state2 Incoming FetchingUnknown IncomingCall NoError 2000"),
                            QStringLiteral("incoming 2000")}
            << -1;
    }
    void anIncomingCallIsCheckedBeforeItIsAnnounced()
    {
        QFETCH(QString, caller);
        QFETCH(QStringList, events);
        QFETCH(int, rejectedWith);
        World world;
        QVERIFY(world.ready);
        QByteArray hash = World::peerHash();
        if (caller == QStringLiteral("busy")) {
            // The line is made busy by a call to another chat; the caller is still the known peer,
            // so only the active call can cause the rejection.
            world.setOnline(true);
            world.start(World::kOtherChat);
            world.calls->activeChats << World::kOtherChat;
        } else if (caller == QStringLiteral("blocked")) {
            FakeContactIdHashConverter::Contact flags;
            flags.blocked = true;
            world.converter->addContact(World::kPeer, hash, flags);
        } else if (caller == QStringLiteral("unknown")) {
            hash = QByteArray(16, 'u');
        }
        world.calls->liveCallIds.insert(World::kPeerChat, 21);
        // The same call id is live under both chats, since the call ends up in chat 5 for a known
        // caller and in 2000 for an unknown one.
        world.calls->liveCallIds.insert(2000, 21);
        // Drops the events of the call started for the busy row, so that an empty list means the
        // ring itself reported nothing.
        world.events.clear();

        world.ring(hash, 21);
        World::settle();

        QCOMPARE(world.events, events);
        const QList<QVariantList> rejections
            = world.calls->log.callsNamed(QStringLiteral("rejectPeerIncomingConnection"));
        if (rejectedWith < 0) {
            QVERIFY(rejections.isEmpty());
            QCOMPARE(world.calls->log.callCount(QStringLiteral("cacheIncomingCall")), 1);
        } else {
            const QList<QVariantList> expected {QVariantList {CallEndPoint(hash).toString(), rejectedWith}};
            QCOMPARE(rejections, expected);
            QCOMPARE(world.calls->log.callCount(QStringLiteral("cacheIncomingCall")), 0);
        }
        QCOMPARE(world.contacts->log.callCount(QStringLiteral("requestAddContactWithDataByOriginHash")),
                 caller == QStringLiteral("unknown") ? 1 : 0);
    }

    void aCallersLoginHashIsLoggedByItsHeadOnly()
    {
        World world;
        QVERIFY(world.ready);
        const CoreLogCapture logs;
        // Twelve bytes, longer than the part that may be logged: the first eight, 16 hex digits,
        // must appear once, and the first ten must appear nowhere.
        const QByteArray hash = QByteArray::fromHex("0102030405060708090a0b0c");
        world.ring(hash, 21);
        QCOMPARE(logs.holding(QStringLiteral("loginHash: 0102030405060708")).size(), 1);
        QVERIFY(logs.holding(QStringLiteral("0102030405060708090a")).isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included here; without
// it the meta-object code would be missing at link time.
ZORBEL_TEST(TstCallControllerPush)
#include "tst_call_controller_push.moc"
