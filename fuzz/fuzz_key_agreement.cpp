// The key agreement of a call fed messages from the peer in every state: before its start (held,
// then replayed), as client or server, with the watchdog running out between them. Any code,
// length, version byte, identifier, point or signature must move it on, fail it with a code, or be
// ignored; it never reports success without a 192-byte key block.
//
// Input: [u8 flags][records]. flags bit 0: client; bit 1: wait for the server's callback; bits
// 2-3: how many records arrive before the start. A record is [u8 op][u16 length][bytes]; op bit 0
// moves the clock by 5000 ms first.
#include "core/network/directconnection/encryption_establisher.h"
#include "core/network/directconnection/signal_transport.h"
#include "core/utils/crypto/x509_utils.h"
#include "fake_call_timers.h"

#include <QByteArray>
#include <QFile>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace {

QByteArray readData(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_CRYPTO_TESTDATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        abort();
    return file.readAll();
}

struct Material
{
    QByteArray certificatePem = readData("ecdh_recipient_cert.pem");
    QByteArray keyPem = readData("ecdh_recipient_key.pem");
    QByteArray certificateDer;
    QByteArray ecParameters = getECDHParams();

    Material()
    {
        BIO *bio = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
        X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        unsigned char *der = nullptr;
        const int size = i2d_X509(certificate, &der);
        certificateDer = QByteArray(reinterpret_cast<const char *>(der), size);
        OPENSSL_free(der);
        X509_free(certificate);
    }
};

class Owner : public DirectConnectionsInternalObjectInterface
{
public:
    void sequentialPacketReceived(const QByteArray &) override { }
    void sendPacketLowestLevel(const QByteArray &) override { }
    void finalizeConnection() override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Material material;
    if (size < 1)
        return 0;
    const auto timers = std::make_shared<FakeCallTimers>();
    Owner owner;
    const auto transport = std::make_shared<DirectConnectionSignalTransportProtocolImpl>(&owner, timers);
    DirectConnectionEncryptionEstablisher establisher(transport, timers);
    int outcomes = 0;
    QObject::connect(&establisher, &DirectConnectionEncryptionEstablisher::callbackConnectionEstablised,
                     [&outcomes](qulonglong, const QByteArray &block, ushort) {
                         ++outcomes;
                         if (block.size() != DirectConnectionEncryptionEstablisher::kKeyBlockSize)
                             abort();
                     });
    QObject::connect(&establisher, &DirectConnectionEncryptionEstablisher::callbackHandshakingError,
                     [&outcomes](qulonglong, uint) { ++outcomes; });

    DirectConnectionEncryptionEstablisher::StartHandshakingParams params;
    params.callId = 0x1122334455667788ULL;
    params.isClient = (data[0] & 1) != 0;
    params.waitForCallback = (data[0] & 2) != 0;
    params.peerCertificatePem = material.certificatePem;
    params.privateKeyPem = material.keyPem;
    params.certificatePem = material.certificatePem;
    params.ecParametersPem = material.ecParameters;
    params.untrustedCertificateDer = material.certificateDer;
    params.caCertificatePem = material.certificatePem;
    int beforeStart = (data[0] >> 2) & 3;
    bool started = false;

    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t op = data[at];
        const size_t length = std::min<size_t>((size_t(data[at + 1]) << 8) | data[at + 2], size - at - 3);
        const QByteArray packet(reinterpret_cast<const char *>(data + at + 3), int(length));
        at += 3 + length;
        if (!started && beforeStart-- <= 0) {
            establisher.startHandshaking(params);
            started = true;
        }
        if (op & 1)
            timers->advance(5000);
        establisher.packetReceived(packet);
    }
    if (!started)
        establisher.startHandshaking(params);
    timers->advance(20000);
    // Every agreement ends in one outcome; a failure after success is the one allowed second.
    if (outcomes < 1 || outcomes > 2)
        abort();
    return 0;
}
