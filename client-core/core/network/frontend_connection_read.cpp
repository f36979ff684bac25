#include "core/network/frontend_connection.h"

#include <QIODevice>
#include <QSet>
#include <QSslSocket>
#include <QtEndian>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

using Handler = FrontendConnection::CommandHandler;

struct CommandEntry
{
    quint16 code;
    Handler handler;
    // The handler's name, as the protocol lists it.
    const char *name;
};

#define ZORBEL_HANDLER(code, handler)                                                                                  \
    {                                                                                                                  \
        code, &FrontendConnection::handler, #handler                                                                   \
    }
#define ZORBEL_CHUNKED(code, name)                                                                                     \
    {                                                                                                                  \
        code, &FrontendConnection::processPartialAnswer, name                                                          \
    }

// Every code the server sends, each with its handler.
const CommandEntry kCommands[] = {
    // Answers and notifications small enough for the reader itself.
    {0x0816, &FrontendConnection::ignoreCommand, "ignored"},
    ZORBEL_HANDLER(0x090A, processBreakCall),
    ZORBEL_HANDLER(0x0910, processServerUdpPacketReceived),
    ZORBEL_HANDLER(0x0B28, processGroupCallEndNotify),
    {0x8820, &FrontendConnection::processCertReqResult, "processCertReqResult"},
    {0x8824, &FrontendConnection::processUpdateCurrentDeviceNameResult, "processUpdateCurrentDeviceNameResult"},
    {0x8825, &FrontendConnection::processListDevicesResult, "processListDevicesResult"},
    {0x88B8, &FrontendConnection::processContinueSessionResult, "processContinueSessionResult"},
    {0x88C5, &FrontendConnection::processNewUserWithoutCaptchaResult, "processNewUserWithoutCaptchaResult"},
    {0x8B04, &FrontendConnection::processCloseGroupChatResult, "processCloseGroupChatResult"},
    {0x8B15, &FrontendConnection::processAcceptGroupChatInviteResult, "processAcceptGroupChatInviteResult"},
    ZORBEL_HANDLER(0x8B20, processStartGroupCallResult),
    {0x8B2A, &FrontendConnection::processJoinToChat, "processJoinToChat"},
    {0x8B31, &FrontendConnection::processChangeLoginPasswordResult, "processChangeLoginPasswordResult"},
    {0x8C09, &FrontendConnection::processDeleteMessagesResult, "processDeleteMessagesResult"},
    // Answers in chunks, joined by request id for the body handler the request registered.
    ZORBEL_CHUNKED(0x8A20, "doGetChatMembersInfoV2"),
    ZORBEL_CHUNKED(0x8B0D, "doGetGroupAvatarV2Result"),
    ZORBEL_CHUNKED(0x8B2F, "doGetChatCommentsInfoResult"),
    ZORBEL_CHUNKED(0x8B45, "the request's body handler"),
    ZORBEL_CHUNKED(0x8B49, "doGetUserAvatarResult"),
    ZORBEL_CHUNKED(0x8B51, "doGetGroupEncryptionCertsV4Result"),
    ZORBEL_CHUNKED(0x8C03, "doGetContactListResult"),
    ZORBEL_CHUNKED(0x8C05, "doGetContactVCardResult"),
    ZORBEL_CHUNKED(0x8C06, "doGetContactAvatarResult"),
    // Sign-in.
    {0x0814, &FrontendConnection::processNonce, "processNonce"},
    {0x0827, &FrontendConnection::processConnectionPreemptedNotify, "processConnectionPreemptedNotify"},
    {0x085E, &FrontendConnection::processContourInfo, "processContourInfo"},
    {0x8801, &FrontendConnection::processPswdLoginResult, "processPswdLoginResult"},
    // Registration, captcha, codes, two-factor, password.
    {0x8806, &FrontendConnection::processNewUserResult, "processNewUserResult"},
    {0x8818, &FrontendConnection::processNewCaptchaResult, "processNewCaptchaResult"},
    {0x8819, &FrontendConnection::processResendConfirmationCode, "processResendConfirmationCode"},
    {0x8821, &FrontendConnection::processCertMakeResult, "processCertMakeResult"},
    {0x8864, &FrontendConnection::processSet2FAKeyResult, "processSet2FAKeyResult"},
    {0x8866, &FrontendConnection::processIs2FAEnabledResult, "processIs2FAEnabledResult"},
    {0x88B3, &FrontendConnection::processCheckLoginResult, "processCheckLoginResult"},
    {0x88B9, &FrontendConnection::processNewUserVerifyResult, "processNewUserVerifyResult"},
    // Group chats.
    {0x8B03, &FrontendConnection::processExcludeGroupChatUserResult, "processExcludeGroupChatUserResult"},
    {0x8B05, &FrontendConnection::processUpdateGroupChatMembersResult, "processUpdateGroupChatMembersResult"},
    {0x8B07, &FrontendConnection::processUnsubscribeGroupChatResult, "processUnsubscribeGroupChatResult"},
    {0x8B0B, &FrontendConnection::processUpdateGroupChatAvatarV2Result, "processUpdateGroupChatAvatarV2Result"},
    {0x8B10, &FrontendConnection::processUpdateGroupChatNameResult, "processUpdateGroupChatNameResult"},
    {0x8B16, &FrontendConnection::processGetUserGroupChatsResult, "processGetUserGroupChatsResult"},
    {0x8B17, &FrontendConnection::processSetGroupChatMuteResult, "processSetGroupChatMuteResult"},
    {0x8B18, &FrontendConnection::processSetGroupChatAdminResult, "processSetGroupChatAdminResult"},
    {0x8B1A, &FrontendConnection::processNewGroupChatV4Result, "processNewGroupChatV4Result"},
    {0x8B1B, &FrontendConnection::processGetGroupChatV4Result, "processGetGroupChatV4Result"},
    {0x8B1C, &FrontendConnection::processAddNewGroupChatUserResult, "processAddNewGroupChatUserResult"},
    {0x8B32, &FrontendConnection::processCreateOrJoinNewGroupChatV2Result, "processCreateOrJoinNewGroupChatV2Result"},
    {0x8C0C, &FrontendConnection::processScreenshotTakenResult, "processScreenshotTakenResult"},
    // Chat information, links, single chats, chat deletion.
    {0x0B54, &FrontendConnection::processNewChatUrl, "processNewChatUrl"},
    {0x8861, &FrontendConnection::processDeleteChatForAllResult, "processDeleteChatForAllResult"},
    {0x8B2B, &FrontendConnection::processGetChatInfoByChatIdResult, "processGetChatInfoByChatIdResult"},
    {0x8B2C, &FrontendConnection::processGetShortUrlToChat, "processGetShortUrlToChat"},
    {0x8B2D, &FrontendConnection::processGetLinkedChatInfoByUrlResult, "processGetLinkedChatInfoByUrlResult"},
    {0x8B2E, &FrontendConnection::processCreateOrJoinNewSingleChat, "processCreateOrJoinNewSingleChat"},
    {0x8B33, &FrontendConnection::processCheckAndGetChatInfoIfChangedResult,
     "processCheckAndGetChatInfoIfChangedResult"},
    {0x8B53, &FrontendConnection::processWhichUrlResult, "processWhichUrlResult"},
    {0x8B57, &FrontendConnection::processGetChatInfoByChatUrlResult, "processGetChatInfoByChatUrlResult"},
    {0x8C0A, &FrontendConnection::processDeleteGroupChatResult, "processDeleteGroupChatResult"},
    // Messages, read pointers, notifications.
    {0x085B, &FrontendConnection::processMessageNotification, "processMessageNotification"},
    {0x085C, &FrontendConnection::processChatReadPtrNotification, "processChatReadPtrNotification"},
    {0x0860, &FrontendConnection::processMessageNotificationV2, "processMessageNotificationV2"},
    {0x8856, &FrontendConnection::processUpdateChatLastReadPtrResult, "processUpdateChatLastReadPtrResult"},
    {0x8857, &FrontendConnection::processGetChatUnreadMessageCountResult, "processGetChatUnreadMessageCountResult"},
    {0x8863, &FrontendConnection::processGetModifiedChatsInfoV4Result, "processGetModifiedChatsInfoV4Result"},
    {0x8868, &FrontendConnection::processGetModifiedChatsInfoV6Result, "processGetModifiedChatsInfoV6Result"},
    {0x8869, &FrontendConnection::processMoveChatDeviceHorizonsResilt, "processMoveChatDeviceHorizonsResilt"},
    {0x886A, &FrontendConnection::processGetChatsWithUnreadServiceMessageForDeviceResult,
     "processGetChatsWithUnreadServiceMessageForDeviceResult"},
    {0x886B, &FrontendConnection::processSetChatsLastReadServiceMessageForDeviceResult,
     "processSetChatsLastReadServiceMessageForDeviceResult"},
    ZORBEL_HANDLER(0x8A14, processSendMessagingErrorInfoResult),
    {0x8A15, &FrontendConnection::processSendNonSecretChatMessageResult, "processSendNonSecretChatMessageResult"},
    {0x8B52, &FrontendConnection::processGetPreviewForUrlResult, "processGetPreviewForUrlResult"},
    {0x8B55, &FrontendConnection::processSMAPIRenewTokenResult, "processSMAPIRenewTokenResult"},
    // Contacts, vCards, avatars, block list, activity.
    {0x0829, &FrontendConnection::processContactActivityStatusChanged, "processContactActivityStatusChanged"},
    {0x0B09, &FrontendConnection::processGroupChatActivityStatusChanged, "processGroupChatActivityStatusChanged"},
    {0x8A22, &FrontendConnection::processImportContactsFromAddressbookResult,
     "processImportContactsFromAddressbookResult"},
    {0x8B12, &FrontendConnection::processGetBlackListResult, "processGetBlackListResult"},
    {0x8B13, &FrontendConnection::processInsertToBlackListResult, "processInsertToBlackListResult"},
    {0x8B14, &FrontendConnection::processRemoveFromBlackListResult, "processRemoveFromBlackListResult"},
    {0x8B47, &FrontendConnection::processGetUserVCardV2Result, "processGetUserVCardV2Result"},
    {0x8B48, &FrontendConnection::processSetUserVCardV2Result, "processSetUserVCardV2Result"},
    {0x8C01, &FrontendConnection::processAddToContactListResult, "processAddToContactListResult"},
    {0x8C02, &FrontendConnection::processRemoveFromContactListResult, "processRemoveFromContactListResult"},
    {0x8C04, &FrontendConnection::processSaveContactVCardResult, "processSaveContactVCardResult"},
    // Calls, group calls, push tokens.
    ZORBEL_HANDLER(0x0902, processServerCall),
    ZORBEL_HANDLER(0x0908, processServerCallConfirm),
    ZORBEL_HANDLER(0x0909, processServerCallError),
    ZORBEL_HANDLER(0x0912, processStartRinging),
    ZORBEL_HANDLER(0x0913, processStopRinging),
    ZORBEL_HANDLER(0x0B21, processGroupCallNotify),
    ZORBEL_HANDLER(0x0B22, processGroupCallMemberConnected),
    ZORBEL_HANDLER(0x0B23, processGroupCallMemberDisconnected),
    ZORBEL_HANDLER(0x0B25, processGetGroupCallEncryptionKey),
    ZORBEL_HANDLER(0x0B29, processGroupCallInitiatorNotify),
    ZORBEL_HANDLER(0x8901, processClientCallResult),
    ZORBEL_HANDLER(0x890F, processSaveAppleVoipToken),
    ZORBEL_HANDLER(0x8914, processStartCallResult),
    ZORBEL_HANDLER(0x8915, processAcceptCallResult),
    ZORBEL_HANDLER(0x8B24, processGroupCallActiveMembers),
    ZORBEL_HANDLER(0x8B26, processRequestGroupCallEncryptionKeyResult),
    ZORBEL_HANDLER(0x8B27, processGroupCallServerKeysResult),
    ZORBEL_HANDLER(0x8B5B, processSaveTokenV2Result),
    // Devices.
    {0x8826, &FrontendConnection::processRemoveDeviceResult, "processRemoveDeviceResult"},
    // Encryption and content certificates.
    {0x8B4B, &FrontendConnection::processGetOwnEncryptionCertsV4Result, "processGetOwnEncryptionCertsV4Result"},
    {0x8B50, &FrontendConnection::processGetEncryptionCertsV4Result, "processGetEncryptionCertsV4Result"},
    {0x8B5A, &FrontendConnection::processGetContentCertResult, "processGetContentCertResult"},
};

