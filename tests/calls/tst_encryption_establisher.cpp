/*
 * Runs whole key handshakes between two establishers over a signal link whose packets the tests
 * pump by hand, and checks the derived key block or the error reported by each side. A Party ties
 * one link end and its transport to an establisher and to spies on its results, and run() starts
 * both parties and carries their packets. The certificates come from one test root set up in
 * initTestCase. Failure tests spoil a parameter or tamper with packets in transit, and the success
 * test compares the result with a Python script that computes the same agreement from files.
 */
#include "core/network/directconnection/encryption_establisher.h"
#include "python_helper.h"
#include "signal_link.h"
#include "test_certificates.h"
#include "test_registry.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Establisher = DirectConnectionEncryptionEstablisher;

namespace {

// Writes the private key as unencrypted PEM, since no cipher or passphrase is given.
QByteArray pemOf(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // The pointer obtained here belongs to the BIO, so the bytes are copied into the QByteArray
    // before BIO_free releases them.
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

// Each call parses a new key that the caller owns. The result is null when the PEM holds no
// readable private key.
zorbel::ossl::EvpPkeyPtr keyFromPem(const QByteArray &pem)
{
    // The BIO reads straight from the caller's buffer without copying it, so pem has to stay
    // unchanged until the key is parsed.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    zorbel::ossl::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

// Signs with SHA-256 and the given private key, which lets a test forge a message whose signature
// still verifies.
QByteArray signWith(const QByteArray &keyPem, const QByteArray &data)
{
    const zorbel::ossl::EvpPkeyPtr key = keyFromPem(keyPem);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t size = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key.get());
    EVP_DigestSignUpdate(context, data.constData(), size_t(data.size()));
    // With a null buffer this call only reports the largest possible size. The second call writes
    // the signature and sets the real size, which can be smaller for an EC key, hence the final
    // resize.
    EVP_DigestSignFinal(context, nullptr, &size);
    QByteArray signature(int(size), '\0');
    EVP_DigestSignFinal(context, reinterpret_cast<unsigned char *>(signature.data()), &size);
    EVP_MD_CTX_free(context);
    signature.resize(int(size));
    return signature;
}

// The code sits behind a six-byte packet header, high byte first: bytes 00 d0 at positions 6 and 7
// give 208. A packet too short to hold a code gives 0.
qint16 messageCode(const QByteArray &packet)
{
    return packet.size() < 8 ? qint16(0) : qint16((quint8(packet[6]) << 8) | quint8(packet[7]));
}

// Eight bytes, lowest first, so 77 becomes 4d followed by seven zero bytes. The signed data ends
// with the call id in this form.
QByteArray littleEndian(quint64 value)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

// One side of a call: its link end, transport and establisher, with the establisher's results.
struct Party
{
    // The members are built in the order they are declared: the establisher needs the link's
    // transport, and both spies need the establisher. Destruction runs the other way, so the spies
    // go first. The payload handler captures this, so a Party must stay where it was built.
    explicit Party(const std::shared_ptr<FakeCallTimers> &timers)
        : link(timers)
        , establisher(std::make_unique<Establisher>(link.transport, timers))
        , established(establisher.get(), &Establisher::callbackConnectionEstablised)
        , failed(establisher.get(), &Establisher::callbackHandshakingError)
    {
        link.onPayload = [this](const QByteArray &payload) { establisher->packetReceived(payload); };
    }
    // Reads the second argument of the latest failure signal. With no failure it gives 0, which
    // the tests compare against as "no error".
    uint error() const { return failed.isEmpty() ? 0u : failed.last()[1].toUInt(); }

    SignalLinkEnd link;
    std::unique_ptr<Establisher> establisher;
    QSignalSpy established;
    QSignalSpy failed;
};

} // namespace

class TstEncryptionEstablisher : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeCallTimers> timers_;
    TestAuthority root_;
    TestDevice ecDevice_;
    TestDevice rsaDevice_;

