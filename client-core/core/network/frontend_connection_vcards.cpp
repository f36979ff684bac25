#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kGetUserVCardV2 = 0x0B47;
constexpr quint16 kGetUserAvatar = 0x0B49;
constexpr quint16 kSetUserVCardV2 = 0x0B48;
constexpr quint16 kSaveContactVCard = 0x0C04;
constexpr quint16 kGetContactVCard = 0x0C05;
constexpr quint16 kGetContactAvatar = 0x0C06;
constexpr quint16 kImportContacts = 0x0A22;

// A long request body, written like a frame's payload but without the opaque, which every
// piece carries by itself.
template<typename Write> QByteArray longBody(Write write)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    write(stream);
    return body;
}

// The result and one byte array: the joined body of every vCard and avatar answer in parts.
struct ResultAndBytes
{
    quint64 result = 0;
    QByteArray bytes;
};

ResultAndBytes readResultAndBytes(const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    ResultAndBytes answer;
    AnswerFields(stream) >> answer.result >> answer.bytes;
    return answer;
}

} // namespace

void FrontendConnection::sendGetUserVCardV2(quint64 opaqueData, const QByteArray &loginHash)
{
    const auto signal = &FrontendConnectionInterface::callbackGetUserVCardResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendGetUserVCardV2(quint64, "
                                                        "const QByteArray &)"),
                                         getVcardTimeout, &FrontendConnection::doGetUserVCardResult, signal,
                                         QByteArray()))
        return;
    qCDebug(lcFrontendConnection) << objectName() << "sendGetUserVCardV2"
                                  << "opaque:" << opaqueData << "login:" << loginHash.toHex();
    CommandStream frame(kGetUserVCardV2, 0);
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendGetUserAvatar(quint64 opaqueData, const QByteArray &loginHash)
{
    const auto signal = &FrontendConnectionInterface::callbackGetUserAvatarResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendGetUserAvatar(quint64, "
                                                        "const QByteArray &)"),
                                         getVcardTimeout, &FrontendConnection::doGetUserAvatarResult, signal,
                                         QByteArray()))
        return;
    CommandStream frame(kGetUserAvatar, 0);
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendSetUserVCardV2(quint64 opaqueData, const QByteArray &vCard,
                                            const QByteArray &encodedAvatar, const QList<QByteArray> &contactsHashes)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSetUserVCardV2"
                                  << "opaque:" << opaqueData;
    const auto signal = &FrontendConnectionInterface::callbackSetUserVCardV2Result;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendSetUserVCardV2(quint64, "
                                                        "const QByteArray &, const QByteArray &, const "
                                                        "QList<QByteArray> &)"),
                                         setVcardTimeout, nullptr, signal))
        return;
    const QByteArray body = longBody([&](QDataStream &stream) {
        stream << vCard << encodedAvatar << qint32(contactsHashes.size());
        // The hashes have a size the server knows, so they go without lengths.
        for (const QByteArray &hash : contactsHashes)
            stream.writeRawData(hash.constData(), hash.size());
    });
    if (!sendPartialPacket(opaqueData, kSetUserVCardV2, body))
        emit callbackSetUserVCardV2Result(opaqueData, ClientResultCode::kBodyTooLarge);
}

void FrontendConnection::sendSaveContactVCard(quint64 opaqueData, const QByteArray &loginHash, const QByteArray &vCard,
                                              const QByteArray &encodedAvatar)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSaveContactVCard"
                                  << "opaque:" << opaqueData << "loginHash:" << loginHash.left(8).toHex() + "..."
                                  << "vCard.size:" << vCard.size() << encodedAvatar.size();
    const auto signal = &FrontendConnectionInterface::callbackSaveContactVCardResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendSaveContactVCard("
                                                        "quint64, const QByteArray &, const QByteArray &, const "
                                                        "QByteArray &)"),
                                         setVcardTimeout, nullptr, signal))
        return;
    const QByteArray body = longBody([&](QDataStream &stream) { stream << loginHash << vCard << encodedAvatar; });
    if (!sendPartialPacket(opaqueData, kSaveContactVCard, body)) {
        qCDebug(lcFrontendConnection) << objectName() << "sendSaveContactVCard"
                                      << "sendPartialPacket failed";
        emit callbackSaveContactVCardResult(opaqueData, ClientResultCode::kBodyTooLarge);
    }
}

