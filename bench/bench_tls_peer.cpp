/*
 * Answers framed requests over TLS 1.3 on the loopback address, from a thread of its own. start()
 * issues a server certificate from the given root in memory, moves the server to the new thread
 * and listens there. Each accepted socket keeps its own buffer of bytes not yet parsed, and every
 * read answers the complete requests in it. A frame is a two-byte code, a two-byte body length and
 * the body, with both numbers big-endian. stop() deletes the server on its thread before ending
 * that thread.
 */
#include "bench_tls_peer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zorbel::bench {

namespace {

constexpr int kHeaderSize = 4;
constexpr int kOpaqueSize = 8;
// Wide enough for clock skew between the peer and the client on one machine.
constexpr long kValiditySeconds = 24L * 3600L;

// These deleters let every early return in issueServerCertificate() release the OpenSSL objects
// made so far.
struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;

// Copies the whole file into a memory BIO for the PEM readers. Null when the file does not open or
// the copy comes out short.
BioPtr readBio(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio && BIO_write(bio.get(), bytes.constData(), bytes.size()) != bytes.size())
        return nullptr;
    return bio;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer; the QByteArray takes a copy, so the result
    // outlives the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool addExtension(X509 *certificate, X509V3_CTX *context, int nid, const char *value)
{
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores a duplicate, so the extension is freed whether or not it was added; -1
    // appends it after the others.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A P-256 key and a certificate naming 127.0.0.1 as common name and as IP alternative name,
// signed by the root: the shape the client's verification accepts for an address.
bool issueServerCertificate(const QString &rootCertificateFile, const QString &rootKeyFile,
                            QSslCertificate *certificateOut, QSslKey *keyOut, QString *error)
{
    BioPtr rootCertificateBio = readBio(rootCertificateFile);
    BioPtr rootKeyBio = readBio(rootKeyFile);
    if (!rootCertificateBio || !rootKeyBio) {
        *error = QStringLiteral("cannot read the root CA files %1 and %2").arg(rootCertificateFile, rootKeyFile);
        return false;
    }
    CertificatePtr root(PEM_read_bio_X509(rootCertificateBio.get(), nullptr, nullptr, nullptr));
    KeyPtr rootKey(PEM_read_bio_PrivateKey(rootKeyBio.get(), nullptr, nullptr, nullptr));
    // A new key for each call, held in memory only.
    KeyPtr key(EVP_EC_gen("P-256"));
    CertificatePtr certificate(X509_new());
    if (!root || !rootKey || !key || !certificate) {
        *error = QStringLiteral("cannot load the root CA or make the server key");
        return false;
    }

    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // The first byte is the most significant. With its top bit set, DER would need a 17th byte to
    // keep the number positive; clearing it, as from 0xC3 to 0x43, keeps the serial within 16.
    serial[0] &= 0x7F;
    BIGNUM *serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate.get()));
    BN_free(serialNumber);