    // Builds one side's parameters: own supplies the private key and certificate, peer only the
    // certificate this side expects to see. Both sides must be given the same call id, because it
    // is part of what the key messages sign; the default serves tests that don't care about its
    // value.
    Establisher::StartHandshakingParams params(bool client, const TestDevice &own, const TestDevice &peer,
                                               quint64 callId = 0x0102030405060708ULL) const
    {
        Establisher::StartHandshakingParams p;
        p.callId = callId;
        p.isClient = client;
        p.protocolVersion = 1;
        p.peerCertificatePem = peer.certificatePem;
        p.privateKeyPem = own.keyPem;
        p.certificatePem = own.certificatePem;
        p.ecParametersPem = getECDHParams();
        // The same root is handed over twice, once as DER and once as PEM, so devices issued by
        // root_ chain to the authority that is trusted here.
        p.untrustedCertificateDer = root_.certificateDer();
        p.caCertificatePem = root_.certificatePem();
        return p;
    }

    void run(Party &client, Party &server, const Establisher::StartHandshakingParams &clientParams,
             const Establisher::StartHandshakingParams &serverParams)
    {
        // The server is started first so that it is already waiting when the client's hello
        // arrives.
        server.establisher->startHandshaking(serverParams);
        client.establisher->startHandshaking(clientParams);
        SignalLinkEnd::pump(client.link, server.link);
        // Lets work scheduled with no delay run. The second pump then carries whatever packets
        // that work produced. No real waiting time passes, so the watchdogs still have their full
        // run ahead.
        timers_->advance(0);
        SignalLinkEnd::pump(client.link, server.link);
    }

private slots:
    void initTestCase()
    {
        root_ = TestAuthority::buildRoot();
        // Skipping here skips the whole class, since no test can issue a device certificate
        // without the root's key.
        if (!root_.certificate || !root_.key)
            QSKIP("the build's root certificate has no test key");
        ecDevice_ = root_.issue(false, 0x1A2B);
        rsaDevice_ = root_.issue(true, 0x3C4D);
        QVERIFY(!ecDevice_.certificatePem.isEmpty() && !rsaDevice_.certificatePem.isEmpty());
    }
    void init() { timers_ = std::make_shared<FakeCallTimers>(); }

    void bothSidesDeriveTheBlockAnIndependentPeerComputes_data()
    {
        QTest::addColumn<bool>("clientRsa");
        QTest::addColumn<bool>("serverRsa");
        QTest::newRow("EC client, RSA server") << false << true;
        QTest::newRow("RSA client, EC server") << true << false;
        QTest::newRow("EC both") << false << false;
    }
    void bothSidesDeriveTheBlockAnIndependentPeerComputes()
    {
        QFETCH(bool, clientRsa);
        QFETCH(bool, serverRsa);
        const TestDevice &clientDevice = clientRsa ? rsaDevice_ : ecDevice_;
        const TestDevice &serverDevice = serverRsa ? rsaDevice_ : ecDevice_;
        Party client(timers_);
        Party server(timers_);
        const zorbel::ossl::EvpPkeyPtr ephemeral(EVP_EC_gen("P-256"));
        const QByteArray ephemeralPem = pemOf(ephemeral.get());
        // The client's ephemeral key is fixed in advance so that the script can be given the same
        // one. The maker parses a new key from the PEM at each call because it has to return an
        // owned pointer. It holds ephemeralPem by reference, so that variable must outlive the
        // handshake.
        client.establisher->setEphemeralKeyMaker(
            [&ephemeralPem](const EVP_PKEY *) { return keyFromPem(ephemeralPem); });

        run(client, server, params(true, clientDevice, serverDevice), params(false, serverDevice, clientDevice));
        QCOMPARE(client.error(), 0u);
        QCOMPARE(server.error(), 0u);
        QCOMPARE(client.established.count(), 1);
        QCOMPARE(server.established.count(), 1);
        // The success signal carries the call id, then the key block, then a short code. Both
        // sides have to agree on the last two.
        const QByteArray block = client.established[0][1].toByteArray();
        QCOMPARE(block.size(), Establisher::kKeyBlockSize);
        QCOMPARE(server.established[0][1].toByteArray(), block);
        QCOMPARE(client.established[0][0].toULongLong(), 0x0102030405060708ULL);
        const ushort code = client.established[0][2].value<ushort>();
        QCOMPARE(server.established[0][2].value<ushort>(), code);

        QByteArray clientKeyMessage;
        QByteArray serverKeyMessage;
        // The key messages are found by their leading code: 00d0 is the client's, seen in what the
        // server received, and 00d1 is the server's, seen in what the client received.
        for (const QByteArray &payload : server.link.received)
            if (payload.startsWith(QByteArray::fromHex("00d0")))
                clientKeyMessage = payload;
        for (const QByteArray &payload : client.link.received)
            if (payload.startsWith(QByteArray::fromHex("00d1")))
                serverKeyMessage = payload;
        QTemporaryDir dir;
        // True only if every byte was written. The QFile closes when the lambda returns, so the
        // script finds complete files.
        const auto write = [&dir](const char *name, const QByteArray &bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write("ec_params.pem", getECDHParams()) && write("client_cert.pem", clientDevice.certificatePem)
                && write("server_cert.pem", serverDevice.certificatePem) && write("client_ephemeral.pem", ephemeralPem)
                && write("msg208.bin", clientKeyMessage) && write("msg209.bin", serverKeyMessage));
        QString failure;
        const QByteArray computed = runCallsPython(QStringLiteral("key_agreement.py"),
                                                   {dir.path(), QString::number(0x0102030405060708ULL)}, &failure);
        QVERIFY2(!computed.isEmpty(), qPrintable(failure));
        // The script prints the block in hex, a space and the code in decimal, so one comparison
        // covers both values.
        QCOMPARE(computed, block.toHex() + ' ' + QByteArray::number(code));
    }

