#pragma once

#include "core/components/corecomponent.h"
#include "core/network/call_records.h"
#include "core/network/chat_info_records.h"
#include "core/network/chat_message_notification_records.h"
#include "core/network/contacts_records.h"
#include "core/network/frontend_protocol_records.h"
#include "core/network/group_chat_records.h"
#include "core/network/registration_records.h"
#include "core/types/messaging_error_info.h"
#include "serialization/chat_message_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <optional>

// The client's one connection to the frontend server: every request of the protocol as a slot,
// answers, notifications and state changes as signals beginning with "callback".
//
// Slots run on ServerConnectionThread: other components reach them by queued calls. Only
// getUniqueOpaque, getClientState and getConnectionState may be called directly from any thread.
class FrontendConnectionInterface : public CoreComponent
{
    Q_OBJECT
public:
    // The client state: how far the connection and the sign-in have come.
    enum FrontendConnectionState : qint32 {
        StateSocketError = -1,
        StateDisconnected = 0,
        StateConnecting = 1,
        StateTcpConnected = 2,
        StateTlsEstablished = 4,
        // Signed in by password: the certificate commands may run, the commands that need
        // StateOnline may not.
        StatePasswordLogin = 5,
        // Signed in by certificate: every command may run.
        StateOnline = 6,
    };
    Q_ENUM(FrontendConnectionState)

    // The connection state as listeners see it; they treat ConnectionEncrypted and the unused 3 alike.
    enum ConnectionState : qint32 {
        ConnectionDisconnected = 0,
        ConnectionConnecting = 1,
        ConnectionEncrypted = 2,
        ConnectionPasswordLogin = 4,
        ConnectionOnline = 5,
    };
    Q_ENUM(ConnectionState)

    // What the server's nonce triggers once TLS is up.
    enum CommandAfterConnect : qint32 {
        NoCommandAfterConnect = 0,
        CertificateLoginAfterConnect = 1,
        PasswordLoginAfterConnect = 2,
    };
    Q_ENUM(CommandAfterConnect)

    // The kind of credential a new account signs up with.
    enum NewLoginType : qint32 {
        NewLoginPhone = 4,
        NewLoginEmail = 5,
    };
    Q_ENUM(NewLoginType)

    // The kind of a push token, one signed byte on the wire, written as the caller gives it. The
    // service layer makes 0 and 4; which byte its "Default" kind takes is the service layer's call.
    enum EPushTokenType : qint8 {
        PushTokenVoip = 0,
        PushTokenHuawei = 4,
    };
    Q_ENUM(EPushTokenType)

