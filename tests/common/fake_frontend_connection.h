#pragma once

// A frontend connection for the tests of the components above it: it sends nothing, records every
// request the component makes and answers the getters with what the test set.
//
//   auto fake = std::make_shared<FakeFrontendConnection>();
//       Lives on a ServerConnectionThread of its own (started here, stopped by the destructor), so
//       a component's queued calls cross threads as they do in the core. Not initialized: call
//       initialize() (or setInitialized(true)) when the component under test checks it.
//   Requests: every void slot appends {name, arguments} to the log, in call order, on the fake's
//       thread. Arguments are QVariant::fromValue of the declared types (quint64, QByteArray,
//       QList<QPair<QByteArray, QByteArray>>, MessagingErrorInfo, ...): read them back with
//       value<T>(). Getters are not logged.
//       calls(), callNames(), callsNamed(name), lastCall(name), callCount(name), clearCalls()
//       waitForCall(name, count, timeoutMs)  spins the calling thread's events until `count` calls
//                                            of that name are logged; false on time-out.
//   Getters: getConnectionState / getClientState from setConnectionState / setClientState (which
//       emit the matching callback when asked); the rest from setAnswers (see Answers) or the
//       shortcuts setTestMarkInstalled, setServerTextMark and setSocketSslConfiguration. The
//       setter slots (setTestMark, setLogin, ...) are only logged: they change no getter.
//       getUniqueOpaque counts up from 0x8000000000000000 as the real connection does: the first
//       call gives 0x8000000000000001.
//   Answers: emit fake->callbackX(...) from the test; listeners on other threads get it queued.
//   setInitializeResult(false) makes the next initialize() fail.

#include "call_log.h"
#include "core/network/frontend_connection_interface.h"

#include <QList>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <memory>

class CoreThreadPool;

class FakeFrontendConnection : public FrontendConnectionInterface
{
    Q_OBJECT
public:
    using Call = CallLog::Call;

    // What the getters other than the two states answer.
    struct Answers
    {
        bool testMarkInstalled = false;
        QSslConfiguration socketSslConfiguration;
        QByteArray serverUntrustedRootCert;
        quint8 deviceCount = 0;
        QByteArray login;
        QList<DeviceInfo> deviceList;
        qint32 natType = 0;
        QHostAddress socketLocalAddress;
        QHostAddress socketPeerAddress;
        QString publicIpAddress;
        quint8 testMark = 0;
        QString serverTextMark;
        quint32 buildVersion = 0;
        qint64 timeDelta = 0;
    };

    static constexpr quint64 kFirstOpaqueBase = 0x8000000000000000ULL;

    // Any thread; the fake moves itself to its own thread.
    FakeFrontendConnection();
    ~FakeFrontendConnection() override;

    // Test side: any thread.
    QList<Call> calls() const { return log_.calls(); }
    QStringList callNames() const { return log_.callNames(); }
    // The arguments of each call of that name, in order.
    QList<QVariantList> callsNamed(const QString &name) const { return log_.callsNamed(name); }
    // The arguments of the last call of that name; empty when there was none.
    QVariantList lastCall(const QString &name) const { return log_.lastCall(name); }
    int callCount(const QString &name) const { return log_.callCount(name); }
    void clearCalls() { log_.clear(); }
    bool waitForCall(const QString &name, int count = 1, int timeoutMs = 5000) const
    {
        return log_.waitForCall(name, count, timeoutMs);
    }

    void setConnectionState(FrontendConnectionInterface::ConnectionState state, bool emitSignal = false);
    void setClientState(FrontendConnectionInterface::FrontendConnectionState state, bool emitSignal = false);
    Answers answers() const;
    void setAnswers(const Answers &answers);
    void setTestMarkInstalled(bool installed);
    void setServerTextMark(const QString &mark);
    void setSocketSslConfiguration(const QSslConfiguration &configuration);
    // Starts getUniqueOpaque over: the next call gives base + 1.
    void resetOpaque(quint64 base = kFirstOpaqueBase);
    void setInitializeResult(bool result);
    // Initializes or de-initializes the fake; true when it ends in the state asked for.
    bool setInitialized(bool initialized);

public slots:
    FrontendConnectionInterface::ConnectionState getConnectionState() override;
    FrontendConnectionInterface::FrontendConnectionState getClientState() override;
    bool isTestMarkInstalled() override;
    QSslConfiguration getSocketSslConfiguration() override;
    QByteArray getServerUntrustedRootCert() override;
    quint8 getDeviceCount() override;
    QByteArray getLogin() override;
    QList<DeviceInfo> getDeviceList() override;
    qint32 getNatType() override;
    QHostAddress getSocketLocalAddress() override;
    QHostAddress getSocketPeerAddress() override;
    QString getPublicIpAddress() override;
    quint8 getTestMark() override;
    QString getServerTextMark() override;
    quint32 getBuildVersion() override;
    quint64 getUniqueOpaque() override;
    qint64 getTimeDelta() override;

