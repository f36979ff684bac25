/*
 * Exercises GroupCallConnection against a relay in a process of its own: start, stop, time-out,
 * traffic in both directions and sending from a second thread. Each test gets a newly registered
 * call and a new connection, and established() takes the connection through login and tunnel setup
 * and returns the member number by which the relay knows it. The traffic uses real sockets while
 * the timers are fake, so a test has to wait for a network step before it advances the time that
 * depends on it. Voice is refused until startVoice is called, normally by the handler that Answers
 * supplies.
 */
#include "core/api/calls/group_call_connection.h"
#include "fake_call_timers.h"
#include "group_relay_process.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// One start's isOk answers.
struct Answers
{
    // Shared with the handlers, which hold their own reference, so an answer that comes late still
    // has a list to go to.
    std::shared_ptr<QList<bool>> values = std::make_shared<QList<bool>>();

    // Clears voiceStopped on success, as the group-call context does.
    std::function<void(bool)> handler(const GroupCallConnectionPtr &connection) const
    {
        // A strong pointer in the handler would let the connection keep itself alive for as long
        // as it holds the handler, and the reset in cleanup would then destroy nothing.
        std::weak_ptr<GroupCallConnection> weak = connection;
        return [answers = values, weak](bool ok) {
            answers->append(ok);
            if (auto strong = weak.lock(); strong && ok)
                strong->startVoice();
        };
    }
};

} // namespace

class TstGroupCallConnection : public QObject
{
    Q_OBJECT

    GroupRelayProcess relayProcess_;
    std::shared_ptr<FakeCallTimers> timers_;
    // Goes up with every test, so no two tests register the same call id with the relay, which
    // keeps running between them.
    quint64 nextCall_ = 500;
    GroupCallServerKeysParams call_;
    GroupCallConnectionPtr connection_;

    // Starts the connection and waits for its tunnel: the member's number, 0 when it failed.
    int established(const Answers &answers, bool isUdpBlocked = false)
    {
        connection_->start(call_, isUdpBlocked, answers.handler(connection_));
        const int member = relayProcess_.takeLogin();
        if (member == 0)
            return 0;
        if (!isUdpBlocked) {
            // The UDP tests are sent by a timer that follows the TCP connection. Advancing the 20
            // ms before the connection exists would achieve nothing, so the port is awaited first.
            // With UDP blocked the tunnel needs neither step.
            if (!QTest::qWaitFor([&] { return connection_->relayConnection()->getTcpPeerPort() != 0; }))
                return 0;
            timers_->advance(20);
        }
        // Waits for an answer and then looks at its value, so both a missing answer and a false
        // one give 0.
        if (!QTest::qWaitFor([&] { return !answers.values->isEmpty(); }) || !answers.values->first())
            return 0;
        return member;
    }

