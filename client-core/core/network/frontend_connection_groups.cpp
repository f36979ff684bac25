/*
 * Sends the commands that change a group, its members and the user's own state in it, and lists
 * the user's groups. The requests all go through sendWatchedRequest, which gets the command code,
 * watchdog name, time-out, callback and a lambda for the fields. Answers that carry only a result
 * share processResultAnswer. The member update, the invite acceptance and the group list have
 * extra fields and are read by hand, each stopping its watchdog before it emits.
 */
#include "core/network/answer_fields.h"
#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kUpdateGroupName = 0x0B10;
constexpr quint16 kAddNewGroupChatUserV2 = 0x0B1C;
constexpr quint16 kDeleteGroupChatUser = 0x0B03;
constexpr quint16 kUpdateGroupChatMembers = 0x0B05;
constexpr quint16 kSetGroupChatAdmin = 0x0B18;
constexpr quint16 kSetGroupChatMute = 0x0B17;
constexpr quint16 kAcceptGroupChatInvite = 0x0B15;
constexpr quint16 kUnsubscribeGroupChat = 0x0B07;
constexpr quint16 kCloseGroupChat = 0x0B04;
constexpr quint16 kGetUserGroupChats = 0x0B16;
constexpr quint16 kScreenshotTaken = 0x0C0C;

// A group id takes 8 bytes in the list of the user's groups.
constexpr qint64 kGroupIdBytes = 8;

// Prefixes the class name, so "sendCloseGroupChat(quint64, qint64)" is watched as "virtual void
// FrontendConnection::sendCloseGroupChat(quint64, qint64)". The text only names the watchdog and
// does not affect the frame.
QString groupsWatchDogName(const char *signature)
{
    return QStringLiteral("virtual void FrontendConnection::") + QLatin1String(signature);
}

} // namespace

void FrontendConnection::sendUpdateGroupName(quint64 opaqueData, qint64 groupId, const QByteArray &groupName)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendUpdateGroupName" << opaqueData << groupId << groupName;
    // The group id goes first, then the name as raw bytes. This method does not shorten or check
    // the name, so an empty one is passed on as it is.
    sendWatchedRequest(opaqueData, kUpdateGroupName,
                       groupsWatchDogName("sendUpdateGroupName(quint64, qint64, const QByteArray &)"), commandTimeout,
                       nullptr, &FrontendConnectionInterface::callbackUpdateGroupChatNameResult,
                       [&](QDataStream &frame) { frame << groupId << groupName; });
}

void FrontendConnection::sendAddNewGroupChatUserV2(quint64 opaqueData, qint64 groupId, const QByteArray &newUser,
                                                   const QByteArray &newUserDescription)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAddNewGroupChatUserV2" << opaqueData << groupId;
    // User and description are both byte arrays, so swapping them would compile and still give a
    // well-formed frame with the wrong meaning.
    sendWatchedRequest(
        opaqueData, kAddNewGroupChatUserV2,
        groupsWatchDogName("sendAddNewGroupChatUserV2(quint64, qint64, const QByteArray &, const QByteArray &)"),
        commandTimeout, nullptr, &FrontendConnectionInterface::callbackAddNewGroupChatUserResult,
        [&](QDataStream &frame) { frame << groupId << newUser << newUserDescription; });
}

void FrontendConnection::sendDeleteGroupChatUser(quint64 opaqueData, qint64 groupId, const QByteArray &deletedUser)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendDeleteGroupChatUser" << opaqueData << groupId;
    // Removes a single user, named after the group id. The outcome arrives through the callback
    // that speaks of excluding a user.
    sendWatchedRequest(opaqueData, kDeleteGroupChatUser,
                       groupsWatchDogName("sendDeleteGroupChatUser(quint64, qint64, const QByteArray &)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackExcludeGroupChatUserResult,
                       [&](QDataStream &frame) { frame << groupId << deletedUser; });
}

