/*
 * Drives the signal transport, the extender of its sequence numbers and its cipher through Qt Test
 * cases. In most transport cases the test itself carries packets from one end's outbox to the
 * other end's transport, so it decides what is lost, repeated or reordered. Ends built on the same
 * FakeCallTimers share one clock, which the tests move with advance(). The cipher cases need no
 * link; one checks the ciphertext against OpenSSL called directly.
 */
#include "core/network/directconnection/signal_cipher.h"
#include "core/network/directconnection/signal_sequence_wraps.h"
#include "signal_link.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <openssl/evp.h>

class TstSignalTransport : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeCallTimers> timers_;

private slots:
    // Qt Test calls init() before each test function and each data row, so no clock reading or
    // pending timer carries over from the case before.
    void init() { timers_ = std::make_shared<FakeCallTimers>(); }

    void reorderedPacketsAreHandedUpInOrder()
    {
        SignalLinkEnd sender(timers_);
        SignalLinkEnd receiver(timers_);
        for (const char *payload : {"one", "two", "three"})
            QVERIFY(sender.transport->sendSignalPacket(payload).first);
        QCOMPARE(sender.outbox.size(), 3);
        receiver.transport->processRcvdSignalPacket(sender.outbox[0]);
        // Packet 3 arrives while 2 is missing, so it is held back: only "one" has been handed up.
        // Packet 2 then releases both 2 and 3.
        receiver.transport->processRcvdSignalPacket(sender.outbox[2]);
        QCOMPARE(receiver.received, QList<QByteArray>({"one"}));
        QVERIFY(receiver.outbox.isEmpty());
        receiver.transport->processRcvdSignalPacket(sender.outbox[1]);
        QCOMPARE(receiver.received, QList<QByteArray>({"one", "two", "three"}));
        // The acknowledgement goes on the next turn of the loop, as one pure acknowledgement.
        QVERIFY(receiver.outbox.isEmpty());
        // Advancing by 0 runs what is already due without moving the clock.
        timers_->advance(0);
        QCOMPARE(receiver.outbox.size(), 1);
        // Six bytes are a bare header: a 16-bit sequence number and a 32-bit acknowledgement, with
        // no payload.
        QCOMPARE(receiver.outbox[0].size(), 6);
        QCOMPARE(packetAcknowledgement(receiver.outbox[0]), quint32(3));
    }

    void aRepeatDrawsAnImmediateAcknowledgementAndIsNotHandedUpAgain()
    {
        SignalLinkEnd sender(timers_);
        SignalLinkEnd receiver(timers_);
        sender.transport->sendSignalPacket("one");
        receiver.transport->processRcvdSignalPacket(sender.outbox[0]);
        // Lets out the delayed acknowledgement of the first delivery and discards it, so the
        // packet counted below can only come from the repeat. No advance() follows the repeat,
        // which is what shows that its acknowledgement is immediate.
        timers_->advance(0);
        receiver.outbox.clear();
        receiver.transport->processRcvdSignalPacket(sender.outbox[0]);
        QCOMPARE(receiver.received.size(), 1);
        QCOMPARE(receiver.outbox.size(), 1);
        QCOMPARE(packetAcknowledgement(receiver.outbox[0]), quint32(1));
    }

    void receiveWindowHoldsSixtyFourAhead_data()
    {
        QTest::addColumn<int>("ahead");
        QTest::addColumn<bool>("held");
        QTest::newRow("64 ahead is held") << 64 << true;
        QTest::newRow("65 ahead is dropped") << 65 << false;
    }
    void receiveWindowHoldsSixtyFourAhead()
    {
        QFETCH(int, ahead);
        QFETCH(bool, held);
        SignalLinkEnd receiver(timers_);
        // The far packet goes in first, then 1 to ahead - 1 fill the gap before it. With 64, all
        // 64 payloads come up and "far" is the last. With 65, "far" was dropped on arrival, so 64
        // come up and the last is "x".
        receiver.transport->processRcvdSignalPacket(signalPacket(quint16(ahead), 0, "far"));
        for (int n = 1; n < ahead; ++n)
            receiver.transport->processRcvdSignalPacket(signalPacket(quint16(n), 0, "x"));
        QCOMPARE(receiver.received.size(), held ? ahead : ahead - 1);
        QCOMPARE(receiver.received.last() == "far", held);
    }

    void fullWindowAndQueueRefuse()
    {
        SignalLinkEnd sender(timers_);
        for (int i = 0; i < 128; ++i)
            QCOMPARE(sender.transport->sendSignalPacket("p"), std::make_pair(true, quint32(i + 1)));
        // Of the 128 accepted packets, 64 are in flight and 64 wait in the queue, so the next one
        // with a payload is refused and gets number 0.
        QCOMPARE(sender.outbox.size(), 64);
        QCOMPARE(sender.transport->sendSignalPacket("p"), std::make_pair(false, quint32(0)));
        // The refused packet did not use up a number: a pure acknowledgement names 129 as next.
        QCOMPARE(sender.transport->sendSignalPacket({}), std::make_pair(true, quint32(129)));
        sender.outbox.clear();
        // Acknowledging 10 frees ten places in the window, and the queue moves up at once: 65 to
        // 74 go out without any timer running.
        sender.transport->processRcvdSignalPacket(signalPacket(1, 10, {}));
        QCOMPARE(sender.outbox.size(), 10);
        QCOMPARE(packetSequence(sender.outbox.first()), quint16(65));
        QCOMPARE(packetSequence(sender.outbox.last()), quint16(74));
    }

    void resendsEveryIntervalAndDropsAfterSeven()
    {
        SignalLinkEnd sender(timers_);
        QSignalSpy dropped(sender.transport.get(), &DirectConnectionSignalTransportProtocolImpl::connectionDrop);
        sender.transport->sendSignalPacket("lost");
        QList<qint64> sentAt {0};
        const qint64 start = timers_->nowMs();
        // Seventy steps of 100 ms reach 7000 ms, past the expected drop at 6400, so the loop ends
        // even if the drop never comes.
        for (int step = 0; step < 70 && dropped.isEmpty(); ++step) {
            const int before = sender.outbox.size();
            timers_->advance(100);
            if (sender.outbox.size() > before)
                sentAt.append(timers_->nowMs() - start);
        }
        // The first send is followed by seven resends 800 ms apart. The drop comes one more
        // interval after the last of them: 5600 + 800 = 6400.
        QCOMPARE(sentAt, QList<qint64>({0, 800, 1600, 2400, 3200, 4000, 4800, 5600}));
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(timers_->nowMs() - start, qint64(6400));
    }

    void acknowledgementsAtTheEdges_data()
    {
        QTest::addColumn<quint32>("acknowledgement");
        QTest::addColumn<int>("resentAfterInterval");
        // Three packets are in flight in each row, so what is resent after one interval is 3 less
        // the number freed: 3, 1 and 0.
        QTest::newRow("0 frees nothing") << quint32(0) << 3;
        QTest::newRow("2 frees two") << quint32(2) << 1;
        QTest::newRow("2^32-1 frees at most those in flight") << quint32(0xFFFFFFFF) << 0;
    }
    void acknowledgementsAtTheEdges()
    {
        QFETCH(quint32, acknowledgement);
        QFETCH(int, resentAfterInterval);
        SignalLinkEnd sender(timers_);
        for (int i = 0; i < 3; ++i)
            sender.transport->sendSignalPacket("p");
        sender.transport->processRcvdSignalPacket(signalPacket(1, acknowledgement, {}));
        sender.outbox.clear();
        timers_->advance(800);
        QCOMPARE(sender.outbox.size(), resentAfterInterval);
        // Holds in the last row too, where nothing is left in flight.
        QVERIFY(sender.transport->calcNextRetransmitTimeout() >= 1);
        // The window is whole again after any of them: 64 more are sent at once.
        sender.outbox.clear();
        // Sequence number 2 follows the 1 used above, so this is not taken for a repeat. Its
        // acknowledgement frees whatever the row left in flight.
        sender.transport->processRcvdSignalPacket(signalPacket(2, 0xFFFFFFFF, {}));
        for (int i = 0; i < 64; ++i)
            sender.transport->sendSignalPacket("q");
        QCOMPARE(sender.outbox.size(), 64);
    }

    void shortAndForeignPacketsAreIgnored()
    {
        SignalLinkEnd receiver(timers_);
        QSignalSpy confirmed(receiver.transport.get(),
                             &DirectConnectionSignalTransportProtocolImpl::callbackPacketConfirmed);
        // The cases are an empty packet, one a byte short of the header, and one whose sequence
        // number has its top bit set, outside the 0 to 32767 that signal packets use. The explicit
        // length 5 matters: the literal starts with a zero byte, and without a length the array
        // would be empty and repeat the first case.
        for (const QByteArray &packet :
             {QByteArray(), QByteArray("\x00\x01\x00\x00\x00", 5), signalPacket(0x8001, 0, "voice")})
            receiver.transport->processRcvdSignalPacket(packet);
        QCOMPARE(confirmed.count(), 0);
        QVERIFY(receiver.received.isEmpty());
    }

    void lossyReorderingLinkDeliversEverythingInOrder()
    {
        SignalLinkEnd a(timers_);
        SignalLinkEnd b(timers_);
        QList<QByteArray> expected;
        // 120 packets fit in the 64 in flight plus the 64 queued, so each send is accepted before
        // anything is acknowledged.
        for (int i = 0; i < 120; ++i) {
            expected.append(QByteArray::number(i));
            QVERIFY(a.transport->sendSignalPacket(expected.last()).first);
        }
        // Every third packet is lost and neighbours swap places; resends close the gaps.
        int counter = 0;
        // The round limit ends the loop if delivery stalls; the final comparison then fails.
        for (int round = 0; round < 40 && b.received.size() < expected.size(); ++round) {
            // Taking the outbox and leaving it empty keeps packets sent during this round for the
            // next one.
            QList<QByteArray> fromA = std::exchange(a.outbox, {});
            for (int i = 0; i + 1 < fromA.size(); i += 2)
                std::swap(fromA[i], fromA[i + 1]);
            for (const QByteArray &packet : fromA) {
                if (++counter % 3 != 0)
                    b.transport->processRcvdSignalPacket(packet);
            }
            // Lets out b's delayed acknowledgements, which reach a without loss and let its queue
            // move up. The 800 ms below then make a resend what is still unacknowledged.
            timers_->advance(0);
            for (const QByteArray &packet : std::exchange(b.outbox, {}))
                a.transport->processRcvdSignalPacket(packet);
            timers_->advance(800);
        }
        QCOMPARE(b.received, expected);
    }
};

