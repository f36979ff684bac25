#include "frontend_connection_probe.h"
#include "test_registry.h"

#include <QtTest>

namespace {

constexpr quint64 kTimeoutHandlersModifiedChats = 0x8863;
constexpr quint64 kOwnCertificates = 0x8868;
constexpr quint8 kTimeoutHandlersLast = 127;
// Long enough that nothing of it passes during a test.
constexpr int kTimeoutHandlersNeverMs = 60000;
// Short enough to pass within a test, long enough that chunks fed back to back beat it.
constexpr int kShortGapMs = 50;

} // namespace

// The chunk time-out of answers reassembled under their answer code and opaque, with the gap
// shortened for the test. The watchdog's time-out and drop reports of the password change are
// tested with the registration requests.
class TstTimeoutHandlers : public QObject
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;

    bool feed(quint64 key, quint64 opaque, quint8 part, const QByteArray &chunk, QByteArray *body)
    {
        quint64 opaqueOut = 0;
        body->clear();
        return connection_->parsePartialPacket(key, *payloadStream(chunkPayload(opaque, part, chunk)), &opaqueOut,
                                               body);
    }

private slots:
    void init()
    {
        connection_ = std::make_unique<FrontendConnectionProbe>();
        connection_->storeClientState(FrontendConnectionInterface::StateOnline);
    }

    void cleanup() { connection_.reset(); }

    // The completed answer's timer is stopped: it does not run out later on the next answer that
    // reuses the same opaque.
    void chunksInTimeComplete()
    {
        connection_->setChunkGapMs(kShortGapMs);
        QByteArray body;
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 1, 0, "a1", &body));
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 1, 1, "a2", &body));
        QVERIFY(feed(kTimeoutHandlersModifiedChats, 1, kTimeoutHandlersLast, "a3", &body));
        QCOMPARE(body, QByteArray("a1a2a3"));
        QCOMPARE(connection_->openKeyedRecordCount(), 0);

        connection_->setChunkGapMs(kTimeoutHandlersNeverMs);
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 1, 0, "b1", &body));
        runEventsFor(3 * kShortGapMs);
        QCOMPARE(connection_->openKeyedRecordCount(), 1);
        QVERIFY(feed(kTimeoutHandlersModifiedChats, 1, kTimeoutHandlersLast, "b2", &body));
        QCOMPARE(body, QByteArray("b1b2"));
    }

    // Only the overdue answer loses what it gathered; another opaque of the same code and the
    // same opaque of another code carry on.
    void lateChunkDropsOnlyItsOwnEntry()
    {
        QByteArray body;
        connection_->setChunkGapMs(1);
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 1, 0, "late-", &body));
        connection_->setChunkGapMs(kTimeoutHandlersNeverMs);
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 2, 0, "x1", &body));
        QVERIFY(!feed(kOwnCertificates, 1, 0, "y1", &body));
        QTRY_COMPARE_WITH_TIMEOUT(connection_->openKeyedRecordCount(), 2, 5000);

        // The overdue answer's last chunk finds no entry: it is all there is of it now.
        QVERIFY(feed(kTimeoutHandlersModifiedChats, 1, kTimeoutHandlersLast, "end", &body));
        QCOMPARE(body, QByteArray("end"));
        QVERIFY(!feed(kTimeoutHandlersModifiedChats, 2, 1, "x2", &body));
        QVERIFY(feed(kTimeoutHandlersModifiedChats, 2, kTimeoutHandlersLast, "x3", &body));
        QCOMPARE(body, QByteArray("x1x2x3"));
        QVERIFY(feed(kOwnCertificates, 1, kTimeoutHandlersLast, "y2", &body));
        QCOMPARE(body, QByteArray("y1y2"));
        QCOMPARE(connection_->openKeyedRecordCount(), 0);
    }
};

ZORBEL_TEST(TstTimeoutHandlers)
#include "tst_timeout_handlers.moc"