#undef ZORBEL_HANDLER
#undef ZORBEL_CHUNKED

const CommandEntry *findCommand(quint16 code)
{
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [code](const CommandEntry &entry) { return entry.code == code; });
    return found == std::end(kCommands) ? nullptr : found;
}

} // namespace

QList<quint16> FrontendConnection::knownCommands()
{
    QList<quint16> codes;
    for (const CommandEntry &entry : kCommands)
        codes.append(entry.code);
    return codes;
}

bool FrontendConnection::isServerCommandFamily(quint16 code)
{
    // The high byte without the answer bit names the family; random bytes (a stream that lost its
    // frame boundaries) fall outside the few families the server speaks almost every time.
    static const QSet<quint8> families = [] {
        QSet<quint8> known;
        for (const CommandEntry &entry : kCommands)
            known.insert(quint8((entry.code >> 8) & 0x7F));
        return known;
    }();
    return families.contains(quint8((code >> 8) & 0x7F));
}

bool FrontendConnection::isFrameDeadlineRunning() const
{
    return frameDeadlineTimer_ && frameDeadlineTimer_->isActive();
}

void FrontendConnection::onTcpSocketReadyRead()
{
    if (socket_)
        readFrames(socket_.data());
}

void FrontendConnection::readFrames(QIODevice *device)
{
    for (;;) {
        if (pendingLength_ == 0) {
            if (device->bytesAvailable() < CommandStream::kHeaderSize) {
                // A header cut short waits under the same deadline as a payload.
                if (device->bytesAvailable() == 0) {
                    if (frameDeadlineTimer_)
                        frameDeadlineTimer_->stop();
                } else if (frameDeadlineTimer_ && !frameDeadlineTimer_->isActive()) {
                    frameDeadlineTimer_->start(commandTimeout);
                }
                return;
            }
            // Two big-endian 16-bit fields: read by hand, as a stream over four bytes costs more
            // than the rest of a small answer's reading.
            uchar header[CommandStream::kHeaderSize];
            device->read(reinterpret_cast<char *>(header), CommandStream::kHeaderSize);
            pendingCommand_ = qFromBigEndian<quint16>(header);
            pendingLength_ = qFromBigEndian<quint16>(header + 2);
            if (!isServerCommandFamily(pendingCommand_)) {
                qCWarning(lcFrontendConnection).nospace()
                    << "readFrames: header of code 0x" << Qt::hex << pendingCommand_ << Qt::dec << " len "
                    << pendingLength_ << " is no frame of the server";
                pendingLength_ = 0;
                dropLink("the stream lost its frame boundaries");
                return;
            }
        }
        // A frame's length is at most 65535, so waiting for it holds at most that much back; the
        // deadline counts from the frame's first bytes, not from each read.
        if (device->bytesAvailable() < pendingLength_) {
            if (frameDeadlineTimer_ && !frameDeadlineTimer_->isActive())
                frameDeadlineTimer_->start(commandTimeout);
            return;
        }
        if (frameDeadlineTimer_)
            frameDeadlineTimer_->stop();
        const quint16 code = pendingCommand_;
        const quint16 length = pendingLength_;
        pendingLength_ = 0;
        payloadReader_.read(device, length, [&](const QByteArray &payload, QDataStream &stream) {
            dispatchFrame(code, payload, stream, device->bytesAvailable());
        });
    }
}

