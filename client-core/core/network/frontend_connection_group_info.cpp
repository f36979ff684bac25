/*
 * Creates groups, reads a group's description and avatar, and replaces the avatar. Each request
 * goes through a shared helper that gets the command code, a watchdog name, a time-out, the
 * callback, a lambda writing the fields and the values to report on failure. Answers are read by
 * position and emitted through the same callbacks. The avatar request differs: its answer is
 * decoded by a member function passed along with the request.
 */
#include "core/network/answer_fields.h"
#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kNewGroupChatV4 = 0x0B1A;
constexpr quint16 kCreateOrJoinNewGroupChat = 0x0B32;
constexpr quint16 kGetGroupChatV4 = 0x0B1B;
constexpr quint16 kGetGroupAvatarV2 = 0x0B0D;
constexpr quint16 kUpdateGroupAvatarV2 = 0x0B0B;

// Builds the full signature used as the watchdog name: "sendGetGroupChatV4(quint64, qint64)"
// becomes "virtual void FrontendConnection::sendGetGroupChatV4(quint64, qint64)". The input is
// taken as Latin-1.
QString groupInfoWatchDogName(const char *signature)
{
    return QStringLiteral("virtual void FrontendConnection::") + QLatin1String(signature);
}

// The result and the group id that open the creation answers.
void processCreationAnswer(QDataStream &payload, quint64 *opaque, qint64 *result, qint64 *groupId)
{
    AnswerFields(payload) >> *opaque >> *result >> *groupId;
}

} // namespace

void FrontendConnection::sendNewGroupChatV4(
    quint64 opaqueData, const QByteArray &groupChatName, const QByteArray &groupChatBigAvatar,
    const QByteArray &groupChatSmallAvatar,
    const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription, qint64 chatPropertiesBits,
    const QByteArray &creatorDescription)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewGroupChatV4" << opaqueData << groupChatName
                                  << "members:" << groupChatMembersHashAndDescription.size();
    sendWatchedLongRequest(
        opaqueData, kNewGroupChatV4,
        groupInfoWatchDogName("sendNewGroupChatV4(quint64, const QByteArray &, const QByteArray &, const QByteArray &, "
                              "const QList<QPair<QByteArray, QByteArray> > &, qint64, const QByteArray &)"),
        commandTimeout, &FrontendConnectionInterface::callbackNewGroupChatV4Result,
        [&](QDataStream &body) {
            // The body has no field names, so this order is the format: name, big avatar, small
            // avatar, members, properties, creator's description. Swapping the two avatars would
            // still parse and would exchange the images.
            body << groupChatName << groupChatBigAvatar << groupChatSmallAvatar;
            writeMembersWithDescriptions(body, groupChatMembersHashAndDescription);
            body << chatPropertiesBits << creatorDescription;
        },
        qlonglong(0));
}

void FrontendConnection::sendCreateOrJoinNewGroupChat(quint64 opaqueData, const CreateOrJoinNewGroupChatData &data)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCreateOrJoinNewGroupChat" << opaqueData << data.parentUrl
                                  << "temporary:" << data.temporary;
    // The whole record is written by its own stream operator, so the field order is set there. The
    // trailing 0 is the group id reported when the request fails.
    sendWatchedLongRequest(
        opaqueData, kCreateOrJoinNewGroupChat,
        groupInfoWatchDogName("sendCreateOrJoinNewGroupChat(quint64, const CreateOrJoinNewGroupChatData &)"),
        commandTimeout, &FrontendConnectionInterface::callbackCreateOrJoinNewGroupChatResult,
        [&](QDataStream &body) { body << data; }, qlonglong(0));
}

void FrontendConnection::sendGetGroupChatV4(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetGroupChatV4" << opaqueData << groupId;
    // A local failure reports group id 0 and empty parameters, not the id that was asked for, so
    // listeners have to match it by the opaque value.
    sendWatchedRequest(
        opaqueData, kGetGroupChatV4, groupInfoWatchDogName("sendGetGroupChatV4(quint64, qint64)"), commandTimeout,
        nullptr, &FrontendConnectionInterface::callbackGetGroupChatV4Result,
        [&](QDataStream &frame) { frame << groupId; }, qlonglong(0), GetGroupChatResultParamsV4());
}