// Sequence numbers run from 0 to 32767, and the extended number adds 32768 for each wrap counted
// so far.
class TstSignalSequenceWraps : public QObject
{
    Q_OBJECT
private slots:
    void countsOneWrapPerVisitAndKeepsLateNumbers()
    {
        zorbel::calls::SignalSequenceWraps wraps;
        // A first number as high as 32001 still belongs to wrap 0; the count does not have to
        // start near 0.
        for (quint32 n = 32001; n <= 32767; ++n)
            QCOMPARE(wraps.extend(n), n);
        QCOMPARE(wraps.extend(0), quint32(32768));
        // A packet from before the wrap arrives late: it keeps its number, and no wrap is added.
        QCOMPARE(wraps.extend(32766), quint32(32766));
        QCOMPARE(wraps.extend(1), quint32(32769));
        // Numbers from both sides of the edge alternate here: 1, 32767, 2 become 32769, 32767,
        // 32770, and the wrap count stays 1.
        QCOMPARE(wraps.extend(32767), quint32(32767));
        QCOMPARE(wraps.extend(2), quint32(32770));
        QCOMPARE(wraps.wrapCount(), quint32(1));
        // Walks through the whole second cycle, so that the next 0 is a real second wrap: 2 *
        // 32768 = 65536.
        for (quint32 n = 3; n < 32768; ++n)
            QCOMPARE(wraps.extend(n), 32768 + n);
        QCOMPARE(wraps.extend(0), quint32(65536));
        QCOMPARE(wraps.wrapCount(), quint32(2));
    }