// Adds and removes members in one request, so one opaque value and one result cover both lists.
// Neither list is checked for being empty or for a member that stands in both.
void FrontendConnection::sendUpdateGroupChatMembers(
    quint64 opaqueData, qint64 groupId, const QList<QPair<QByteArray, QByteArray>> &membersToAddWithDescription,
    const QList<QByteArray> &membersToRemove)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendUpdateGroupChatMembers" << opaqueData << groupId
                                  << "add:" << membersToAddWithDescription.size()
                                  << "remove:" << membersToRemove.size();
    // Its own fixed time-out: adding many members may take the server long.
    sendWatchedRequest(opaqueData, kUpdateGroupChatMembers,
                       groupsWatchDogName("sendUpdateGroupChatMembers(quint64, qint64, const QList<QPair<QByteArray, "
                                          "QByteArray> > &, const QList<QByteArray> &)"),
                       updateGroupChatMembersTimeout, nullptr,
                       &FrontendConnectionInterface::callbackUpdateGroupChatMembersResult, [&](QDataStream &frame) {
                           frame << groupId;
                           // Additions come before removals, and the reader can tell the lists
                           // apart only by this order.
                           writeMembersWithDescriptions(frame, membersToAddWithDescription);
                           // The count tells the reader how many hashes follow: two removals write
                           // 2 and then both hashes, an empty list writes just 0. The cast fixes
                           // the count at 4 bytes even where size() returns a 64-bit type.
                           frame << qint32(membersToRemove.size());
                           for (const QByteArray &member : membersToRemove)
                               frame << member;
                       });
}

void FrontendConnection::sendSetGroupChatAdmin(quint64 opaqueData, qint64 groupId, const QByteArray &user, bool set)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSetGroupChatAdmin" << opaqueData << groupId << set;
    // One command both grants and withdraws the role: the flag is the last field, which
    // QDataStream writes as a single byte.
    sendWatchedRequest(opaqueData, kSetGroupChatAdmin,
                       groupsWatchDogName("sendSetGroupChatAdmin(quint64, qint64, const QByteArray &, bool)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackSetGroupChatAdminResult,
                       [&](QDataStream &frame) { frame << groupId << user << set; });
}

void FrontendConnection::sendSetGroupChatMute(quint64 opaqueData, qint64 groupId, bool mute)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSetGroupChatMute" << opaqueData << groupId << mute;
    // Mute and unmute share this command, told apart by the one-byte flag after the group id.
    sendWatchedRequest(opaqueData, kSetGroupChatMute, groupsWatchDogName("sendSetGroupChatMute(quint64, qint64, bool)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackSetGroupChatMuteResult,
                       [&](QDataStream &frame) { frame << groupId << mute; });
}

void FrontendConnection::sendAcceptGroupChatInvite(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAcceptGroupChatInvite" << opaqueData << groupId;
    // The trailing 0 fills the server group id of the callback when the request fails, since only
    // a real answer supplies that id.
    sendWatchedRequest(
        opaqueData, kAcceptGroupChatInvite, groupsWatchDogName("sendAcceptGroupChatInvite(quint64, qint64)"),
        commandTimeout, nullptr, &FrontendConnectionInterface::callbackAcceptGroupChatInviteResult,
        [&](QDataStream &frame) { frame << groupId; }, qlonglong(0));
}

void FrontendConnection::sendUnsubscribeGroupChat(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendUnsubscribeGroupChat" << opaqueData << groupId;
    // Takes just the group id and names no user, unlike the removal of another member.
    sendWatchedRequest(opaqueData, kUnsubscribeGroupChat,
                       groupsWatchDogName("sendUnsubscribeGroupChat(quint64, qint64)"), commandTimeout, nullptr,
                       &FrontendConnectionInterface::callbackUnsubscribeGroupChatResult,
                       [&](QDataStream &frame) { frame << groupId; });
}

void FrontendConnection::sendCloseGroupChat(quint64 opaqueData, qint64 serverGroupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCloseGroupChat" << opaqueData << serverGroupId;
    // The body has the same shape as that of the unsubscribe request, a lone group id, so only the
    // command code separates leaving a group from closing it.
    sendWatchedRequest(opaqueData, kCloseGroupChat, groupsWatchDogName("sendCloseGroupChat(quint64, qint64)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackCloseGroupChatResult,
                       [&](QDataStream &frame) { frame << serverGroupId; });
}

void FrontendConnection::sendGetUserGroupChats(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetUserGroupChats" << opaqueData;
    // The lambda is empty because the request has no fields of its own. On failure listeners get
    // an empty list, so they need the result to tell that from a user without groups.
    sendWatchedRequest(
        opaqueData, kGetUserGroupChats, groupsWatchDogName("sendGetUserGroupChats(quint64)"), commandTimeout, nullptr,
        &FrontendConnectionInterface::callbackGetUserGroupChatsResult, [](QDataStream &) {}, QList<quint64>());
}

void FrontendConnection::sendScreenshotTaken(quint64 opaqueData, qint64 groupId, const QByteArray &user)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendScreenshotTaken" << opaqueData << groupId;
    // The hash in the last field names the user concerned. The outcome comes back as a plain
    // result.
    sendWatchedRequest(opaqueData, kScreenshotTaken,
                       groupsWatchDogName("sendScreenshotTaken(quint64, qint64, const QByteArray &)"), commandTimeout,
                       nullptr, &FrontendConnectionInterface::callbackScreenshotTakenResult,
                       [&](QDataStream &frame) { frame << groupId << user; });
}