void FrontendConnection::sendGetContactVCard(quint64 opaqueData, const QByteArray &loginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetContactVCard" << opaqueData << loginHash;
    const auto signal = &FrontendConnectionInterface::callbackGetContactVCardResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendGetContactVCard(quint64, "
                                                        "const QByteArray &)"),
                                         getVcardTimeout, &FrontendConnection::doGetContactVCardResult, signal,
                                         QByteArray()))
        return;
    CommandStream frame(kGetContactVCard, 0);
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendGetContactAvatar(quint64 opaqueData, const QByteArray &loginHash)
{
    const auto signal = &FrontendConnectionInterface::callbackGetContactAvatarResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendGetContactAvatar("
                                                        "quint64, const QByteArray &)"),
                                         getVcardTimeout, &FrontendConnection::doGetContactAvatarResult, signal,
                                         QByteArray()))
        return;
    CommandStream frame(kGetContactAvatar, 0);
    frame << opaqueData << loginHash;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendImportContacts(const ImportContactsSessionRequestNetworkData &data)
{
    const auto signal = &FrontendConnectionInterface::callbackImportContactsResult;
    quint64 opaque = data.opaque;
    if (!startDefaultLongCommandWatchDog(&opaque,
                                         QStringLiteral("virtual void FrontendConnection::sendImportContacts(const "
                                                        "ImportContactsSessionRequestNetworkData &)"),
                                         getVcardTimeout, nullptr, signal, qlonglong(0), qint8(0), qlonglong(0),
                                         qlonglong(0)))
        return;
    qCDebug(lcFrontendConnection) << objectName() << "FrontendConnection::sendImportContacts opaque:" << opaque
                                  << "sessionId:" << data.sessionId << "partsCount:" << int(data.partsCount)
                                  << "partNumber:" << int(data.partNumber) << "contactsCount:" << data.contactsCount;
    CommandStream frame(kImportContacts, 0);
    frame << opaque << data;
    writeWatchedFrame(opaque, frame, signal, qlonglong(0), qint8(0), qlonglong(0), qlonglong(0));
}

void FrontendConnection::processGetUserVCardV2Result(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    QByteArray vCard;
    AnswerFields(payload) >> vCard;
    stopLongCommandWatchDog(head.opaque);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " processGetUserVCardV2Result opaque: " << head.opaque << " result: 0x" << Qt::hex
        << head.result << Qt::dec << " vCard.size: " << vCard.size();
    emit callbackGetUserVCardResult(head.opaque, head.result, vCard);
}

void FrontendConnection::doGetUserVCardResult(quint64 opaque, const QByteArray &body)
{
    const ResultAndBytes answer = readResultAndBytes(body);
    emit callbackGetUserVCardResult(opaque, answer.result, answer.bytes);
}

void FrontendConnection::doGetUserAvatarResult(quint64 opaque, const QByteArray &body)
{
    const ResultAndBytes answer = readResultAndBytes(body);
    emit callbackGetUserAvatarResult(opaque, answer.result, answer.bytes);
}

void FrontendConnection::doGetContactVCardResult(quint64 opaque, const QByteArray &body)
{
    const ResultAndBytes answer = readResultAndBytes(body);
    qCDebug(lcFrontendConnection) << objectName() << "doGetContactVCardResult" << opaque << answer.bytes.size();
    emit callbackGetContactVCardResult(opaque, answer.result, answer.bytes);
}

void FrontendConnection::doGetContactAvatarResult(quint64 opaque, const QByteArray &body)
{
    const ResultAndBytes answer = readResultAndBytes(body);
    emit callbackGetContactAvatarResult(opaque, answer.result, answer.bytes);
}

void FrontendConnection::processSetUserVCardV2Result(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSetUserVCardV2Result",
                        &FrontendConnectionInterface::callbackSetUserVCardV2Result);
}

void FrontendConnection::processSaveContactVCardResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSaveContactVCardResult",
                        &FrontendConnectionInterface::callbackSaveContactVCardResult);
}

void FrontendConnection::processImportContactsFromAddressbookResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint64 sessionId = 0;
    qint8 partNumber = 0;
    qint64 imported = 0;
    qint64 potential = 0;
    AnswerFields(payload) >> sessionId >> partNumber >> imported >> potential;
    stopLongCommandWatchDog(head.opaque);
    qCDebug(lcFrontendConnection) << objectName()
                                  << "FrontendConnection::processImportContactsFromAddressbookResult opaque"
                                  << head.opaque << "sessionId:" << sessionId << "partNumber:" << int(partNumber)
                                  << "imported:" << imported << "potential:" << potential;
    emit callbackImportContactsResult(head.opaque, head.result, sessionId, partNumber, imported, potential);
}
