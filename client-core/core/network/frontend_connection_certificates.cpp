#include "core/network/frontend_connection.h"

#include "core/network/frame_stream_reading.h"

namespace {

constexpr quint16 kGetEncryptionCertsV4 = 0x0B50;
constexpr quint16 kGetGroupEncryptionCertsV4 = 0x0B51;
constexpr quint16 kGetContentCertificate = 0x0B5A;

// A certificate takes at least its 4-byte length.
constexpr qint64 kMinCertificateBytes = 4;

QList<QByteArray> readCertificates(QDataStream &stream)
{
    QList<QByteArray> certificates;
    FrameStream::readList(stream, certificates, kMinCertificateBytes,
                          [](QDataStream &s, QByteArray &item) { FrameStream::readBytes(s, item); });
    return certificates;
}

} // namespace

void FrontendConnection::sendGetEncryptionCertsV4(quint64 opaqueData, const QByteArray &receiverLogin,
                                                  quint64 hashOfKnownCertificates)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetEncryptionCertsV4" << receiverLogin.toHex();
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendGetEncryptionCertsV4(quint64, const QByteArray "
                           "&, quint64)"),
            commandTimeout, nullptr, &FrontendConnectionInterface::callbackEncryptionCertsV4Result, QList<QByteArray>(),
            0))
        return;
    CommandStream frame(kGetEncryptionCertsV4, 0);
    frame << opaqueData << receiverLogin << hashOfKnownCertificates;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackEncryptionCertsV4Result,
                      QList<QByteArray>(), 0);
}

void FrontendConnection::sendGetGroupEncryptionCertsV4(quint64 opaqueData, qint64 serverGroupId,
                                                       quint64 hashOfKnownCertificates)
{
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendGetGroupEncryptionCertsV4(quint64, qint64, "
                           "quint64)"),
            commandTimeout, &FrontendConnection::doGetGroupEncryptionCertsV4Result,
            &FrontendConnectionInterface::callbackGetGroupEncryptionCertsV4Result, qlonglong(0), QList<QByteArray>(),
            0))
        return;
    CommandStream frame(kGetGroupEncryptionCertsV4, 0);
    frame << opaqueData << serverGroupId << hashOfKnownCertificates;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackGetGroupEncryptionCertsV4Result,
                      qlonglong(0), QList<QByteArray>(), 0);
}

void FrontendConnection::sendGetContentCert(quint64 opaqueData)
{
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendGetContentCert(quint64)"), commandTimeout,
            nullptr, &FrontendConnectionInterface::callbackGetContentCertResult, QByteArray()))
        return;
    CommandStream frame(kGetContentCertificate, 8);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, &FrontendConnectionInterface::callbackGetContentCertResult, QByteArray());
}

void FrontendConnection::processGetEncryptionCertsV4Result(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    quint64 result = 0;
    quint8 findResult = 0;
    payload >> opaque >> result >> findResult;
    const QList<QByteArray> certificates = readCertificates(payload);
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processGetEncryptionCertsV4Result" << result
                                  << "certs count:" << certificates.size() << findResult;
    // The server's result travels on: a refusal must not reach the listener as a success.
    emit callbackEncryptionCertsV4Result(opaque, result, certificates, int(findResult));
}

void FrontendConnection::doGetGroupEncryptionCertsV4Result(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    qint64 groupId = 0;
    quint8 findResult = 0;
    stream >> groupId >> findResult;
    const QList<QByteArray> certificates = readCertificates(stream);
    emit callbackGetGroupEncryptionCertsV4Result(opaque, 0, groupId, certificates, int(findResult));
}

void FrontendConnection::processGetContentCertResult(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    quint64 result = 0;
    QByteArray certificate;
    payload >> opaque >> result;
    FrameStream::readBytes(payload, certificate);
    stopLongCommandWatchDog(opaque);
    emit callbackGetContentCertResult(opaque, result, certificate);
}

void FrontendConnection::processGetOwnEncryptionCertsV4Result(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    quint64 result = 0;
    payload >> opaque >> result;
    bool hashMatches = false;
    QList<QByteArray> certificates;
    if (result == 0) {
        qint8 matches = 0;
        payload >> matches;
        hashMatches = matches != 0;
        if (!hashMatches)
            certificates = readCertificates(payload);
    }
    qCDebug(lcFrontendConnection) << objectName() << "processGetOwnEncryptionCertsV4Result"
                                  << "isHashMatch" << hashMatches << "Own Encryption Certs:" << certificates.size();
    emit callbackOwnEncryptionCertsV4Result(opaque, result, certificates, hashMatches);
}
