#pragma once

// Pieces of a raw client that speaks to the test peer frame by frame, shared by the peer's own tests:
// frames built the way the client streams them, the two login requests, a digest-signer, a
// socket that cuts what arrives back into frames and the ways such a socket connects and signs in.
// Runs on the test thread.

#include "core/utils/config/config.h"
#include "login_material.h"
#include "test_peer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QSslSocket>
#include <QtTest>

#include <openssl/evp.h>

#include <memory>

namespace rawpeer {

constexpr int kWaitMs = 5000;
constexpr quint64 kLoginOpaque = 0xA5A5A5A5A5A5A5A5ULL;
// The device a raw client signs in from unless a test names another.
constexpr qint64 kDefaultDeviceHash = 7;

template<typename... Values> QByteArray streamed(const Values &...values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    (stream << ... << values);
    return bytes;
}

inline QByteArray frame(quint16 code, const QByteArray &payload)
{
    return streamed(code, quint16(payload.size())) + payload;
}

inline QByteArray chunkFrame(quint16 code, quint64 opaque, qint8 part, const QByteArray &chunk)
{
    return frame(code, streamed(opaque, part, chunk));
}

inline QJsonObject op(const char *name, const QJsonObject &arguments = {})
{
    QJsonObject command = arguments;
    command.insert(QStringLiteral("op"), QLatin1String(name));
    return command;
}

inline QByteArray sha256(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

inline QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The peer's answer to a control command; a refusal is logged with the peer's reason so a failing
// comparison further on can be traced back to it.
inline QJsonObject commandOrWarn(zorbel::test::TestPeer &peer, const QJsonObject &command)
{
    const QJsonObject done = peer.command(command);
    if (done.isEmpty())
        qWarning() << "peer refused" << command << ":" << peer.errorText();
    return done;
}

inline QByteArray passwordLogin(const QByteArray &loginHash, const QByteArray &password,
                                qint64 deviceHash = kDefaultDeviceHash)
{
    return frame(0x0865,
                 streamed(qint32(1), qint8(0), qint16(18), qint8(3), QByteArray("os"), qint8(0x58), qint8(0x58),
                          loginHash, deviceHash, QByteArray("unique"), QByteArray("desk"), kLoginOpaque, password,
                          qint32(9), quint64(0), QByteArray("de"), QByteArray("de"), QByteArray()));
}

// A certificate login from that device carrying no embedded requests, so its answer is the login
// result alone.
inline QByteArray certificateLogin(quint64 certId, const QByteArray &signature, qint64 deviceHash = kDefaultDeviceHash)
{
    return frame(0x084A,
                 streamed(qint32(1), qint8(0), qint16(18), qint8(3), QByteArray("os"), qint8(0x58), qint8(0x58),
                          QByteArray(32, '\x01'), deviceHash, QByteArray("desk"), kLoginOpaque, certId, signature,
                          qint32(0), QHostAddress(QHostAddress::LocalHost), qint32(8), quint64(0), QByteArray("de"),
                          QByteArray("de"), qint32(0)));
}

// SHA-256 digest-sign: DER ECDSA for an EC key, PKCS#1 v1.5 for an RSA key.
inline QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, bytes, size_t(data.size())) != 1)
        return {};
    QByteArray signature(int(size), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size, bytes,
                       size_t(data.size()))
        != 1)
        return {};
    signature.resize(int(size));
    return signature;
}

// Reads frames as the connection does: headers and payloads cut from whatever arrives.
class FrameClient
{
public:
    FrameClient()
    {
        QObject::connect(&socket_, &QIODevice::readyRead, [this] { buffer_ += socket_.readAll(); });
    }

    QSslSocket &socket() { return socket_; }

    // Whole frames received so far, taken out of the buffer.
    QList<QByteArray> takeFrames()
    {
        QList<QByteArray> frames;
        while (buffer_.size() >= 4) {
            const int length = (quint8(buffer_.at(2)) << 8) | quint8(buffer_.at(3));
            if (buffer_.size() < 4 + length)
                break;
            frames.append(buffer_.left(4 + length));
            buffer_.remove(0, 4 + length);
        }
        return frames;
    }

    QList<QByteArray> receive(int count, int timeoutMs = kWaitMs)
    {
        QList<QByteArray> received;
        if (!QTest::qWaitFor([&] { return (received += takeFrames(), received.size() >= count); }, timeoutMs))
            qWarning() << "only" << received.size() << "of" << count << "frames arrived";
        return received;
    }

    QByteArray receiveOne() { return receive(1).value(0); }

    QByteArray leftOver() const { return buffer_; }

    // The peer's number for this connection, once it reported the handshake.
    int connection = 0;
    // The nonce frame the peer sent after the handshake.
    QByteArray nonce;

private:
    QSslSocket socket_;
    QByteArray buffer_;
};

// An encrypted client of the peer, its connection number taken from the peer's report; unless told
// otherwise it waits for the nonce the peer sends after the handshake and keeps it.
inline std::unique_ptr<FrameClient> connectClient(zorbel::test::TestPeer &peer, bool expectNonce = true)
{
    auto client = std::make_unique<FrameClient>();
    client->socket().setSslConfiguration(Config::getSslConfigurationFrontend());
    client->socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), peer.port());
    if (expectNonce) {
        const QList<QByteArray> nonce = client->receive(1);
        if (nonce.size() != 1)
            qWarning() << "no nonce:" << client->socket().errorString();
        else
            client->nonce = nonce.first();
    }
    client->connection = peer.takeEvent(QStringLiteral("encrypted")).value(QStringLiteral("conn")).toInt();
    return client;
}

// A client signed in by password as that login (registered on first use), its login answer taken.
inline std::unique_ptr<FrameClient> signInByPassword(zorbel::test::TestPeer &peer, const QByteArray &login)
{
    const QByteArray password = "pw-" + login;
    if (!peer.registerPasswordAccount(sha256(login), password))
        qWarning() << "peer refused the account:" << peer.errorText();
    auto client = connectClient(peer);
    client->socket().write(passwordLogin(sha256(login), password));
    if (client->receive(1).size() != 1)
        qWarning() << "no login answer for" << login;
    return client;
}

// A client signed in by a certificate registered for that login, from that device, its login answer
// taken; the certificate is handed out when the caller checks what the peer kept of it.
inline std::unique_ptr<FrameClient> signInByCertificate(zorbel::test::TestPeer &peer, const QByteArray &login,
                                                        quint64 certId, qint64 deviceHash = kDefaultDeviceHash,
                                                        QByteArray *certificatePem = nullptr)
{
    const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, certId, {});
    if (certificatePem)
        *certificatePem = material.certificatePem;
    commandOrWarn(peer,
                  op("account",
                     {{QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                      {QStringLiteral("login"), QString::fromLatin1(login)}}));
    auto client = connectClient(peer);
    QDataStream nonceStream(client->nonce.mid(4));
    QByteArray nonce;
    nonceStream >> nonce;
    client->socket().write(certificateLogin(certId, sign(material.key.get(), nonce), deviceHash));
    if (client->receive(1).size() != 1)
        qWarning() << "no login answer for" << login;
    return client;
}

} // namespace rawpeer