    static QByteArray received(const QSignalSpy &spy, int index) { return spy.at(index).at(0).toByteArray(); }

private slots:
    // One relay process serves the whole class. Each test then configures it again in init and may
    // set options of its own after that.
    void initTestCase() { QVERIFY2(relayProcess_.start(), qPrintable(relayProcess_.errorText())); }
    void init()
    {
        timers_ = std::make_shared<FakeCallTimers>();
        QVERIFY(relayProcess_.configure());
        call_ = relayProcess_.registerCall(nextCall_++);
        connection_ = std::make_shared<GroupCallConnection>(timers_);
    }
    void cleanup()
    {
        // Drops the test's reference and then runs the deletions this posts, so that the old
        // sockets and tunnel are gone before the next test starts.
        connection_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aSecondStartDoesNothingAndNeverCallsIsOk()
    {
        Answers first;
        QVERIFY(established(first) != 0);
        RelayConnection *tunnel = connection_->relayConnection();
        const quint16 port = connection_->localPort();

        const int logins = relayProcess_.memberCount();
        Answers second;
        connection_->start(call_, false, second.handler(connection_));
        QCOMPARE(connection_->relayConnection(), tunnel);
        QCOMPARE(connection_->localPort(), port);
        // Thirty seconds is longer than the 20000 ms after which an unanswered start gives up, so
        // a second start that had taken hold would have called isOk by now.
        timers_->advance(30000);
        QCOMPARE(relayProcess_.memberCount(), logins);
        QCOMPARE(second.values->size(), 0);
        QCOMPARE(*first.values, QList<bool> {true});
    }

    void aStartAfterStopBuildsANewSocketAndTunnel()
    {
        Answers first;
        const int member = established(first);
        QVERIFY(member != 0);
        // After stop the tunnel pointer is null at once, and sending is refused without an error.
        connection_->stop();
        QVERIFY(connection_->isVoiceStopped());
        QVERIFY(!connection_->isStarted());
        QCOMPARE(connection_->relayConnection(), nullptr);
        QVERIFY(!connection_->sendVoicePacket("late", 1));
        QVERIFY(!relayProcess_
                     .takeEvent(
                         QStringLiteral("left"), 5000,
                         [member](const QJsonObject &e) { return e.value(QStringLiteral("member")).toInt() == member; })
                     .isEmpty());

        Answers second;
        const int again = established(second);
        // A different member number shows that the second start logged in afresh and did not pick
        // up the old session.
        QVERIFY(again != 0 && again != member);
        QCOMPARE(*second.values, QList<bool> {true});
        // The first handler is called neither by stop nor by the second start.
        QCOMPARE(*first.values, QList<bool> {true});
    }

    void aTimeoutAnswersFalseOnceAndNothingAfter()
    {
        QVERIFY(relayProcess_.configure({{"login_answer"_l1, "none"_l1}}));
        Answers answers;
        connection_->start(call_, false, answers.handler(connection_));
        const int member = relayProcess_.takeLogin();
        QVERIFY(member != 0);
        // The relay leaves the login unanswered, so only the time-out can end the start, and it
        // answers false exactly once.
        timers_->advance(20000);
        QCOMPARE(*answers.values, QList<bool> {false});
        // A confirmation after the time-out still reaches the tunnel, never isOk.
        QSignalSpy results(connection_->relayConnection(),
                           &RelayConnectionInterface::callbackRelayTunnelEstablishResult);
        QVERIFY(relayProcess_.confirm(member));
        QTRY_COMPARE(results.count(), 1);
        QCOMPARE(*answers.values, QList<bool> {false});
        QVERIFY(connection_->isVoiceStopped());
    }

    void datagramsBeforeTheTunnelAreDeliveredRightAfterIsOkInOrder()
    {
        // The relay ignores the UDP tests so that the tunnel stays unconfirmed until the test
        // confirms it by hand, which leaves a gap in which to send early datagrams.
        QVERIFY(relayProcess_.configure({{"ignore_udp_tests"_l1, true}}));
        QSignalSpy incoming(connection_.get(), &GroupCallConnection::callbackIncomingPacket);
        Answers answers;
        connection_->start(call_, false, answers.handler(connection_));
        const int member = relayProcess_.takeLogin();
        QVERIFY(member != 0);
        QVERIFY(QTest::qWaitFor([&] { return connection_->relayConnection()->getTcpPeerPort() != 0; }));
        timers_->advance(20);
        QVERIFY(!relayProcess_.takeEvent(QStringLiteral("udp_test")).isEmpty());
        QVERIFY(relayProcess_.sendUdp(member, QByteArray::fromHex("0001aa")));
        QVERIFY(relayProcess_.sendUdp(member, QByteArray::fromHex("0002bb")));
        QCOMPARE(incoming.count(), 0);

        QVERIFY(relayProcess_.confirm(member));
        QTRY_COMPARE(answers.values->size(), 1);
        // Checked without waiting: the held datagrams are delivered in the same go as isOk, so
        // both are there as soon as the answer is seen.
        QCOMPARE(incoming.count(), 2);
        QCOMPARE(received(incoming, 0), QByteArray::fromHex("0001aa"));
        QCOMPARE(received(incoming, 1), QByteArray::fromHex("0002bb"));
    }

    // Voice stopped on a running tunnel, datagrams coming meanwhile, voice started again: each
    // datagram is received once voice runs, the held ones first, and the socket goes on
    // announcing new ones (one left unread stops announcing). Cases: how many came while stopped.
    void datagramsWhileVoiceIsStoppedComeBeforeLaterOnes_data()
    {
        QTest::addColumn<int>("whileStopped");
        QTest::addColumn<int>("kept");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two") << 2 << 2;
        // With three more than can be held, the oldest three are given up and the newest
        // kHeldDatagrams are kept.
        QTest::newRow("more than are held: the newest")
            << GroupCallConnection::kHeldDatagrams + 3 << GroupCallConnection::kHeldDatagrams;
    }
    void datagramsWhileVoiceIsStoppedComeBeforeLaterOnes()
    {
        QFETCH(int, whileStopped);
        QFETCH(int, kept);
        Answers answers;
        const int member = established(answers);
        QVERIFY(member != 0);
        QSignalSpy incoming(connection_.get(), &GroupCallConnection::callbackIncomingPacket);
        connection_->stopVoice();
        // A zero byte and then the number, high byte first: 1000 becomes 00 03 e8.
        const auto numbered = [](int n) { return QByteArray::fromHex("00") + char(n >> 8) + char(n & 0xFF); };
        for (int n = 0; n < whileStopped; ++n)
            QVERIFY(relayProcess_.sendUdp(member, numbered(n)));
        // Each answer of the relay's runs this thread's events: the socket has announced what
        // came, more than once, before voice starts again.
        for (int k = 0; k < 3; ++k)
            QVERIFY(!relayProcess_.memberState(member).isEmpty());
        QCOMPARE(incoming.count(), 0);

        connection_->startVoice();
        // The later datagrams count from 1000, so they can be told from the held ones when the
        // order is checked.
        for (int n = 0; n < 3; ++n)
            QVERIFY(relayProcess_.sendUdp(member, numbered(1000 + n)));
        QTRY_COMPARE(incoming.count(), kept + 3);
        // The first one kept is number whileStopped - kept: 0 when two came, and 3 when three too
        // many came.
        for (int k = 0; k < kept; ++k)
            QCOMPARE(received(incoming, k), numbered(whileStopped - kept + k));
        for (int n = 0; n < 3; ++n)
            QCOMPARE(received(incoming, kept + n), numbered(1000 + n));
    }

    void datagramsFromAnotherAddressAreDropped()
    {
        Answers answers;
        const int member = established(answers);
        QVERIFY(member != 0);
        QSignalSpy incoming(connection_.get(), &GroupCallConnection::callbackIncomingPacket);
        // The last argument makes the relay send from another address. The genuine datagram
        // follows it, so once that one has arrived the first has had its chance.
        QVERIFY(relayProcess_.sendUdp(member, QByteArray::fromHex("0003cc"), true));
        QVERIFY(relayProcess_.sendUdp(member, QByteArray::fromHex("0004dd")));
        QTRY_COMPARE(incoming.count(), 1);
        QCOMPARE(received(incoming, 0), QByteArray::fromHex("0004dd"));
    }

    void aDatagramOverTheBufferIsDroppedAndTheNextOneRead_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("1472: the buffer") << 1472 << true;
        QTest::newRow("1473: one over") << 1473 << false;
    }
    void aDatagramOverTheBufferIsDroppedAndTheNextOneRead()
    {
        QFETCH(int, size);
        QFETCH(bool, delivered);
        Answers answers;
        const int member = established(answers);
        QVERIFY(member != 0);
        QSignalSpy incoming(connection_.get(), &GroupCallConnection::callbackIncomingPacket);
        // The small datagram behind the large one shows that an oversized datagram is taken off
        // the socket and does not block what follows.
        QVERIFY(relayProcess_.sendUdp(member, QByteArray(size, '\x5a')));
        QVERIFY(relayProcess_.sendUdp(member, QByteArray::fromHex("0005ee")));
        // The small datagram arrives in both cases and comes last; the large one comes before it
        // only when it fits.
        QTRY_COMPARE(incoming.count(), delivered ? 2 : 1);
        QCOMPARE(received(incoming, incoming.count() - 1), QByteArray::fromHex("0005ee"));
        if (delivered)
            QCOMPARE(received(incoming, 0), QByteArray(size, '\x5a'));
    }