    using CoreComponent::CoreComponent;

public slots:
    // Getters, setters and connection control.
    virtual FrontendConnectionInterface::ConnectionState getConnectionState() = 0;
    virtual void setHostName(const QString &hostName) = 0;
    virtual void setPort(quint16 port) = 0;
    virtual void setLogin(const QByteArray &login) = 0;
    virtual void setNewLoginType(FrontendConnectionInterface::NewLoginType type) = 0;
    virtual void setDeviceHash(quint64 deviceHash) = 0;
    virtual void setDevName(const QByteArray &deviceName) = 0;
    virtual void setDevUniqueHash(const QByteArray &deviceUniqueHash) = 0;
    virtual void setOwnCertsHash(quint64 hash) = 0;
    virtual void setOSVersionString(const QByteArray &osVersion) = 0;
    virtual void setPassword(const QByteArray &password) = 0;
    virtual void setTwoFAValidationCode(const QByteArray &code) = 0;
    virtual void setTestMark(quint8 testMark) = 0;
    virtual void setBuildVersion(quint32 buildVersion) = 0;
    virtual bool isTestMarkInstalled() = 0;
    virtual void setIosXcodeVersion(bool value) = 0;
    virtual void setVerifyCode(const QString &code) = 0;
    virtual QSslConfiguration getSocketSslConfiguration() = 0;
    virtual void setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect command) = 0;
    virtual void setOptKillPrevious(bool killPrevious) = 0;
    virtual void setOwnCertificate(const QByteArray &certificatePem) = 0;
    virtual void setOwnPrivateKey(const QByteArray &privateKeyPem) = 0;
    virtual void prepareForPasswordLogin(quint64 deviceHash, const QByteArray &deviceName,
                                         const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                         const QByteArray &login, const QByteArray &password,
                                         const QByteArray &twoFACode)
        = 0;
    virtual void prepareForCertLogin(quint64 deviceHash, const QByteArray &deviceName,
                                     const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                     const QByteArray &login, const QByteArray &privateKeyPem,
                                     const QByteArray &certificatePem)
        = 0;
    virtual QByteArray getServerUntrustedRootCert() = 0;
    virtual quint8 getDeviceCount() = 0;
    virtual void initSslConfiguration(const QString &hostName) = 0;
    // The login hash, not the login.
    virtual QByteArray getLogin() = 0;
    virtual FrontendConnectionInterface::FrontendConnectionState getClientState() = 0;
    // The device list of the last device-list answer.
    virtual QList<DeviceInfo> getDeviceList() = 0;
    virtual qint32 getNatType() = 0;
    virtual QHostAddress getSocketLocalAddress() = 0;
    virtual QHostAddress getSocketPeerAddress() = 0;
    virtual QString getPublicIpAddress() = 0;
    virtual quint8 getTestMark() = 0;
    virtual QString getServerTextMark() = 0;
    virtual quint32 getBuildVersion() = 0;
    virtual void setForcedInternalAddress(const QHostAddress &address) = 0;
    virtual quint64 getUniqueOpaque() = 0;
    virtual qint64 getTimeDelta() = 0;
    virtual void disconnectFromHost() = 0;
    virtual void connectToServer() = 0;

    // Reconnection modes. The foreground one reconnects a second after a drop, the background one
    // after 5 to 10 s; disconnectAndStopTrying closes the connection and keeps it closed until the
    // next connectToServer or connectAndStartReconnectingIfNeed.
    virtual void connectAndStartReconnectingIfNeed() = 0;
    virtual void backgroundReconnectiongMode() = 0;
    virtual void disconnectAndStopTrying() = 0;

    // Certificates; they need the certificate sign-in and answer through the signals below.
    virtual void sendGetEncryptionCertsV4(quint64 opaqueData, const QByteArray &receiverLogin,
                                          quint64 hashOfKnownCertificates)
        = 0;
    virtual void sendGetGroupEncryptionCertsV4(quint64 opaqueData, qint64 serverGroupId,
                                               quint64 hashOfKnownCertificates)
        = 0;
    virtual void sendGetContentCert(quint64 opaqueData) = 0;

    // Devices. The first three need the certificate sign-in; their answers come as the signals
    // below, the opaque first. The confirmation has no answer.
    virtual void sendGetDeviceList(quint64 opaqueData) = 0;
    // Sends at most the first 128 bytes of the name.
    virtual void sendUpdateCurrentDeviceName(quint64 opaqueData, const QByteArray &newDeviceName) = 0;
    // The device first, then the opaque.
    virtual void sendRemoveDevice(quint64 devHash, quint64 opaqueData) = 0;
    virtual void sendConfirmReceivingDeviceDeleted() = 0;

    // Messages and read pointers; they need the certificate sign-in and answer through the
    // signals below, the opaque first.
    virtual void updateChatLastReadPtr(quint64 opaqueData, quint64 chatId, qint64 lastReadMessageId) = 0;
    virtual void getChatUnreadMessageCount(quint64 opaqueData, quint64 chatId) = 0;
    virtual void
    sendSetChatsLastReadServiceMessageForDevice(quint64 opaqueData,
                                                const QList<QPair<qint64, QByteArray>> &serviceMessageLastReadPointers)
        = 0;
    virtual void sendMoveChatDeviceHorizons(quint64 opaqueData,
                                            const QList<ChatFirstMessagesInfo> &chatFirstMessagesInfos)
        = 0;
    virtual void sendNonSecretChatMessage(quint64 opaqueData, const NonSecretChatMessage &message) = 0;
    // timeout goes to the server as it stands; the watchdog uses the command time-out.
    virtual void sendGetPreviewForUrl(quint64 opaqueData, const QByteArray &url, quint32 timeout) = 0;
    virtual void sendSMAPIRenewToken(quint64 opaqueData) = 0;
    virtual void sendDeleteMessages(quint64 opaqueData, const QList<DeletedMessage> &messages, bool deleteEverywhere)
        = 0;

    // Modified chats. The V4 request needs the certificate sign-in; the timestamp is what every
    // later certificate login asks the V6 question for, and sends nothing itself.
    virtual void getModifiedChatsInfoV4(quint64 opaqueData, const QDateTime &time) = 0;
    virtual void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) = 0;

    // Registration and certificate issuing. The registration requests need only the TLS
    // connection (state 4 and later), the certificate requests a sign-in of either kind (5 or 6),
    // the two-factor requests the certificate sign-in (6); the password change needs state 4.
    // Hashes and codes go to the server as the caller gives them and never reach a log line.
    virtual void sendCheckLoginV2(quint64 opaqueData, const QByteArray &loginHash) = 0;
    virtual void sendCheckLogin(quint64 opaqueData, const QByteArray &loginHash) = 0;
    // param1: the credential, lower-cased UTF-8; param2: the SHA-256 of the password.
    virtual void sendNewUserV2(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                               FrontendConnectionInterface::NewLoginType loginType)
        = 0;
    virtual void sendNewUser(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                             FrontendConnectionInterface::NewLoginType loginType)
        = 0;
    virtual void sendNewUserLoginWithoutCaptcha(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2)
        = 0;
    virtual void sendContinueSessionV2(quint64 opaqueData, const QByteArray &sessionId) = 0;
    virtual void sendContinueSession(quint64 opaqueData, const QByteArray &sessionId) = 0;
    virtual void sendNewUserVerify(quint64 opaqueData, const QByteArray &verifyCode) = 0;
    virtual void sendChangeCaptcha(quint64 opaqueData = 0) = 0;
    virtual void sendRepeatCode(quint64 opaqueData = 0) = 0;
    // PEM signing requests of the login key pair and of the encryption key pair.
    virtual void sendCertReq(quint64 opaqueData, const QByteArray &loginCertReq, const QByteArray &encCertReq) = 0;
    // reqId: the value of the signing-request answer.
    virtual void sendCertMake(quint64 opaqueData, quint64 reqId) = 0;
    virtual void sendSetAccount2FAKey(quint64 opaqueData, const QByteArray &secretKey,
                                      const QByteArray &newKeyVerificationCode,
                                      const QByteArray &oldKeyVerificationCode)
        = 0;
    virtual void sendIsTwoFAEnabled(quint64 opaqueData) = 0;
    // The SHA-256 of the old and of the new password.
    virtual void sendChangeLoginPassword(quint64 opaqueData, const QByteArray &oldPassword,
                                         const QByteArray &newPassword)
        = 0;

    // Contacts, block list and activity. Every request but the activity needs the certificate
    // sign-in and answers through the signals below, the opaque first; the activity goes out only
    // while online and is dropped silently otherwise. Status: the CoreApi::ChatActivity value.
    virtual void sendAddToContactList(quint64 opaqueData, const QByteArray &contactLoginHash) = 0;
    virtual void sendRemoveFromContactList(quint64 opaqueData, const QByteArray &contactLoginHash) = 0;
    // lastUpdateTimestamp goes to the server as it stands.
    virtual void sendGetContactList(quint64 opaqueData, quint64 lastUpdateTimestamp) = 0;
    virtual void sendGetBlockedContactsList(quint64 opaqueData) = 0;
    virtual void sendAddContactToBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash) = 0;
    virtual void sendRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash) = 0;
    virtual void sendActivityStatus(const QByteArray &receiverHash, ushort status) = 0;
    virtual void sendGroupActivityStatus(const QList<QByteArray> &receiversHash, qint64 serverGroupId, ushort status)
        = 0;

    // vCards, avatars and the address-book import; they need the certificate sign-in. The two
    // writes go out in pieces when long and wait 20 s for their answer whatever the settings say.
    virtual void sendGetUserVCardV2(quint64 opaqueData, const QByteArray &loginHash) = 0;
    virtual void sendGetUserAvatar(quint64 opaqueData, const QByteArray &loginHash) = 0;
    // contactsHashes: 32-byte login hashes, sent as raw bytes one after the other.
    virtual void sendSetUserVCardV2(quint64 opaqueData, const QByteArray &vCard, const QByteArray &encodedAvatar,
                                    const QList<QByteArray> &contactsHashes)
        = 0;
    virtual void sendSaveContactVCard(quint64 opaqueData, const QByteArray &loginHash, const QByteArray &vCard,
                                      const QByteArray &encodedAvatar)
        = 0;
    virtual void sendGetContactVCard(quint64 opaqueData, const QByteArray &loginHash) = 0;
    virtual void sendGetContactAvatar(quint64 opaqueData, const QByteArray &loginHash) = 0;
    // The part's opaque is the record's; 0 asks for a fresh one.
    virtual void sendImportContacts(const ImportContactsSessionRequestNetworkData &data) = 0;

    // Group chats. Every request needs the certificate sign-in and answers through the signals
    // below, the opaque first. The creations and the avatar write go out in pieces when long; the
    // members update waits 30 s for its answer whatever the settings say, the big avatar read as
    // long as chat information. Login hashes and names go as the caller gives them.
    virtual void sendNewGroupChatV4(quint64 opaqueData, const QByteArray &groupChatName,
                                    const QByteArray &groupChatBigAvatar, const QByteArray &groupChatSmallAvatar,
                                    const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription,
                                    qint64 chatPropertiesBits, const QByteArray &creatorDescription)
        = 0;
    virtual void sendCreateOrJoinNewGroupChat(quint64 opaqueData, const CreateOrJoinNewGroupChatData &data) = 0;
    virtual void sendGetGroupChatV4(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendGetGroupAvatarV2(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendUpdateGroupAvatarV2(quint64 opaqueData, qint64 groupId, const QByteArray &groupChatBigAvatar,
                                         const QByteArray &groupChatSmallAvatar)
        = 0;
    virtual void sendUpdateGroupName(quint64 opaqueData, qint64 groupId, const QByteArray &groupName) = 0;
    virtual void sendAddNewGroupChatUserV2(quint64 opaqueData, qint64 groupId, const QByteArray &newUser,
                                           const QByteArray &newUserDescription)
        = 0;
    virtual void sendDeleteGroupChatUser(quint64 opaqueData, qint64 groupId, const QByteArray &deletedUser) = 0;
    virtual void sendUpdateGroupChatMembers(quint64 opaqueData, qint64 groupId,
                                            const QList<QPair<QByteArray, QByteArray>> &membersToAddWithDescription,
                                            const QList<QByteArray> &membersToRemove)
        = 0;
    // set: true grants the administrator rights, false withdraws them.
    virtual void sendSetGroupChatAdmin(quint64 opaqueData, qint64 groupId, const QByteArray &user, bool set) = 0;
    virtual void sendSetGroupChatMute(quint64 opaqueData, qint64 groupId, bool mute) = 0;
    virtual void sendAcceptGroupChatInvite(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendUnsubscribeGroupChat(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendCloseGroupChat(quint64 opaqueData, qint64 serverGroupId) = 0;
    virtual void sendGetUserGroupChats(quint64 opaqueData) = 0;
    virtual void sendScreenshotTaken(quint64 opaqueData, qint64 groupId, const QByteArray &user) = 0;

    // Chat information, links, joining and deletion. Every request needs the certificate sign-in
    // and answers through the signals below, the opaque first. The URL classification waits 5 s
    // and the link preview 10 s whatever the settings say; the comment summary and the members'
    // certificates, which come in parts, wait as long as chat information.
    // The three hashes are the caller's digests of what it holds; the server answers what differs.
    virtual void sendCheckAndGetChatInfoIfChanged(quint64 opaqueData, qint64 groupId, quint64 knownHashOfMembers,
                                                  quint64 knownHashOfSmallAvatar, quint64 knownHashOfChatName)
        = 0;
    virtual void sendGetChatInfoByChatId(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendGetLinkedChatInfoByUrl(quint64 opaqueData, const QByteArray &url) = 0;
    virtual void sendGetChatCommentsInfoByUrl(quint64 opaqueData, const QByteArray &url) = 0;
    virtual void sendGetChatMembersInfoV2(quint64 opaqueData, qint64 chatId, quint64 knownCertificatesHash) = 0;
    virtual void sendWhichUrl(quint64 opaqueData, const QByteArray &url, const QByteArray &normalizedUrl) = 0;
    virtual void sendGetChatInfoByChatUrl(quint64 opaqueData, const QByteArray &url) = 0;
    virtual void sendGetShortUrlToChat(quint64 opaqueData, qint64 chatId) = 0;
    // temporary: join only to look, not for good.
    virtual void sendJoinToChat(quint64 opaqueData, qint64 chatId, qint64 key, const QByteArray &referrer,
                                bool temporary)
        = 0;
    virtual void sendNewSingleChat(quint64 opaqueData, const QByteArray &otherLoginHash, qint64 chatPropertiesBits) = 0;
    virtual void sendDeleteGroupChat(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendDeleteChatForAll(quint64 opaqueData, qint64 groupId) = 0;

    // The messaging error report: one JSON document, sent in pieces when long; needs the
    // certificate sign-in and answers through callbackSendMessagingErrorInfoResult.
    virtual void sendMessagingErrorInfo(quint64 opaqueData, const MessagingErrorInfo &info) = 0;

    // Push tokens; they need the certificate sign-in. salt goes to the server as it stands.
    virtual void sendSaveAppleVoipToken(quint64 opaqueData, const QByteArray &tokenAppleVoip, qint64 salt) = 0;
    virtual void sendSaveDeviceTokenV2(quint64 opaqueData, EPushTokenType tokenType, const QByteArray &token,
                                       qint64 salt)
        = 0;

    // Call signalling. The messages keyed by a call id wait for no answer: they go out only while
    // signed in by certificate and are dropped silently otherwise. The start and the accept are
    // watched under their opaque and report through callbackStartCall and callbackAcceptCall.
    // Ports go out as signed 16-bit values.
    // Sends at most the first 1024 bytes of callExtraData.
    virtual void sendClientCall(quint64 callId, const QByteArray &callingLoginHash, quint64 oldCallId,
                                quint64 oldOtherPartyDeviceHash, const QByteArray &callExtraData)
        = 0;
    virtual void sendReadyForReceiveDirectCall(quint64 callId, const QHostAddress &ha, ushort udpPort,
                                               quint64 resultCode)
        = 0;
    virtual void sendIncreaseCallTimers(quint64 callId, uint seconds) = 0;
    virtual void sendClientDirectCallBackPortReady(quint64 callId, const QHostAddress &udpAddress, ushort port) = 0;
    virtual void sendReadyContinueOutgoingDirectCall(quint64 callId, const QHostAddress &udpAddress, ushort port) = 0;
    virtual void sendCallEstablished(quint64 callId) = 0;
    virtual void sendCallUnestablished(quint64 callId) = 0;
    virtual void sendBreakCall(quint64 callId, quint64 reason) = 0;
    virtual void sendCallBusy(quint64 callId) = 0;
    virtual void sendCallReject(quint64 callId) = 0;
    virtual void sendCallClientError(quint64 callId) = 0;
    virtual void sendAcceptIncomingCallViaPush(quint64 callId) = 0;
    virtual void sendRejectIncomingCallViaPush(quint64 callId) = 0;
    virtual void sendStartCall(quint64 opaqueData, const QByteArray &calleeLoginHash) = 0;
    virtual void sendAcceptCall(quint64 opaqueData, quint64 callId) = 0;

    // Group calls. The start and the members are watched under their opaque, the server keys and
    // the key request under the group call id, so that one of the two waiting for a call refuses
    // the other with kOpaqueAlreadyWaiting. The key hand-over goes out in any state; the refusal
    // only while online.
    virtual void sendStartGroupCall(quint64 opaqueData, qint64 groupId) = 0;
    virtual void sendGroupCallReject(quint64 groupCallId) = 0;
    virtual void sendGetGroupCallActiveMembers(quint64 opaqueData, quint64 groupCallId) = 0;
    virtual void sendGetGroupCallServerKeys(quint64 groupCallId) = 0;
    virtual void sendRequestGroupCallEncryptionKey(quint64 groupCallId) = 0;
    // The answer to callbackGetGroupCallEncryptionKey. The certificate that request named comes
    // from the server unchecked: the caller must know it for a current member's device before it
    // wraps the key for it.
    virtual void sendGetGroupCallEncryptionKeyResult(quint64 groupCallId, QByteArray loginHash, quint64 deviceHash,
                                                     QByteArray encryptionKey)
        = 0;

    // After the requests.
    virtual void cancelRequests(const QList<quint64> &opaques) = 0;
    virtual void setCachedClientSettings(const QMap<QString, QString> &settings, quint64 hash) = 0;

signals:
    void callbackConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void callbackStateChanged(FrontendConnectionInterface::FrontendConnectionState state);
    // 0 whenever the connection is lost or given up.
    void callbackOnlineStatusChanged(int status);
    void callbackFirewallWarning();
    // Another device took over the account's connection; carries that device's name.
    void callbackConnectionPreempted(QByteArray deviceName);

    // Login. extraData is always empty.
    void callbackLoginError(qulonglong result, QByteArray extraData);
    void callbackSmapiAccessTokenRecieved(QByteArray smapiAccessToken);
    void callbackClientVersionNotSupported();
    void callbackNeedRepeatAuthorization(int reason);
    void callbackDeviceDeletedByUser();
    void callbackClientSettingsResult(QMap<QString, QString> clientSettings, uchar contourInfo,
                                      qulonglong clientSettingsHash, bool changed);
    void callbackNowYouTester();

    // Certificates. result is the server's (0 for success) or a client-side code.
    void callbackEncryptionCertsV4Result(qulonglong opaqueData, qulonglong result, QList<QByteArray> certs,
                                         int findResult);
    void callbackGetGroupEncryptionCertsV4Result(qulonglong opaqueData, qulonglong result, qlonglong groupId,
                                                 QList<QByteArray> certs, int findResult);
    void callbackGetContentCertResult(qulonglong opaqueData, qulonglong resultCode, QByteArray cert);
    void callbackOwnEncryptionCertsV4Result(qulonglong opaqueData, qulonglong result,
                                            QList<QByteArray> ownEncryptionCerts, bool hashMatches);
    void callbackDeviceList(qulonglong opaqueData, qulonglong result, QList<DeviceInfo> devList);
    void callbackCurrentDeviceNameUpdatedWithResult(qulonglong opaqueData, qulonglong result);
    // rowsDeleted: 1 when the server removed the device (result 0), else 0.
    void callbackDeviceRemoved(qulonglong opaqueData, qulonglong result, int rowsDeleted);

    // Messages and read pointers. result is the server's (0 for success) or a client-side code.
    void callbackUpdateChatLastReadPtrResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackGetChatUnreadMessageCountResult(qulonglong opaqueData, qulonglong resultCode,
                                                 qlonglong unreadMessageCountForChat);
    // The answer to the request the certificate login embeds; it has no watchdog.
    void callbackGetChatsWithUnreadServiceMessageForDeviceResult(qulonglong opaqueData, qulonglong resultCode,
                                                                 QList<qint64> chatIds);
    // Spelled as its listeners connect to it.
    void callbacketSetChatsLastReadServiceMessageForDevice(qulonglong opaqueData, qulonglong resultCode);
    void callbackMoveChatDeviceHorizonsResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackSendNonSecretChatMessageResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackGetPreviewForUrlResult(qulonglong opaqueData, qulonglong result, QByteArray previewData);
    void callbackSMAPIRenewTokenResult(qulonglong opaqueData, qulonglong result, QByteArray token);
    void callbackDeleteMessagesResult(qulonglong opaqueData, qulonglong result);

    // Modified chats: the list is absent when the server sent none, or on a failure.
    void callbackGetModifiedChatsInfoV4Result(qulonglong opaqueData, qulonglong resultCode,
                                              std::optional<QList<Messenger::ChatUserInfoData>> chatsData);
    void callbackGetModifiedChatsInfoV6Result(qulonglong opaqueData, qulonglong resultCode,
                                              QList<ModifiedChatsInfoV6Item> chatsData);
    // Notifications: a new message of a chat, a moved read pointer.
    void callbackChatMessageNotification(qlonglong chatId, GetChatMessagesRawResult::MessageData message);
    void callbackChatReadPtrNotification(ReadPointerData notificationData);

    // Registration and certificate issuing. result is the server's (0 for success) or a
    // client-side code, which comes with empty values in the other arguments.
    void callbackCheckLoginResult(qulonglong opaqueData, qulonglong result);
    void callbackNewUserResult(qulonglong opaqueData, qulonglong result, QByteArray captcha, int ttl,
                               QByteArray sessionId, int sessionTtl);
    void callbackNewUserWithoutCaptchaResult(qulonglong opaqueData, qulonglong result);
    void callbackContinueSessionResult(qulonglong opaqueData, qulonglong result, int sessionState);
    // A refused code brings a new captcha; an accepted one the account's existing vCard.
    void callbackNewUserVerifyResult(qulonglong opaqueData, qulonglong result, QByteArray newCaptcha,
                                     QByteArray existentVCardData);
    // The server's answers carry no result: 0 unless the connection reports a failure.
    void callbackNewCaptcha(qulonglong opaqueData, qlonglong result, QByteArray captcha);
    void callbackCodeResent(qulonglong opaqueData, qlonglong result);
    void callbackCertReq(qulonglong opaqueData, qulonglong result, qulonglong reqId);
    void callbackCertMakeResult(qulonglong opaqueData, qulonglong result, CertMakeResultParams params);
    void callbackSet2FAKeyResultReceived(qulonglong opaqueData, qulonglong resultCode);
    void callbackIs2FAEnabledResultReceived(qulonglong opaqueData, qulonglong resultCode, bool enabled);
    void callbackChangeLoginPasswordResult(qulonglong opaqueData, qulonglong result);

    // Contacts, block list and activity.
    void callbackAddToContactListResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackRemoveFromContactListResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackGetContactListResult(qulonglong opaqueData, qulonglong resultCode, QList<ContactListRecord> contacts);
    void callbackBlockedContactsListReceived(qulonglong opaqueData, qulonglong result,
                                             QList<QByteArray> blockedContacts);
    void callbackAddContactToBlockListResult(qulonglong opaqueData, qulonglong result);
    void callbackRemoveContactFromBlockListResult(qulonglong opaqueData, qulonglong result);
    // Another user's activity; status is the CoreApi::ChatActivity value, passed on unchanged.
    void callbackContactActivityStatusChanged(QByteArray senderHash, ushort status);
    void callbackGroupChatActivityStatusChanged(QByteArray loginHash, qlonglong serverGroupId, ushort status);

    // vCards, avatars and the address-book import.
    void callbackGetUserVCardResult(qulonglong opaqueData, qulonglong result, QByteArray vCard);
    void callbackGetUserAvatarResult(qulonglong opaqueData, qulonglong result, QByteArray avatar);
    void callbackSetUserVCardV2Result(qulonglong opaqueData, qulonglong result);
    void callbackSaveContactVCardResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackGetContactVCardResult(qulonglong opaqueData, qulonglong result, QByteArray vCard);
    void callbackGetContactAvatarResult(qulonglong opaqueData, qulonglong result, QByteArray avatar);
    // A part that failed in the connection comes with session 0, part 0 and both counts 0; its
    // opaque names it.
    void callbackImportContactsResult(qulonglong opaqueData, qulonglong result, qlonglong sessionId, qint8 partNumber,
                                      qlonglong importedContactsCount, qlonglong potentialContactsCount);

    // Group chats. result is the server's (0 for success) or a client-side code, which comes with
    // group id 0 and empty values. A one-frame answer that comes after its time-out is a second
    // report for the same opaque; the parts of a late big avatar are dropped.
    void callbackNewGroupChatV4Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId);
    void callbackCreateOrJoinNewGroupChatResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId);
    void callbackGetGroupChatV4Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                      GetGroupChatResultParamsV4 params);
    void callbackGetGroupAvatarV2Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                        QByteArray avatar);
    void callbackUpdateGroupChatAvatarV2Result(qulonglong opaqueData, qulonglong resultCode);
    void callbackUpdateGroupChatNameResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackAddNewGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackExcludeGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackUpdateGroupChatMembersResult(qulonglong opaqueData, qlonglong resultCode);
    void callbackSetGroupChatAdminResult(qulonglong opaqueData, qlonglong resultCode);
    void callbackSetGroupChatMuteResult(qulonglong opaqueData, qlonglong resultCode);
    void callbackAcceptGroupChatInviteResult(qulonglong opaqueData, qlonglong resultCode, qlonglong serverGroupId);
    void callbackUnsubscribeGroupChatResult(qulonglong opaqueData, qlonglong resultCode);
    void callbackCloseGroupChatResult(qulonglong opaqueData, qlonglong resultCode);
    void callbackGetUserGroupChatsResult(qulonglong opaqueData, qulonglong resultCode, QList<quint64> chatIds);
    void callbackScreenshotTakenResult(qulonglong opaqueData, qulonglong resultCode);

    // Chat information, links, joining and deletion; the same rules of results and late answers.
    // fieldPresence: the server's presence byte, whole.
    void callbackCheckAndGetChatInfoIfChangedResult(qulonglong opaqueData, qulonglong resultCode, uchar fieldPresence,
                                                    CheckAndGetChatInfoIfChangedResultParams params);
    void callbackGetChatInfoByChatIdResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                           ChatInfoParams params);
    void callbackGetLinkedChatInfoByUrlResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                              ChatInfoParams params);
    void callbackGetChatCommentsInfoResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                           ChatCommentsInfoParams params);
    void callbackGetChatMembersInfoV2Result(qulonglong opaqueData, qulonglong result, QList<QByteArray> certs,
                                            bool certsMatch);
    void callbackWhichUrlResult(qulonglong opaqueData, qulonglong result, int type, QByteArray url);
    void callbackGetChatInfoByChatUrlResult(qulonglong opaqueData, qulonglong result, QByteArray url, QByteArray title,
                                            QByteArray avatar);
    void callbackGetShortUrlToChatResult(qulonglong opaqueData, qulonglong result, qlonglong chatServerId,
                                         QByteArray url);
    void callbackJoinToChatResult(qulonglong opaqueData, qulonglong result);
    void callbackNewSingleChatResult(qulonglong opaqueData, qulonglong resultCode, qlonglong chatId,
                                     qlonglong messageHorizon, QByteArray serviceMessageHorizon);
    void callbackDeleteGroupChatResult(qulonglong opaqueData, qulonglong result);
    void callbackDeleteChatForAllResult(qulonglong opaqueData, qulonglong result);

    // The messaging error report and the push tokens.
    void callbackSendMessagingErrorInfoResult(qulonglong opaqueData, qulonglong result);
    void callbackSaveAppleVoipTokenResult(qulonglong opaqueData, qulonglong resultCode);
    void callbackSaveTokenV2Result(qulonglong opaqueData, qulonglong resultCode);

    // Calls. A start or accept that the connection could not complete comes as a record of the
    // opaque and its result alone.
    void callbackStartCall(CallDefinitionParams params);
    void callbackAcceptCall(CallDefinitionParams params);
    void callbackStartRinging(qulonglong callId, QByteArray callerLoginHash, qulonglong callerDeviceHash);
    void callbackStopRinging(qulonglong callId, qulonglong reason);
    void callbackClientCallResult(qulonglong initialCallId, qulonglong result, ClientCallResultParams params);
    void callbackServerCall(ServerCallParams params);
    // The device hash comes last on the wire but third here.
    void callbackServerCallConfirm(qulonglong callId, qulonglong result, qulonglong calleeDeviceHash,
                                   QHostAddress destAddress, ushort destUdpPort);
    void callbackCallError(qulonglong callId, qlonglong errorCode);
    void callbackBreakCall(qulonglong callId);
    void callbackServerUdpPortCatchConfirm(ushort udpPort, qulonglong key);

    // Group calls. The members' list has no result: every failure is an empty list.
    void callbackStartGroupCallResult(qulonglong opaqueData, qlonglong resultCode, qlonglong serverGroupId);
    void callbackGroupCallActiveMembers(qulonglong opaqueData, qlonglong groupCallId, QList<QByteArray> loginHashes);
    void callbackGroupCallServerKeys(GroupCallServerKeysParams params);
    void callbackRequestGroupCallEncryptionKeyResult(qulonglong groupCallId, QByteArray encryptionKey,
                                                     qlonglong resultCode);
    // certPem is the server's word only; see sendGetGroupCallEncryptionKeyResult.
    void callbackGetGroupCallEncryptionKey(qulonglong groupCallId, QByteArray loginHash, qulonglong deviceHash,
                                           QByteArray certPem);
    // startDate: the local time now less the seconds the call has run, as the server counts them.
    void callbackGroupCallNotify(qulonglong groupCallId, qlonglong groupId, QByteArray initiatorHash,
                                 QDateTime startDate);
    void callbackGroupCallInitiatorNotify(qulonglong groupCallId, qlonglong groupId, QDateTime startDate);
    void callbackGroupCallMemberConnected(qulonglong callId, qlonglong groupId, QByteArray loginHash);
    void callbackGroupCallMemberDisconnected(qulonglong callId, qlonglong groupId, QByteArray loginHash);
    void callbackGroupCallEndNotify(qulonglong groupCallId, qlonglong groupId);

    // Forwarded from the socket; the ticket and its lifetime hint are read through
    // getSocketSslConfiguration.
    void newSessionTicketReceived();
};

// Travels in queued signals of the connection.
Q_DECLARE_METATYPE(QHostAddress)
Q_DECLARE_METATYPE(ModifiedChatsInfoV6Item)