    // Versions count from zero, so 2 means X.509 v3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    // Valid from 24 hours before now to 24 hours after.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kValiditySeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                               -1, 0);
    // The issuer name has to equal the root's subject, by which a client finds the root when it
    // builds the chain.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(root.get()));
    X509_set_pubkey(certificate.get(), key.get());

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context tells the extension code where to look: the "hash" identifier is computed from
    // the new certificate's public key, which must therefore be set by now, and "keyid" is taken
    // from the root.
    X509V3_set_ctx(&context, root.get(), certificate.get(), nullptr, nullptr, 0);
    const bool extended = addExtension(certificate.get(), &context, NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(certificate.get(), &context, NID_subject_alt_name, "IP:127.0.0.1")
        && addExtension(certificate.get(), &context, NID_ext_key_usage, "serverAuth")
        && addExtension(certificate.get(), &context, NID_subject_key_identifier, "hash")
        && addExtension(certificate.get(), &context, NID_authority_key_identifier, "keyid");
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's size, or 0 on failure.
    if (!extended || X509_sign(certificate.get(), rootKey.get(), EVP_sha256()) <= 0) {
        *error = QStringLiteral("cannot sign the server certificate");
        return false;
    }

    // PEM text carries the certificate and key from OpenSSL's objects to Qt's. The key is written
    // without a cipher, so QSslKey needs no passphrase.
    BioPtr certificatePem(BIO_new(BIO_s_mem()));
    BioPtr keyPem(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(certificatePem.get(), certificate.get())
        || !PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        *error = QStringLiteral("cannot write the server certificate");
        return false;
    }
    *certificateOut = QSslCertificate(bioBytes(certificatePem.get()), QSsl::Pem);
    *keyOut = QSslKey(bioBytes(keyPem.get()), QSsl::Ec, QSsl::Pem);
    // The Qt constructors report no error; a null object is the sign that the PEM was not
    // accepted.
    if (certificateOut->isNull() || keyOut->isNull()) {
        *error = QStringLiteral("Qt does not take the issued certificate or key");
        return false;
    }
    return true;
}

// One accepted client. Answers are collected over one read and written in one piece, as a real
// server's output buffer would send them.
class PeerServer : public QTcpServer
{
public:
    // The counter belongs to the caller and must outlive the server.
    PeerServer(quint16 requestCode, quint16 answerCode, const QByteArray &answerTail, std::atomic<quint64> *answered,
               QSslConfiguration configuration)
        : requestCode_(requestCode)
        , answerCode_(answerCode)
        , answerTail_(answerTail)
        , answered_(answered)
        , configuration_(std::move(configuration))
    { }

protected:
    // Runs on the server's thread for each new connection. The socket is a child of the server, so
    // it goes with it at the latest, or earlier once the client disconnects.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(configuration_);
        // One buffer per connection, kept alive by the handler's capture, so that partial frames
        // of different clients never mix.
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, pending] { answer(socket, pending.get()); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    // Consumes every complete frame, answering the matching ones, and leaves an incomplete tail
    // for the next read. With an answer tail of 100 bytes the body is 8 + 8 + 100 = 116, so the
    // length bytes are 0x00 0x74 and the whole answer takes 120.
    void answer(QSslSocket *socket, QByteArray *pending)
    {
        pending->append(socket->readAll());
        QByteArray out;
        int at = 0;
        while (pending->size() - at >= kHeaderSize) {
            const auto *bytes = reinterpret_cast<const uchar *>(pending->constData() + at);
            const quint16 code = quint16((bytes[0] << 8) | bytes[1]);
            const int length = (bytes[2] << 8) | bytes[3];
            if (pending->size() - at - kHeaderSize < length)
                break;
            // A frame with another code, or too short to hold an opaque, gets no answer but is
            // still stepped over, so the stream stays aligned.
            if (code == requestCode_ && length >= kOpaqueSize) {
                const int answerLength = kOpaqueSize * 2 + answerTail_.size();
                out.append(char(answerCode_ >> 8)).append(char(answerCode_ & 0xFF));
                out.append(char(answerLength >> 8)).append(char(answerLength & 0xFF));
                // The request's opaque comes back first, then eight zero bytes, then the fixed
                // tail.
                out.append(pending->constData() + at + kHeaderSize, kOpaqueSize);
                out.append(kOpaqueSize, '\0');
                out.append(answerTail_);
                // Relaxed order is enough, as the count publishes no other data between threads.
                answered_->fetch_add(1, std::memory_order_relaxed);
            }
            at += kHeaderSize + length;
        }
        pending->remove(0, at);
        if (!out.isEmpty())
            socket->write(out);
    }

    quint16 requestCode_;
    quint16 answerCode_;
    QByteArray answerTail_;
    std::atomic<quint64> *answered_;
    QSslConfiguration configuration_;
};

} // namespace

BenchTlsPeer::BenchTlsPeer(quint16 requestCode, quint16 answerCode, QByteArray answerTail)
    : requestCode_(requestCode), answerCode_(answerCode), answerTail_(std::move(answerTail))
{ }

BenchTlsPeer::~BenchTlsPeer()
{
    stop();
}

// On failure returns false with errorText_ set. The certificate is made before the thread, so a
// failure there leaves nothing to stop.
bool BenchTlsPeer::start(const QString &rootCertificateFile, const QString &rootKeyFile)
{
    QSslCertificate certificate;
    QSslKey key;
    if (!issueServerCertificate(rootCertificateFile, rootKeyFile, &certificate, &key, &errorText_))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_3);
    // The peer asks clients for no certificate; only the server's side is authenticated.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("bench-tls-peer"));
    thread_->start();
    // Made without a parent, since an object that has one cannot be moved to another thread.
    server_ = new PeerServer(requestCode_, answerCode_, answerTail_, &answered_, configuration);
    server_->moveToThread(thread_.get());
    bool listening = false;
    // Listening has to happen on the thread the server lives on. The blocking call makes the
    // result ready before it is read below, and port 0 lets the system choose a free port.
    QMetaObject::invokeMethod(
        server_, [this, &listening] { listening = server_->listen(QHostAddress::LocalHost, 0); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        // The error text is taken before stop(), which deletes the server.
        errorText_ = QStringLiteral("cannot listen on 127.0.0.1: ") + server_->errorString();
        stop();
        return false;
    }
    port_ = server_->serverPort();
    return true;
}

void BenchTlsPeer::stop()
{
    // Without a thread there is nothing to undo, so the destructor may follow an explicit stop()
    // or a start that never got this far.
    if (!thread_)
        return;
    // This has to come before quit(): the blocking call needs the thread's event loop still
    // running, or it would wait forever.
    if (server_) {
        // The server and its sockets go on their own thread.
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        server_ = nullptr;
    }
    thread_->quit();
    // The QThread object may be destroyed only after its thread has ended.
    thread_->wait();
    thread_.reset();
}

} // namespace zorbel::bench