void FrontendConnection::processUpdateGroupChatNameResult(quint16, QDataStream &payload)
{
    // The callback has to be the one given in sendUpdateGroupName, so that answers and local
    // failures reach the same listeners.
    processResultAnswer(payload, "processUpdateGroupChatNameResult",
                        &FrontendConnectionInterface::callbackUpdateGroupChatNameResult);
}

void FrontendConnection::processAddNewGroupChatUserResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processAddNewGroupChatUserResult",
                        &FrontendConnectionInterface::callbackAddNewGroupChatUserResult);
}

void FrontendConnection::processExcludeGroupChatUserResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processExcludeGroupChatUserResult",
                        &FrontendConnectionInterface::callbackExcludeGroupChatUserResult);
}

void FrontendConnection::processUpdateGroupChatMembersResult(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    qint64 unused = 0;
    qint64 result = 0;
    // A further number stands between the opaque value and the result and has to be read to reach
    // the latter. An answer of 7, 42, 0 gives opaque value 7 and result 0; without the middle
    // read, 42 would be taken for the result.
    AnswerFields(payload) >> opaque >> unused >> result;
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processUpdateGroupChatMembersResult" << opaque << result;
    emit callbackUpdateGroupChatMembersResult(opaque, result);
}

void FrontendConnection::processSetGroupChatAdminResult(quint16, QDataStream &payload)
{
    // Grant and withdrawal end here alike. The answer is passed on without the flag, so a listener
    // has to remember by opaque value which one it asked for.
    processResultAnswer(payload, "processSetGroupChatAdminResult",
                        &FrontendConnectionInterface::callbackSetGroupChatAdminResult);
}

void FrontendConnection::processSetGroupChatMuteResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processSetGroupChatMuteResult",
                        &FrontendConnectionInterface::callbackSetGroupChatMuteResult);
}

void FrontendConnection::processAcceptGroupChatInviteResult(quint16, QDataStream &payload)
{
    // The only answer of the family with a value before its result.
    quint64 opaque = 0;
    qint64 serverGroupId = 0;
    qint64 result = 0;
    // The signal swaps the last two fields: an answer of 7, 42, 0 is emitted as opaque value 7,
    // result 0, server group id 42.
    AnswerFields(payload) >> opaque >> serverGroupId >> result;
    stopLongCommandWatchDog(opaque);
    emit callbackAcceptGroupChatInviteResult(opaque, result, serverGroupId);
}

void FrontendConnection::processUnsubscribeGroupChatResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, "processUnsubscribeGroupChatResult",
                        &FrontendConnectionInterface::callbackUnsubscribeGroupChatResult);
}

void FrontendConnection::processCloseGroupChatResult(quint16, QDataStream &payload)
{
    // Passes null where most of its siblings pass their own name.
    processResultAnswer(payload, nullptr, &FrontendConnectionInterface::callbackCloseGroupChatResult);
}

void FrontendConnection::processGetUserGroupChatsResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    QList<quint64> chatIds;
    // The list is read only if the head was read without error, so a broken answer leaves it
    // empty. The reader is given 8 bytes as the size of one id; 16 bytes can thus hold two ids.
    if (payload.status() == QDataStream::Ok)
        FrameStream::readList(payload, chatIds, kGroupIdBytes);
    stopLongCommandWatchDog(head.opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processGetUserGroupChatsResult" << head.opaque << head.result
                                  << "chats:" << chatIds.size();
    // The ids are unsigned here, while the requests take signed group ids. A listener that passes
    // one on to them has to convert it, which keeps the 64 bits.
    emit callbackGetUserGroupChatsResult(head.opaque, head.result, chatIds);
}

void FrontendConnection::processScreenshotTakenResult(quint16, QDataStream &payload)
{
    // Only reports whether the server accepted the notice; neither the group nor the user is
    // repeated to the listener.
    processResultAnswer(payload, "processScreenshotTakenResult",
                        &FrontendConnectionInterface::callbackScreenshotTakenResult);
}