    void aVoicePacketCarriesItsNumberByUdpAndByTcp_data()
    {
        QTest::addColumn<bool>("isUdpBlocked");
        QTest::addColumn<QString>("via");
        QTest::addColumn<QString>("record");
        QTest::newRow("udp") << false << QStringLiteral("udp") << QString();
        // The expected TCP record is the type 0803, the length 0007 and then seven bytes: the
        // packet number 5 in four bytes and the three bytes of voice.
        QTest::newRow("tcp") << true << QStringLiteral("tcp") << QStringLiteral("0803000700000005aabbcc");
    }
    void aVoicePacketCarriesItsNumberByUdpAndByTcp()
    {
        QFETCH(bool, isUdpBlocked);
        QFETCH(QString, via);
        QFETCH(QString, record);
        QVERIFY(relayProcess_.configure({{"report_voice"_l1, true}}));
        Answers answers;
        QVERIFY(established(answers, isUdpBlocked) != 0);
        QVERIFY(connection_->sendVoicePacket(QByteArray::fromHex("aabbcc"), 5));
        const QJsonObject voice = relayProcess_.takeEvent(QStringLiteral("voice"));
        QCOMPARE(voice.value(QStringLiteral("via")).toString(), via);
        // The content is the same by either route, with the number in four bytes, high byte first,
        // ahead of the voice. Only TCP adds the record header.
        QCOMPARE(voice.value(QStringLiteral("hex")).toString(), QStringLiteral("00000005aabbcc"));
        QCOMPARE(voice.value(QStringLiteral("record")).toString(), record);
    }