void FrontendConnection::onFrameDeadline()
{
    qCWarning(lcFrontendConnection).nospace()
        << "readFrames: frame of code 0x" << Qt::hex << pendingCommand_ << Qt::dec << " len " << pendingLength_
        << " not complete within " << commandTimeout << " ms";
    pendingLength_ = 0;
    dropLink("a frame the server began was never completed");
}

void FrontendConnection::dispatchFrame(quint16 code, const QByteArray &payload, QDataStream &stream,
                                       qint64 bytesAvailable)
{
    const CommandEntry *const entry = findCommand(code);
    if (!entry) {
        qCDebug(lcFrontendConnection).nospace() << "unknown command rcvd from server 0x" << Qt::hex << code << Qt::dec
                                                << " len " << payload.size() << " bytesAvailable " << bytesAvailable;
        frameSkipped(code, payload);
        return;
    }
    frameDispatched(code, payload);
    (this->*entry->handler)(code, stream);
}

FrontendConnection::AnswerHead FrontendConnection::readAnswerHead(QDataStream &payload)
{
    AnswerHead head;
    payload >> head.opaque >> head.result;
    return head;
}

void FrontendConnection::ignoreCommand(quint16, QDataStream &)
{ }

void FrontendConnection::processPartialAnswer(quint16, QDataStream &payload)
{
    parsePartialPacket(payload);
}