    void aPacketBeforeTheStartIsHandledAfterIt()
    {
        Party client(timers_);
        Party server(timers_);
        client.establisher->startHandshaking(params(true, ecDevice_, rsaDevice_));
        // Two packets before the server starts: only the later one counts.
        server.link.transport->processRcvdSignalPacket(signalPacket(1, 0, QByteArray::fromHex("012c")));
        // The client's hello is taken off its outbox and loses its six-byte header, so that it can
        // be wrapped anew as the packet after the first one.
        const QByteArray hello = client.link.outbox.takeFirst();
        server.link.transport->processRcvdSignalPacket(signalPacket(2, 0, hello.mid(6)));
        // Nothing is handled before the start. Starting then consumes the held hello and moves
        // directly to WaitClientKey. Had the earlier 012c been handled as well, the server would
        // have failed with a peer error.
        QCOMPARE(server.establisher->state(), int(Establisher::NotStarted));
        server.establisher->startHandshaking(params(false, rsaDevice_, ecDevice_));
        QCOMPARE(server.establisher->state(), int(Establisher::WaitClientKey));
        QCOMPARE(server.error(), 0u);
    }

    // In each row the two expected codes are equal: the side that refuses tells the other, which
    // reports the same reason.
    void refusalsReachBothSides_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<uint>("clientError");
        QTest::addColumn<uint>("serverError");
        QTest::newRow("client holds another certificate for the server")
            << QStringLiteral("server id") << uint(Establisher::ReceiverKeyIdMismatch)
            << uint(Establisher::ReceiverKeyIdMismatch);
        QTest::newRow("server holds another certificate for the client")
            << QStringLiteral("client id") << uint(Establisher::SenderKeyIdMismatch)
            << uint(Establisher::SenderKeyIdMismatch);
        QTest::newRow("client certificate from another authority")
            << QStringLiteral("other ca") << uint(Establisher::PeerCertificateNotTrusted)
            << uint(Establisher::PeerCertificateNotTrusted);
        QTest::newRow("client signs with a key not its certificate's")
            << QStringLiteral("bad signature") << uint(Establisher::PeerSignatureInvalid)
            << uint(Establisher::PeerSignatureInvalid);
        QTest::newRow("keys signed for another call")
            << QStringLiteral("call id") << uint(Establisher::PeerSignatureInvalid)
            << uint(Establisher::PeerSignatureInvalid);
        QTest::newRow("client announces version 0")
            << QStringLiteral("version 0") << uint(Establisher::ProtocolVersionRefused)
            << uint(Establisher::ProtocolVersionRefused);
    }
    void refusalsReachBothSides()
    {
        QFETCH(QString, fault);
        QFETCH(uint, clientError);
        QFETCH(uint, serverError);
        // The stranger is issued by the trusted root, so its certificate passes the chain check.
        // Only the key id or the signature can then give it away.
        const TestDevice stranger = root_.issue(false, 0x5E6F);
        const TestAuthority otherRoot = TestAuthority::makeRoot("other root");
        auto clientParams = params(true, ecDevice_, rsaDevice_);
        auto serverParams = params(false, rsaDevice_, ecDevice_);
        if (fault == QLatin1String("server id"))
            clientParams.peerCertificatePem = stranger.certificatePem;
        if (fault == QLatin1String("client id"))
            serverParams.peerCertificatePem = stranger.certificatePem;
        if (fault == QLatin1String("other ca")) {
            // Both sides are given the foreign certificate, so the key ids agree and the handshake
            // gets as far as the chain check, which fails because the trusted root is still root_.
            const TestDevice foreign = otherRoot.issue(false, 0x7A7B);
            clientParams = params(true, foreign, rsaDevice_);
            serverParams = params(false, rsaDevice_, foreign);
        }
        // The certificate stays the client's own, so the server checks the signature against a
        // public key that doesn't belong to this private key.
        if (fault == QLatin1String("bad signature"))
            clientParams.privateKeyPem = stranger.keyPem;
        // Each side signs and verifies with its own call id, so a difference of one is enough to
        // make a genuine signature fail.
        if (fault == QLatin1String("call id"))
            clientParams.callId = serverParams.callId + 1;
        if (fault == QLatin1String("version 0"))
            clientParams.protocolVersion = 0;
        Party client(timers_);
        Party server(timers_);
        run(client, server, clientParams, serverParams);
        QCOMPARE(client.established.count(), 0);
        QCOMPARE(server.established.count(), 0);
        // Exactly one failure per side: the error passed on by the other party must not make a
        // side that has already failed report again.
        QCOMPARE(client.failed.count(), 1);
        QCOMPARE(server.failed.count(), 1);
        QCOMPARE(client.error(), clientError);
        QCOMPARE(server.error(), serverError);
        QCOMPARE(client.establisher->state(), int(Establisher::HandshakeFailed));
    }

    // With 0 messages delivered the client's hello is lost and it waits 15000 ms for the server's.
    // With 1 the hello gets through but the client's key message is lost, and the wait for the
    // server's key is 5000 ms.
    void silenceRunsOutTheWatchdog_data()
    {
        QTest::addColumn<int>("deliverMessages");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<uint>("clientError");
        QTest::newRow("no answer to the ClientHello") << 0 << 15000 << uint(Establisher::WaitServerHelloTimedOut);
        QTest::newRow("no answer to the client key") << 1 << 5000 << uint(Establisher::WaitServerKeyTimedOut);
    }
    void silenceRunsOutTheWatchdog()
    {
        QFETCH(int, deliverMessages);
        QFETCH(int, waitMs);
        QFETCH(uint, clientError);
        Party client(timers_);
        Party server(timers_);
        int delivered = 0;
        // The link carries the first messages of the client and the server's answers, then nothing.
        client.link.tamper = [&delivered, deliverMessages](QByteArray &packet) {
            // Packets of six bytes or fewer have no payload, so they pass and are not counted.
            // With deliverMessages at 1, the first message compares 0 >= 1 and passes, and the
            // second compares 1 >= 1 and is emptied, which loses it.
            if (packet.size() > 6 && delivered++ >= deliverMessages)
                packet.clear();
        };
        run(client, server, params(true, ecDevice_, rsaDevice_), params(false, rsaDevice_, ecDevice_));
        QVERIFY(client.failed.isEmpty());
        // The handshake used up no fake time, so the whole wait is still to come: nothing may fail
        // one millisecond early, and the error must appear on the last one.
        timers_->advance(waitMs - 1);
        QVERIFY(client.failed.isEmpty());
        timers_->advance(1);
        QCOMPARE(client.error(), clientError);
        QCOMPARE(client.failed.count(), 1);
    }

    // The forged message is correct in every respect but the point itself, so the error reported
    // has to come from the check of the point and not from the signature or the length.
    void aPointOffTheCurveFailsWithItsOwnCode()
    {
        Party client(timers_);
        Party server(timers_);
        const quint64 callId = 77;
        // The client's key message is replaced by a validly signed point that is not on P-256.
        const QByteArray offCurve = QByteArray::fromHex("04") + QByteArray(64, '\x01');
        const QByteArray clientKeyPem = ecDevice_.keyPem;
        client.link.tamper = [&](QByteArray &packet) {
            // Other messages pass untouched, so the handshake reaches the key exchange in the
            // normal way.
            if (messageCode(packet) != Establisher::ClientKeyAgreementPubKey)
                return;
            QByteArray payload;
            QDataStream stream(&payload, QIODevice::WriteOnly);
            // The stream version fixes the layout: a QByteArray is written as a 32-bit length
            // followed by its bytes.
            stream.setVersion(QDataStream::Qt_5_4);
            // The signature covers the curve parameters, the point and the call id, in that order,
            // and is made with the key that matches the client's certificate.
            stream << qint16(Establisher::ClientKeyAgreementPubKey) << offCurve
                   << signWith(clientKeyPem, getECDHParams() + offCurve + littleEndian(callId));
            // The original six-byte header is kept, so the transport takes the forged packet for
            // the one it replaces.
            packet = packet.left(6) + payload;
        };
        run(client, server, params(true, ecDevice_, rsaDevice_, callId), params(false, rsaDevice_, ecDevice_, callId));
        QCOMPARE(server.error(), uint(Establisher::PeerPublicKeyInvalid));
        QCOMPARE(server.established.count(), 0);
        // The server answers with an empty key message, which the client cannot verify.
        QCOMPARE(client.error(), uint(Establisher::PeerSignatureInvalid));
    }

    // Raw payloads, each starting with a two-byte code. Messages that are known but out of place
    // or cut short end the handshake with an error, while an unknown code or a payload too short
    // for a code leaves the server waiting as before.
    void unexpectedAndMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<uint>("serverError");
        QTest::addColumn<int>("serverState");
        // Each ffffffff is the length QDataStream writes for a null byte array, so this message is
        // well formed and is refused only because a server does not expect it.
        QTest::newRow("server key to a server")
            << QByteArray::fromHex("00d1ffffffffffffffff") << uint(0x20000) << int(Establisher::HandshakeFailed);
        QTest::newRow("peer error") << QByteArray::fromHex("012c") << uint(0x20001)
                                    << int(Establisher::HandshakeFailed);
        QTest::newRow("unknown code") << QByteArray::fromHex("00ca0102") << uint(0)
                                      << int(Establisher::WaitClientHello);
        QTest::newRow("one byte") << QByteArray::fromHex("00") << uint(0) << int(Establisher::WaitClientHello);
        QTest::newRow("hello cut short") << QByteArray::fromHex("00c801") << uint(0x20000)
                                         << int(Establisher::HandshakeFailed);
        // After the code and one byte comes a length of fffffff0 with a single byte behind it. The
        // length must not be believed, and the result is the same error as for the hello cut
        // short.
        QTest::newRow("hello with a length past the end")
            << QByteArray::fromHex("00c801fffffff0aa") << uint(0x20000) << int(Establisher::HandshakeFailed);
    }
    void unexpectedAndMalformedMessages()
    {
        QFETCH(QByteArray, payload);
        QFETCH(uint, serverError);
        QFETCH(int, serverState);
        Party server(timers_);
        server.establisher->startHandshaking(params(false, rsaDevice_, ecDevice_));
        // The payload goes directly to the establisher, past the link and the transport, so no
        // packet header is involved.
        server.establisher->packetReceived(payload);
        QCOMPARE(server.error(), serverError);
        QCOMPARE(server.establisher->state(), serverState);
    }
};

ZORBEL_TEST(TstEncryptionEstablisher)
#include "tst_encryption_establisher.moc"