    void encapsulatedPacketsAreReceivedPackets()
    {
        Answers answers;
        const int member = established(answers, true);
        QVERIFY(member != 0);
        QSignalSpy incoming(connection_.get(), &GroupCallConnection::callbackIncomingPacket);
        // A record of type 0803 coming in over TCP is unwrapped and reported by the same signal as
        // a UDP datagram.
        QVERIFY(relayProcess_.send(member, {GroupRelayProcess::record(0x0803, QByteArray::fromHex("800103aabbccdd"))}));
        QTRY_COMPARE(incoming.count(), 1);
        // Only the beginning is compared, so bytes following the payload would not fail the test.
        QVERIFY(received(incoming, 0).startsWith(QByteArray::fromHex("800103aabbccdd")));
    }

    void noVoiceGoesOutWhileStopped()
    {
        QVERIFY(relayProcess_.configure({{"report_voice"_l1, true}}));
        Answers answers;
        const int member = established(answers);
        QVERIFY(member != 0);
        connection_->stopVoice();
        QVERIFY(!connection_->sendVoicePacket("muted", 1));
        connection_->startVoice();
        QVERIFY(connection_->sendVoicePacket("heard", 2));
        // The length is given because the text contains zero bytes: four for the number and five
        // for the word make 9. It is the first voice the relay reports, so the muted packet never
        // left.
        QCOMPARE(relayProcess_.takeEvent(QStringLiteral("voice")).value(QStringLiteral("hex")).toString(),
                 QString::fromLatin1(QByteArray("\0\0\0\2heard", 9).toHex()));
        // The relay's own count confirms that one packet arrived and not two.
        QCOMPARE(relayProcess_.memberState(member).value(QStringLiteral("voice_in")).toInt(), 1);
    }

    void signalPacketsAreRefused()
    {
        // The capture has to exist before the call, since it is the call that writes the line to
        // stderr.
        StderrCapture stderrCapture;
        QVERIFY(!connection_->sendSignalPacket("signal"));
        QCOMPARE(stderrCapture.dcheckLines().size(), 1);
        QVERIFY(stderrCapture.dcheckLines().first().endsWith(QStringLiteral("UNIMPLEMENTED")));
    }

    void sendsFromAnotherThreadNeverMeetATransportBeingDeleted()
    {
        // The tunnel never comes up here: voice is switched on by hand, so every send takes the
        // TCP path of a tunnel that start made and stop lets go.
        call_.relayPort = refusedPort();
        // Both threads use these two at the same time, so they are atomic: done ends the sending
        // loop, and accepted counts the sends that were not refused.
        std::atomic<bool> done {false};
        std::atomic<int> accepted {0};
        std::thread capture([&] {
            while (!done.load()) {
                if (connection_->sendVoicePacket("voice", 1))
                    ++accepted;
            }
        });
        // A failed QVERIFY returns from the function early, and destroying a thread that is still
        // joinable ends the program. The guard is declared after the thread, so on every way out
        // it stops the loop and joins first.
        const auto joinCapture = qScopeGuard([&] {
            done.store(true);
            capture.join();
        });
        for (int cycle = 0; cycle < 200; ++cycle) {
            // UDP is reported as blocked, so sends go by the tunnel's TCP side. The empty isOk
            // means that nobody is told when the tunnel fails to come up.
            connection_->start(call_, true, {});
            connection_->startVoice();
            // However the two threads are scheduled, a send gets in while this tunnel exists, and
            // the capture thread goes on sending while stop takes the tunnel away.
            const int before = accepted.load();
            QVERIFY(QTest::qWaitFor([&] { return accepted.load() > before; }));
            QCoreApplication::processEvents();
            connection_->stop();
            // The tunnel that stop let go is destroyed here if its deletion was posted, while the
            // capture thread is still sending. Two hundred rounds give the two threads many
            // chances to collide.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(accepted.load() > 0);
        // After the last stop a send is refused, even though voice was switched on by hand in each
        // round.
        QVERIFY(!connection_->sendVoicePacket("voice", 2));
    }
};

ZORBEL_TEST(TstGroupCallConnection)
#include "tst_group_call_connection.moc"