    // Logged requests, in the interface's order.
    void setHostName(const QString &hostName) override;
    void setPort(quint16 port) override;
    void setLogin(const QByteArray &login) override;
    void setNewLoginType(FrontendConnectionInterface::NewLoginType type) override;
    void setDeviceHash(quint64 deviceHash) override;
    void setDevName(const QByteArray &deviceName) override;
    void setDevUniqueHash(const QByteArray &deviceUniqueHash) override;
    void setOwnCertsHash(quint64 hash) override;
    void setOSVersionString(const QByteArray &osVersion) override;
    void setPassword(const QByteArray &password) override;
    void setTwoFAValidationCode(const QByteArray &code) override;
    void setTestMark(quint8 testMark) override;
    void setBuildVersion(quint32 buildVersion) override;
    void setIosXcodeVersion(bool value) override;
    void setVerifyCode(const QString &code) override;
    void setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect command) override;
    void setOptKillPrevious(bool killPrevious) override;
    void setOwnCertificate(const QByteArray &certificatePem) override;
    void setOwnPrivateKey(const QByteArray &privateKeyPem) override;
    void prepareForPasswordLogin(quint64 deviceHash, const QByteArray &deviceName, const QByteArray &deviceUniqueHash,
                                 const QByteArray &osVersion, const QByteArray &login, const QByteArray &password,
                                 const QByteArray &twoFACode) override;
    void prepareForCertLogin(quint64 deviceHash, const QByteArray &deviceName, const QByteArray &deviceUniqueHash,
                             const QByteArray &osVersion, const QByteArray &login, const QByteArray &privateKeyPem,
                             const QByteArray &certificatePem) override;
    void initSslConfiguration(const QString &hostName) override;
    void setForcedInternalAddress(const QHostAddress &address) override;
    void disconnectFromHost() override;
    void connectToServer() override;
    void connectAndStartReconnectingIfNeed() override;
    void backgroundReconnectiongMode() override;
    void disconnectAndStopTrying() override;
    void sendGetEncryptionCertsV4(quint64 opaqueData, const QByteArray &receiverLogin,
                                  quint64 hashOfKnownCertificates) override;
    void sendGetGroupEncryptionCertsV4(quint64 opaqueData, qint64 serverGroupId,
                                       quint64 hashOfKnownCertificates) override;
    void sendGetContentCert(quint64 opaqueData) override;
    void sendGetDeviceList(quint64 opaqueData) override;
    void sendUpdateCurrentDeviceName(quint64 opaqueData, const QByteArray &newDeviceName) override;
    void sendRemoveDevice(quint64 devHash, quint64 opaqueData) override;
    void sendConfirmReceivingDeviceDeleted() override;
    void updateChatLastReadPtr(quint64 opaqueData, quint64 chatId, qint64 lastReadMessageId) override;
    void getChatUnreadMessageCount(quint64 opaqueData, quint64 chatId) override;
    void sendSetChatsLastReadServiceMessageForDevice(
        quint64 opaqueData, const QList<QPair<qint64, QByteArray>> &serviceMessageLastReadPointers) override;
    void sendMoveChatDeviceHorizons(quint64 opaqueData,
                                    const QList<ChatFirstMessagesInfo> &chatFirstMessagesInfos) override;
    void sendNonSecretChatMessage(quint64 opaqueData, const NonSecretChatMessage &message) override;
    void sendGetPreviewForUrl(quint64 opaqueData, const QByteArray &url, quint32 timeout) override;
    void sendSMAPIRenewToken(quint64 opaqueData) override;
    void sendDeleteMessages(quint64 opaqueData, const QList<DeletedMessage> &messages, bool deleteEverywhere) override;
    void getModifiedChatsInfoV4(quint64 opaqueData, const QDateTime &time) override;
    void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) override;
    void sendCheckLoginV2(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendCheckLogin(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendNewUserV2(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                       FrontendConnectionInterface::NewLoginType loginType) override;
    void sendNewUser(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                     FrontendConnectionInterface::NewLoginType loginType) override;
    void sendNewUserLoginWithoutCaptcha(quint64 opaqueData, const QByteArray &param1,
                                        const QByteArray &param2) override;
    void sendContinueSessionV2(quint64 opaqueData, const QByteArray &sessionId) override;
    void sendContinueSession(quint64 opaqueData, const QByteArray &sessionId) override;
    void sendNewUserVerify(quint64 opaqueData, const QByteArray &verifyCode) override;
    void sendChangeCaptcha(quint64 opaqueData = 0) override;
    void sendRepeatCode(quint64 opaqueData = 0) override;
    void sendCertReq(quint64 opaqueData, const QByteArray &loginCertReq, const QByteArray &encCertReq) override;
    void sendCertMake(quint64 opaqueData, quint64 reqId) override;
    void sendSetAccount2FAKey(quint64 opaqueData, const QByteArray &secretKey, const QByteArray &newKeyVerificationCode,
                              const QByteArray &oldKeyVerificationCode) override;
    void sendIsTwoFAEnabled(quint64 opaqueData) override;
    void sendChangeLoginPassword(quint64 opaqueData, const QByteArray &oldPassword,
                                 const QByteArray &newPassword) override;
    void sendAddToContactList(quint64 opaqueData, const QByteArray &contactLoginHash) override;
    void sendRemoveFromContactList(quint64 opaqueData, const QByteArray &contactLoginHash) override;
    void sendGetContactList(quint64 opaqueData, quint64 lastUpdateTimestamp) override;
    void sendGetBlockedContactsList(quint64 opaqueData) override;
    void sendAddContactToBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash) override;
    void sendRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash) override;
    void sendActivityStatus(const QByteArray &receiverHash, ushort status) override;
    void sendGroupActivityStatus(const QList<QByteArray> &receiversHash, qint64 serverGroupId, ushort status) override;
    void sendGetUserVCardV2(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendGetUserAvatar(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendSetUserVCardV2(quint64 opaqueData, const QByteArray &vCard, const QByteArray &encodedAvatar,
                            const QList<QByteArray> &contactsHashes) override;
    void sendSaveContactVCard(quint64 opaqueData, const QByteArray &loginHash, const QByteArray &vCard,
                              const QByteArray &encodedAvatar) override;
    void sendGetContactVCard(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendGetContactAvatar(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendImportContacts(const ImportContactsSessionRequestNetworkData &data) override;
    void sendNewGroupChatV4(quint64 opaqueData, const QByteArray &groupChatName, const QByteArray &groupChatBigAvatar,
                            const QByteArray &groupChatSmallAvatar,
                            const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription,
                            qint64 chatPropertiesBits, const QByteArray &creatorDescription) override;
    void sendCreateOrJoinNewGroupChat(quint64 opaqueData, const CreateOrJoinNewGroupChatData &data) override;
    void sendGetGroupChatV4(quint64 opaqueData, qint64 groupId) override;
    void sendGetGroupAvatarV2(quint64 opaqueData, qint64 groupId) override;
    void sendUpdateGroupAvatarV2(quint64 opaqueData, qint64 groupId, const QByteArray &groupChatBigAvatar,
                                 const QByteArray &groupChatSmallAvatar) override;
    void sendUpdateGroupName(quint64 opaqueData, qint64 groupId, const QByteArray &groupName) override;
    void sendAddNewGroupChatUserV2(quint64 opaqueData, qint64 groupId, const QByteArray &newUser,
                                   const QByteArray &newUserDescription) override;
    void sendDeleteGroupChatUser(quint64 opaqueData, qint64 groupId, const QByteArray &deletedUser) override;
    void sendUpdateGroupChatMembers(quint64 opaqueData, qint64 groupId,
                                    const QList<QPair<QByteArray, QByteArray>> &membersToAddWithDescription,
                                    const QList<QByteArray> &membersToRemove) override;
    void sendSetGroupChatAdmin(quint64 opaqueData, qint64 groupId, const QByteArray &user, bool set) override;
    void sendSetGroupChatMute(quint64 opaqueData, qint64 groupId, bool mute) override;
    void sendAcceptGroupChatInvite(quint64 opaqueData, qint64 groupId) override;
    void sendUnsubscribeGroupChat(quint64 opaqueData, qint64 groupId) override;
    void sendCloseGroupChat(quint64 opaqueData, qint64 serverGroupId) override;
    void sendGetUserGroupChats(quint64 opaqueData) override;
    void sendScreenshotTaken(quint64 opaqueData, qint64 groupId, const QByteArray &user) override;
    void sendCheckAndGetChatInfoIfChanged(quint64 opaqueData, qint64 groupId, quint64 knownHashOfMembers,
                                          quint64 knownHashOfSmallAvatar, quint64 knownHashOfChatName) override;
    void sendGetChatInfoByChatId(quint64 opaqueData, qint64 groupId) override;
    void sendGetLinkedChatInfoByUrl(quint64 opaqueData, const QByteArray &url) override;
    void sendGetChatCommentsInfoByUrl(quint64 opaqueData, const QByteArray &url) override;
    void sendGetChatMembersInfoV2(quint64 opaqueData, qint64 chatId, quint64 knownCertificatesHash) override;
    void sendWhichUrl(quint64 opaqueData, const QByteArray &url, const QByteArray &normalizedUrl) override;
    void sendGetChatInfoByChatUrl(quint64 opaqueData, const QByteArray &url) override;
    void sendGetShortUrlToChat(quint64 opaqueData, qint64 chatId) override;
    void sendJoinToChat(quint64 opaqueData, qint64 chatId, qint64 key, const QByteArray &referrer,
                        bool temporary) override;
    void sendNewSingleChat(quint64 opaqueData, const QByteArray &otherLoginHash, qint64 chatPropertiesBits) override;
    void sendDeleteGroupChat(quint64 opaqueData, qint64 groupId) override;
    void sendDeleteChatForAll(quint64 opaqueData, qint64 groupId) override;
    void sendMessagingErrorInfo(quint64 opaqueData, const MessagingErrorInfo &info) override;
    void sendSaveAppleVoipToken(quint64 opaqueData, const QByteArray &tokenAppleVoip, qint64 salt) override;
    void sendSaveDeviceTokenV2(quint64 opaqueData, EPushTokenType tokenType, const QByteArray &token,
                               qint64 salt) override;
    void sendClientCall(quint64 callId, const QByteArray &callingLoginHash, quint64 oldCallId,
                        quint64 oldOtherPartyDeviceHash, const QByteArray &callExtraData) override;
    void sendReadyForReceiveDirectCall(quint64 callId, const QHostAddress &ha, ushort udpPort,
                                       quint64 resultCode) override;
    void sendIncreaseCallTimers(quint64 callId, uint seconds) override;
    void sendClientDirectCallBackPortReady(quint64 callId, const QHostAddress &udpAddress, ushort port) override;
    void sendReadyContinueOutgoingDirectCall(quint64 callId, const QHostAddress &udpAddress, ushort port) override;
    void sendCallEstablished(quint64 callId) override;
    void sendCallUnestablished(quint64 callId) override;
    void sendBreakCall(quint64 callId, quint64 reason) override;
    void sendCallBusy(quint64 callId) override;
    void sendCallReject(quint64 callId) override;
    void sendCallClientError(quint64 callId) override;
    void sendAcceptIncomingCallViaPush(quint64 callId) override;
    void sendRejectIncomingCallViaPush(quint64 callId) override;
    void sendStartCall(quint64 opaqueData, const QByteArray &calleeLoginHash) override;
    void sendAcceptCall(quint64 opaqueData, quint64 callId) override;
    void sendStartGroupCall(quint64 opaqueData, qint64 groupId) override;
    void sendGroupCallReject(quint64 groupCallId) override;
    void sendGetGroupCallActiveMembers(quint64 opaqueData, quint64 groupCallId) override;
    void sendGetGroupCallServerKeys(quint64 groupCallId) override;
    void sendRequestGroupCallEncryptionKey(quint64 groupCallId) override;
    void sendGetGroupCallEncryptionKeyResult(quint64 groupCallId, QByteArray loginHash, quint64 deviceHash,
                                             QByteArray encryptionKey) override;
    void cancelRequests(const QList<quint64> &opaques) override;
    void setCachedClientSettings(const QMap<QString, QString> &settings, quint64 hash) override;

protected:
    bool doInitialize() override;

private:
    void record(const char *name, QVariantList arguments);

    std::unique_ptr<CoreThreadPool> threads_;
    CallLog log_;
    mutable QMutex lock_;
    Answers answers_;
    std::atomic<qint32> connectionState_ {ConnectionDisconnected};
    std::atomic<qint32> clientState_ {StateDisconnected};
    std::atomic<quint64> opaque_ {kFirstOpaqueBase};
    std::atomic<bool> initializeResult_ {true};
};

// Logged as arguments; the connection itself never needs them in a QVariant.
Q_DECLARE_METATYPE(NonSecretChatMessage)
Q_DECLARE_METATYPE(DeletedMessage)