    void transportCarriesNumbersPastTheWrap()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        SignalLinkEnd a(timers);
        SignalLinkEnd b(timers);
        // 33000 is more than 32768, so the sequence number wraps once near the end of the run.
        for (int i = 0; i < 33000; ++i) {
            a.transport->sendSignalPacket(QByteArray::number(i));
            SignalLinkEnd::pump(a, b);
            // Lets the acknowledgement out between the two pumps, so the second can carry it back
            // and a's window does not fill up.
            timers->advance(0);
            SignalLinkEnd::pump(a, b);
        }
        QCOMPARE(b.received.size(), 33000);
        QCOMPARE(b.received.last(), QByteArray("32999"));
    }
};

class TstSignalCipher : public QObject
{
    Q_OBJECT
private slots:
    void zeroFillsToWholeBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("encrypted");
        QTest::newRow("1") << 1 << 16;
        // A payload that is already a whole block gets no extra one, unlike with the usual CBC
        // padding.
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("empty") << 0 << 0;
    }
    void zeroFillsToWholeBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, encrypted);
        const QByteArray key(32, '\x11');
        const QByteArray iv(16, '\x22');
        DirectConnectionSignalEncryptor encryptor;
        DirectConnectionSignalDecryptor decryptor;
        QVERIFY(encryptor.setup(key, iv));
        QVERIFY(decryptor.setup(key, iv));
        const QByteArray payload(size, 'p');
        const QByteArray cipher = encryptor.encryptPacket(payload);
        QCOMPARE(cipher.size(), encrypted);
        // Decryption keeps the filler: for size 1 it returns 'p' and 15 zero bytes, so the true
        // length has to be known by other means.
        QCOMPARE(decryptor.decryptPacket(cipher), payload + QByteArray(encrypted - size, '\0'));
    }

    void theChainRunsOnAcrossPackets()
    {
        const QByteArray key(32, '\x33');
        const QByteArray iv(16, '\x44');
        DirectConnectionSignalEncryptor encryptor;
        QVERIFY(encryptor.setup(key, iv));
        const QByteArray first = encryptor.encryptPacket("same");
        const QByteArray second = encryptor.encryptPacket("same");
        QVERIFY(first != second);
        // The second packet is the second block of one CBC stream.
        QByteArray whole(32, '\0');
        // Builds the plaintext as the encryptor fills it: "same" and 12 zero bytes, twice.
        whole.replace(0, 4, "same").replace(16, 4, "same");
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData()));
        EVP_CIPHER_CTX_set_padding(context, 0);
        QByteArray expected(32, '\0');
        int written = 0;
        // The input is exactly two blocks, so this call writes all 32 bytes and no final call is
        // needed.
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(expected.data()), &written,
                          reinterpret_cast<const unsigned char *>(whole.constData()), 32);
        EVP_CIPHER_CTX_free(context);
        QCOMPARE(first + second, expected);
    }

    void cipherNamesAndBadKeys()
    {
        DirectConnectionSignalEncryptor encryptor;
        QVERIFY(encryptor.setCipherType(QByteArray("aes-128")));
        QCOMPARE(encryptor.getBlockSize(), 16);
        QVERIFY(encryptor.setCipherType(QByteArray("aes-256-cbc")));
        QVERIFY(!encryptor.setCipherType(QByteArray("no-such-cipher")));
        // A rejected name does not leave the former cipher in place: the block size drops from 16
        // to 0.
        QCOMPARE(encryptor.getBlockSize(), 0);
        // Each setup is one byte short, first in the key (31 of 32), then in the IV (15 of 16).
        // After a failed setup, encryption returns an empty array.
        QVERIFY(!encryptor.setup(QByteArray(31, 'k'), QByteArray(16, 'i')));
        QVERIFY(encryptor.encryptPacket("x").isEmpty());
        QVERIFY(!encryptor.setup(QByteArray(32, 'k'), QByteArray(15, 'i')));
        DirectConnectionSignalDecryptor decryptor;
        QVERIFY(decryptor.setup(QByteArray(32, 'k'), QByteArray(16, 'i')));
        // 17 bytes are not a whole number of blocks, so even a decryptor that was set up correctly
        // returns nothing.
        QVERIFY(decryptor.decryptPacket(QByteArray(17, 'c')).isEmpty());
    }
};

// Classes with Q_OBJECT defined in a .cpp need its moc output included after them, hence the last
// line.
ZORBEL_TEST(TstSignalTransport)
ZORBEL_TEST(TstSignalSequenceWraps)
ZORBEL_TEST(TstSignalCipher)
#include "tst_signal_transport.moc"