void FrontendConnection::sendGetGroupAvatarV2(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetGroupAvatarV2" << opaqueData << groupId;
    // The only request here that passes a member function as the handler argument, where the
    // others using this helper pass null. It also has its own time-out. Group id 0 and an empty
    // avatar stand in on failure.
    sendWatchedRequest(
        opaqueData, kGetGroupAvatarV2, groupInfoWatchDogName("sendGetGroupAvatarV2(quint64, qint64)"),
        getChatInfoTimeout, &FrontendConnection::doGetGroupAvatarV2Result,
        &FrontendConnectionInterface::callbackGetGroupAvatarV2Result, [&](QDataStream &frame) { frame << groupId; },
        qlonglong(0), QByteArray());
}

void FrontendConnection::sendUpdateGroupAvatarV2(quint64 opaqueData, qint64 groupId,
                                                 const QByteArray &groupChatBigAvatar,
                                                 const QByteArray &groupChatSmallAvatar)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendUpdateGroupAvatarV2" << opaqueData << groupId
                                  << "sizes:" << groupChatBigAvatar.size() << groupChatSmallAvatar.size();
    sendWatchedLongRequest(
        opaqueData, kUpdateGroupAvatarV2,
        groupInfoWatchDogName("sendUpdateGroupAvatarV2(quint64, qint64, const QByteArray &, const QByteArray &)"),
        commandTimeout, &FrontendConnectionInterface::callbackUpdateGroupChatAvatarV2Result,
        [&](QDataStream &body) { body << groupId << groupChatBigAvatar << groupChatSmallAvatar; });
}

void FrontendConnection::processNewGroupChatV4Result(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    qint64 result = 0;
    qint64 groupId = 0;
    // Fills the locals in wire order, opaque value first, because the watchdog can only be stopped
    // once that value is known.
    processCreationAnswer(payload, &opaque, &result, &groupId);
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processNewGroupChatV4Result" << opaque << result << groupId;
    emit callbackNewGroupChatV4Result(opaque, result, groupId);
}

void FrontendConnection::processCreateOrJoinNewGroupChatV2Result(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    qint64 result = 0;
    qint64 groupId = 0;
    processCreationAnswer(payload, &opaque, &result, &groupId);
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processCreateOrJoinNewGroupChatV2Result" << opaque << result
                                  << groupId;
    emit callbackCreateOrJoinNewGroupChatResult(opaque, result, groupId);
}

void FrontendConnection::processGetGroupChatV4Result(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint64 groupId = 0;
    GetGroupChatResultParamsV4 params;
    qint32 memberCount = 0;
    AnswerFields(payload) >> groupId >> params.chatName >> params.avatar;
    // The member blocks are read from the stream itself, so they are tried only while the earlier
    // fields were read without error. Otherwise the member list stays empty and the count stays 0.
    if (payload.status() == QDataStream::Ok)
        readMemberBlocks(payload, params.members, &memberCount);
    // The server's date means nothing to the client.
    QDateTime dropped;
    // The date is still read, because the properties follow it and the stream has to move past it
    // first.
    AnswerFields(payload) >> dropped >> params.properties;
    qCDebug(lcFrontendConnection) << objectName() << "processGetGroupChatV4Result" << head.opaque << groupId
                                  << head.result << "chatName:" << params.chatName << "image:" << params.avatar.size()
                                  << "contactsCount:" << memberCount << "properties" << Qt::hex << params.properties;
    // Here the signal precedes the watchdog stop, so directly connected slots run while the
    // request is still registered.
    emit callbackGetGroupChatV4Result(head.opaque, head.result, groupId, params);
    stopLongCommandWatchDog(head.opaque);
}

// The opaque value arrives as an argument, so the body starts at the result. The group id in the
// signal comes from the answer, not from the request.
void FrontendConnection::doGetGroupAvatarV2Result(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    // Pins the encoding, since a new QDataStream otherwise uses the format of the Qt version it
    // was built with. Both settings have to precede the first read.
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    qint64 result = 0;
    qint64 groupId = 0;
    QByteArray avatar;
    AnswerFields(stream) >> result >> groupId >> avatar;
    qCDebug(lcFrontendConnection) << objectName() << "doGetGroupAvatarV2Result" << opaque << groupId << Qt::hex
                                  << result << Qt::dec << "avatar size:" << avatar.size();
    emit callbackGetGroupAvatarV2Result(opaque, result, groupId, avatar);
}

void FrontendConnection::processUpdateGroupChatAvatarV2Result(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processUpdateGroupChatAvatarV2Result",
                        &FrontendConnectionInterface::callbackUpdateGroupChatAvatarV2Result);
}
