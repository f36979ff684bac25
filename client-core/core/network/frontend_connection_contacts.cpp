#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kAddToContactList = 0x0C01;
constexpr quint16 kRemoveFromContactList = 0x0C02;
constexpr quint16 kGetContactList = 0x0C03;
constexpr quint16 kGetBlockedContactsList = 0x0B12;
constexpr quint16 kAddContactToBlockList = 0x0B13;
constexpr quint16 kRemoveContactFromBlockList = 0x0B14;
constexpr quint16 kActivityStatus = 0x0828;
constexpr quint16 kGroupActivityStatus = 0x0B08;

// Enough of a hash to tell contacts apart in a log.
QByteArray hashPrefix(const QByteArray &hash)
{
    return hash.left(8).toHex() + "...";
}

} // namespace

void FrontendConnection::sendAddToContactList(quint64 opaqueData, const QByteArray &contactLoginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAddToContactList"
                                  << "opaque: " << opaqueData << "loginHash:" << hashPrefix(contactLoginHash);
    const auto signal = &FrontendConnectionInterface::callbackAddToContactListResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendAddToContactList(quint64, QByteArray)"),
            commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kAddToContactList, 0);
    frame << opaqueData << contactLoginHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendRemoveFromContactList(quint64 opaqueData, const QByteArray &contactLoginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendRemoveFromContactList" << opaqueData
                                  << hashPrefix(contactLoginHash);
    const auto signal = &FrontendConnectionInterface::callbackRemoveFromContactListResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendRemoveFromContactList(quint64, QByteArray)"),
            commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kRemoveFromContactList, 0);
    frame << opaqueData << contactLoginHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendGetContactList(quint64 opaqueData, quint64 lastUpdateTimestamp)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetContactList" << opaqueData << lastUpdateTimestamp;
    const auto signal = &FrontendConnectionInterface::callbackGetContactListResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendGetContactList(quint64, quint64)"),
            commandTimeout, &FrontendConnection::doGetContactListResult, signal, QList<ContactListRecord>()))
        return;
    CommandStream frame(kGetContactList, 0);
    frame << opaqueData << lastUpdateTimestamp;
    writeWatchedFrame(opaqueData, frame, signal, QList<ContactListRecord>());
}

void FrontendConnection::sendGetBlockedContactsList(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetBlockedContactsList";
    const auto signal = &FrontendConnectionInterface::callbackBlockedContactsListReceived;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendGetBlockedContactsList(quint64)"),
            commandTimeout, nullptr, signal, QList<QByteArray>()))
        return;
    CommandStream frame(kGetBlockedContactsList, 0);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, signal, QList<QByteArray>());
}

void FrontendConnection::sendAddContactToBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAddContactToBlockList" << contactCredentialHash.toHex();
    const auto signal = &FrontendConnectionInterface::callbackAddContactToBlockListResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendAddContactToBlockList("
                                                        "quint64, const QByteArray &)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kAddContactToBlockList, 0);
    frame << opaqueData << contactCredentialHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendRemoveContactFromBlockList" << contactCredentialHash.toHex();
    const auto signal = &FrontendConnectionInterface::callbackRemoveContactFromBlockListResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::"
                                                        "sendRemoveContactFromBlockList(quint64, const QByteArray &)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kRemoveContactFromBlockList, 0);
    frame << opaqueData << contactCredentialHash;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendActivityStatus(const QByteArray &receiverHash, ushort status)
{
    // A passing notice: worth nothing once it cannot go out at once.
    if (getClientState() != StateOnline)
        return;
    CommandStream frame(kActivityStatus, 0);
    frame << quint16(status) << receiverHash;
    writeFrame(frame);
}

void FrontendConnection::sendGroupActivityStatus(const QList<QByteArray> &receiversHash, qint64 serverGroupId,
                                                 ushort status)
{
    if (getClientState() != StateOnline)
        return;
    CommandStream frame(kGroupActivityStatus, 0);
    frame << quint16(status) << serverGroupId << qint32(receiversHash.size());
    for (const QByteArray &hash : receiversHash)
        frame << hash;
    writeFrame(frame);
}

void FrontendConnection::processAddToContactListResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processAddToContactListResult",
                        &FrontendConnectionInterface::callbackAddToContactListResult);
}

void FrontendConnection::processRemoveFromContactListResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processRemoveFromContactListResult",
                        &FrontendConnectionInterface::callbackRemoveFromContactListResult);
}

void FrontendConnection::doGetContactListResult(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    quint64 result = 0;
    QList<ContactListRecord> contacts;
    AnswerFields(stream) >> result >> contacts;
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " doGetContactListResult opaque: " << opaque << " result: " << Qt::hex << result << Qt::dec
        << " contacts: " << contacts.size() << " msgPart.size: " << body.size();
    emit callbackGetContactListResult(opaque, result, contacts);
}

void FrontendConnection::processGetBlackListResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    QList<QByteArray> blocked;
    AnswerFields(payload) >> blocked;
    stopLongCommandWatchDog(head.opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processGetBlackListResult" << head.opaque << head.result;
    emit callbackBlockedContactsListReceived(head.opaque, head.result, blocked);
}

void FrontendConnection::processInsertToBlackListResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processInsertToBlackListResult",
                        &FrontendConnectionInterface::callbackAddContactToBlockListResult);
}

void FrontendConnection::processRemoveFromBlackListResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processRemoveFromBlackListResult",
                        &FrontendConnectionInterface::callbackRemoveContactFromBlockListResult);
}

void FrontendConnection::processContactActivityStatusChanged(quint16, QDataStream &payload)
{
    QByteArray senderHash;
    quint16 status = 0;
    AnswerFields(payload) >> senderHash >> status;
    qCDebug(lcFrontendConnection) << objectName() << "processContactActivityStatusChanged" << senderHash.toHex()
                                  << status;
    emit callbackContactActivityStatusChanged(senderHash, status);
}

void FrontendConnection::processGroupChatActivityStatusChanged(quint16, QDataStream &payload)
{
    QByteArray loginHash;
    qint64 serverGroupId = 0;
    quint16 status = 0;
    AnswerFields(payload) >> loginHash >> serverGroupId >> status;
    emit callbackGroupChatActivityStatusChanged(loginHash, serverGroupId, status);
}
