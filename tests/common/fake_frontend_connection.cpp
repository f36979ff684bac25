#include "fake_frontend_connection.h"

#include "core/utils/corethread.h"

#include <QMutexLocker>
#include <QThread>

FakeFrontendConnection::FakeFrontendConnection()
    : FrontendConnectionInterface(false), threads_(std::make_unique<CoreThreadPool>())
{
    // The types the components send and receive queued; the real connection registers the same.
    qRegisterMetaType<FrontendConnectionInterface::FrontendConnectionState>();
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>();
    qRegisterMetaType<FrontendConnectionInterface::NewLoginType>();
    qRegisterMetaType<FrontendConnectionInterface::CommandAfterConnect>();
    qRegisterMetaType<FrontendConnectionInterface::EPushTokenType>("EPushTokenType");
    qRegisterMetaType<FrontendConnectionInterface::EPushTokenType>();
    qRegisterMetaType<QHostAddress>();
    qRegisterMetaType<QList<DeviceInfo>>();
    qRegisterMetaType<QList<qint64>>();
    qRegisterMetaType<QList<quint64>>();
    qRegisterMetaType<std::optional<QList<Messenger::ChatUserInfoData>>>();
    qRegisterMetaType<QList<ModifiedChatsInfoV6Item>>();
    qRegisterMetaType<GetChatMessagesRawResult::MessageData>();
    qRegisterMetaType<ReadPointerData>();
    qRegisterMetaType<CertMakeResultParams>();
    qRegisterMetaType<QList<ContactListRecord>>();
    qRegisterMetaType<ImportContactsSessionRequestNetworkData>();
    qRegisterMetaType<CreateOrJoinNewGroupChatData>();
    qRegisterMetaType<GetGroupChatResultParamsV4>();
    qRegisterMetaType<CheckAndGetChatInfoIfChangedResultParams>();
    qRegisterMetaType<ChatInfoParams>();
    qRegisterMetaType<ChatCommentsInfoParams>();
    qRegisterMetaType<QList<ChatFirstMessagesInfo>>();
    qRegisterMetaType<CallDefinitionParams>("CallDefinitionParams");
    qRegisterMetaType<ServerCallParams>("ServerCallParams");
    qRegisterMetaType<ClientCallResultParams>("ClientCallResultParams");
    qRegisterMetaType<GroupCallServerKeysParams>("GroupCallServerKeysParams");
    qRegisterMetaType<MessagingErrorInfo>("MessagingErrorInfo");

    moveToThread(threads_->thread(CoreThreadPool::ServerConnectionThread).get());
}

FakeFrontendConnection::~FakeFrontendConnection()
{
    deinitialize();
    threads_->dismissThreads();
}

void FakeFrontendConnection::setConnectionState(FrontendConnectionInterface::ConnectionState state, bool emitSignal)
{
    connectionState_.store(state);
    if (emitSignal)
        emit callbackConnectionStateChanged(state);
}

void FakeFrontendConnection::setClientState(FrontendConnectionInterface::FrontendConnectionState state, bool emitSignal)
{
    clientState_.store(state);
    if (emitSignal)
        emit callbackStateChanged(state);
}

FakeFrontendConnection::Answers FakeFrontendConnection::answers() const
{
    QMutexLocker locker(&lock_);
    return answers_;
}

void FakeFrontendConnection::setAnswers(const Answers &answers)
{
    QMutexLocker locker(&lock_);
    answers_ = answers;
}

void FakeFrontendConnection::setTestMarkInstalled(bool installed)
{
    QMutexLocker locker(&lock_);
    answers_.testMarkInstalled = installed;
}

void FakeFrontendConnection::setServerTextMark(const QString &mark)
{
    QMutexLocker locker(&lock_);
    answers_.serverTextMark = mark;
}

void FakeFrontendConnection::setSocketSslConfiguration(const QSslConfiguration &configuration)
{
    QMutexLocker locker(&lock_);
    answers_.socketSslConfiguration = configuration;
}

void FakeFrontendConnection::resetOpaque(quint64 base)
{
    opaque_.store(base);
}

void FakeFrontendConnection::setInitializeResult(bool result)
{
    initializeResult_.store(result);
}

bool FakeFrontendConnection::setInitialized(bool initialized)
{
    if (initialized && !isInitialized())
        return initialize();
    if (!initialized)
        deinitialize();
    return isInitialized() == initialized;
}

bool FakeFrontendConnection::doInitialize()
{
    return initializeResult_.load() && FrontendConnectionInterface::doInitialize();
}

void FakeFrontendConnection::record(const char *name, QVariantList arguments)
{
    log_.record(name, std::move(arguments), QThread::currentThread() == thread());
}

FrontendConnectionInterface::ConnectionState FakeFrontendConnection::getConnectionState()
{
    return ConnectionState(connectionState_.load());
}

FrontendConnectionInterface::FrontendConnectionState FakeFrontendConnection::getClientState()
{
    return FrontendConnectionState(clientState_.load());
}

quint64 FakeFrontendConnection::getUniqueOpaque()
{
    return ++opaque_;
}

bool FakeFrontendConnection::isTestMarkInstalled()
{
    return answers().testMarkInstalled;
}

QSslConfiguration FakeFrontendConnection::getSocketSslConfiguration()
{
    return answers().socketSslConfiguration;
}

QByteArray FakeFrontendConnection::getServerUntrustedRootCert()
{
    return answers().serverUntrustedRootCert;
}

quint8 FakeFrontendConnection::getDeviceCount()
{
    return answers().deviceCount;
}

QByteArray FakeFrontendConnection::getLogin()
{
    return answers().login;
}

QList<DeviceInfo> FakeFrontendConnection::getDeviceList()
{
    return answers().deviceList;
}

qint32 FakeFrontendConnection::getNatType()
{
    return answers().natType;
}

QHostAddress FakeFrontendConnection::getSocketLocalAddress()
{
    return answers().socketLocalAddress;
}

QHostAddress FakeFrontendConnection::getSocketPeerAddress()
{
    return answers().socketPeerAddress;
}

QString FakeFrontendConnection::getPublicIpAddress()
{
    return answers().publicIpAddress;
}

quint8 FakeFrontendConnection::getTestMark()
{
    return answers().testMark;
}

QString FakeFrontendConnection::getServerTextMark()
{
    return answers().serverTextMark;
}

quint32 FakeFrontendConnection::getBuildVersion()
{
    return answers().buildVersion;
}

qint64 FakeFrontendConnection::getTimeDelta()
{
    return answers().timeDelta;
}

void FakeFrontendConnection::setHostName(const QString &hostName)
{
    record("setHostName", {QVariant::fromValue(hostName)});
}

void FakeFrontendConnection::setPort(quint16 port)
{
    record("setPort", {QVariant::fromValue(port)});
}

void FakeFrontendConnection::setLogin(const QByteArray &login)
{
    record("setLogin", {QVariant::fromValue(login)});
}

void FakeFrontendConnection::setNewLoginType(FrontendConnectionInterface::NewLoginType type)
{
    record("setNewLoginType", {QVariant::fromValue(type)});
}

void FakeFrontendConnection::setDeviceHash(quint64 deviceHash)
{
    record("setDeviceHash", {QVariant::fromValue(deviceHash)});
}

void FakeFrontendConnection::setDevName(const QByteArray &deviceName)
{
    record("setDevName", {QVariant::fromValue(deviceName)});
}

void FakeFrontendConnection::setDevUniqueHash(const QByteArray &deviceUniqueHash)
{
    record("setDevUniqueHash", {QVariant::fromValue(deviceUniqueHash)});
}

void FakeFrontendConnection::setOwnCertsHash(quint64 hash)
{
    record("setOwnCertsHash", {QVariant::fromValue(hash)});
}

void FakeFrontendConnection::setOSVersionString(const QByteArray &osVersion)
{
    record("setOSVersionString", {QVariant::fromValue(osVersion)});
}

void FakeFrontendConnection::setPassword(const QByteArray &password)
{
    record("setPassword", {QVariant::fromValue(password)});
}

void FakeFrontendConnection::setTwoFAValidationCode(const QByteArray &code)
{
    record("setTwoFAValidationCode", {QVariant::fromValue(code)});
}

void FakeFrontendConnection::setTestMark(quint8 testMark)
{
    record("setTestMark", {QVariant::fromValue(testMark)});
}

void FakeFrontendConnection::setBuildVersion(quint32 buildVersion)
{
    record("setBuildVersion", {QVariant::fromValue(buildVersion)});
}

void FakeFrontendConnection::setIosXcodeVersion(bool value)
{
    record("setIosXcodeVersion", {QVariant::fromValue(value)});
}

void FakeFrontendConnection::setVerifyCode(const QString &code)
{
    record("setVerifyCode", {QVariant::fromValue(code)});
}

void FakeFrontendConnection::setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect command)
{
    record("setCommandAfterConnect", {QVariant::fromValue(command)});
}

void FakeFrontendConnection::setOptKillPrevious(bool killPrevious)
{
    record("setOptKillPrevious", {QVariant::fromValue(killPrevious)});
}

void FakeFrontendConnection::setOwnCertificate(const QByteArray &certificatePem)
{
    record("setOwnCertificate", {QVariant::fromValue(certificatePem)});
}

void FakeFrontendConnection::setOwnPrivateKey(const QByteArray &privateKeyPem)
{
    record("setOwnPrivateKey", {QVariant::fromValue(privateKeyPem)});
}

void FakeFrontendConnection::prepareForPasswordLogin(quint64 deviceHash, const QByteArray &deviceName,
                                                     const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                                     const QByteArray &login, const QByteArray &password,
                                                     const QByteArray &twoFACode)
{
    record("prepareForPasswordLogin",
           {QVariant::fromValue(deviceHash), QVariant::fromValue(deviceName), QVariant::fromValue(deviceUniqueHash),
            QVariant::fromValue(osVersion), QVariant::fromValue(login), QVariant::fromValue(password),
            QVariant::fromValue(twoFACode)});
}

void FakeFrontendConnection::prepareForCertLogin(quint64 deviceHash, const QByteArray &deviceName,
                                                 const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                                 const QByteArray &login, const QByteArray &privateKeyPem,
                                                 const QByteArray &certificatePem)
{
    record("prepareForCertLogin",
           {QVariant::fromValue(deviceHash), QVariant::fromValue(deviceName), QVariant::fromValue(deviceUniqueHash),
            QVariant::fromValue(osVersion), QVariant::fromValue(login), QVariant::fromValue(privateKeyPem),
            QVariant::fromValue(certificatePem)});
}

void FakeFrontendConnection::initSslConfiguration(const QString &hostName)
{
    record("initSslConfiguration", {QVariant::fromValue(hostName)});
}

void FakeFrontendConnection::setForcedInternalAddress(const QHostAddress &address)
{
    record("setForcedInternalAddress", {QVariant::fromValue(address)});
}

void FakeFrontendConnection::disconnectFromHost()
{
    record("disconnectFromHost", {});
}

void FakeFrontendConnection::connectToServer()
{
    record("connectToServer", {});
}

void FakeFrontendConnection::connectAndStartReconnectingIfNeed()
{
    record("connectAndStartReconnectingIfNeed", {});
}

void FakeFrontendConnection::backgroundReconnectiongMode()
{
    record("backgroundReconnectiongMode", {});
}

void FakeFrontendConnection::disconnectAndStopTrying()
{
    record("disconnectAndStopTrying", {});
}

void FakeFrontendConnection::sendGetEncryptionCertsV4(quint64 opaqueData, const QByteArray &receiverLogin,
                                                      quint64 hashOfKnownCertificates)
{
    record("sendGetEncryptionCertsV4",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(receiverLogin),
            QVariant::fromValue(hashOfKnownCertificates)});
}

void FakeFrontendConnection::sendGetGroupEncryptionCertsV4(quint64 opaqueData, qint64 serverGroupId,
                                                           quint64 hashOfKnownCertificates)
{
    record("sendGetGroupEncryptionCertsV4",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(serverGroupId),
            QVariant::fromValue(hashOfKnownCertificates)});
}

void FakeFrontendConnection::sendGetContentCert(quint64 opaqueData)
{
    record("sendGetContentCert", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendGetDeviceList(quint64 opaqueData)
{
    record("sendGetDeviceList", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendUpdateCurrentDeviceName(quint64 opaqueData, const QByteArray &newDeviceName)
{
    record("sendUpdateCurrentDeviceName", {QVariant::fromValue(opaqueData), QVariant::fromValue(newDeviceName)});
}

void FakeFrontendConnection::sendRemoveDevice(quint64 devHash, quint64 opaqueData)
{
    record("sendRemoveDevice", {QVariant::fromValue(devHash), QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendConfirmReceivingDeviceDeleted()
{
    record("sendConfirmReceivingDeviceDeleted", {});
}

void FakeFrontendConnection::updateChatLastReadPtr(quint64 opaqueData, quint64 chatId, qint64 lastReadMessageId)
{
    record("updateChatLastReadPtr",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(chatId), QVariant::fromValue(lastReadMessageId)});
}

void FakeFrontendConnection::getChatUnreadMessageCount(quint64 opaqueData, quint64 chatId)
{
    record("getChatUnreadMessageCount", {QVariant::fromValue(opaqueData), QVariant::fromValue(chatId)});
}

void FakeFrontendConnection::sendSetChatsLastReadServiceMessageForDevice(
    quint64 opaqueData, const QList<QPair<qint64, QByteArray>> &serviceMessageLastReadPointers)
{
    record("sendSetChatsLastReadServiceMessageForDevice",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(serviceMessageLastReadPointers)});
}

void FakeFrontendConnection::sendMoveChatDeviceHorizons(quint64 opaqueData,
                                                        const QList<ChatFirstMessagesInfo> &chatFirstMessagesInfos)
{
    record("sendMoveChatDeviceHorizons",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(chatFirstMessagesInfos)});
}

void FakeFrontendConnection::sendNonSecretChatMessage(quint64 opaqueData, const NonSecretChatMessage &message)
{
    record("sendNonSecretChatMessage", {QVariant::fromValue(opaqueData), QVariant::fromValue(message)});
}

void FakeFrontendConnection::sendGetPreviewForUrl(quint64 opaqueData, const QByteArray &url, quint32 timeout)
{
    record("sendGetPreviewForUrl",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(url), QVariant::fromValue(timeout)});
}

void FakeFrontendConnection::sendSMAPIRenewToken(quint64 opaqueData)
{
    record("sendSMAPIRenewToken", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendDeleteMessages(quint64 opaqueData, const QList<DeletedMessage> &messages,
                                                bool deleteEverywhere)
{
    record("sendDeleteMessages",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(messages), QVariant::fromValue(deleteEverywhere)});
}

void FakeFrontendConnection::getModifiedChatsInfoV4(quint64 opaqueData, const QDateTime &time)
{
    record("getModifiedChatsInfoV4", {QVariant::fromValue(opaqueData), QVariant::fromValue(time)});
}

void FakeFrontendConnection::setModifiedChatsInfoTimestamp(const QDateTime &timestamp)
{
    record("setModifiedChatsInfoTimestamp", {QVariant::fromValue(timestamp)});
}

void FakeFrontendConnection::sendCheckLoginV2(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendCheckLoginV2", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendCheckLogin(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendCheckLogin", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendNewUserV2(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                                           FrontendConnectionInterface::NewLoginType loginType)
{
    record("sendNewUserV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(param1), QVariant::fromValue(param2),
            QVariant::fromValue(loginType)});
}

void FakeFrontendConnection::sendNewUser(quint64 opaqueData, const QByteArray &param1, const QByteArray &param2,
                                         FrontendConnectionInterface::NewLoginType loginType)
{
    record("sendNewUser",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(param1), QVariant::fromValue(param2),
            QVariant::fromValue(loginType)});
}

void FakeFrontendConnection::sendNewUserLoginWithoutCaptcha(quint64 opaqueData, const QByteArray &param1,
                                                            const QByteArray &param2)
{
    record("sendNewUserLoginWithoutCaptcha",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(param1), QVariant::fromValue(param2)});
}

void FakeFrontendConnection::sendContinueSessionV2(quint64 opaqueData, const QByteArray &sessionId)
{
    record("sendContinueSessionV2", {QVariant::fromValue(opaqueData), QVariant::fromValue(sessionId)});
}

void FakeFrontendConnection::sendContinueSession(quint64 opaqueData, const QByteArray &sessionId)
{
    record("sendContinueSession", {QVariant::fromValue(opaqueData), QVariant::fromValue(sessionId)});
}

void FakeFrontendConnection::sendNewUserVerify(quint64 opaqueData, const QByteArray &verifyCode)
{
    record("sendNewUserVerify", {QVariant::fromValue(opaqueData), QVariant::fromValue(verifyCode)});
}

void FakeFrontendConnection::sendChangeCaptcha(quint64 opaqueData)
{
    record("sendChangeCaptcha", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendRepeatCode(quint64 opaqueData)
{
    record("sendRepeatCode", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendCertReq(quint64 opaqueData, const QByteArray &loginCertReq,
                                         const QByteArray &encCertReq)
{
    record("sendCertReq",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(loginCertReq), QVariant::fromValue(encCertReq)});
}

void FakeFrontendConnection::sendCertMake(quint64 opaqueData, quint64 reqId)
{
    record("sendCertMake", {QVariant::fromValue(opaqueData), QVariant::fromValue(reqId)});
}

void FakeFrontendConnection::sendSetAccount2FAKey(quint64 opaqueData, const QByteArray &secretKey,
                                                  const QByteArray &newKeyVerificationCode,
                                                  const QByteArray &oldKeyVerificationCode)
{
    record("sendSetAccount2FAKey",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(secretKey),
            QVariant::fromValue(newKeyVerificationCode), QVariant::fromValue(oldKeyVerificationCode)});
}

void FakeFrontendConnection::sendIsTwoFAEnabled(quint64 opaqueData)
{
    record("sendIsTwoFAEnabled", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendChangeLoginPassword(quint64 opaqueData, const QByteArray &oldPassword,
                                                     const QByteArray &newPassword)
{
    record("sendChangeLoginPassword",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(oldPassword), QVariant::fromValue(newPassword)});
}

void FakeFrontendConnection::sendAddToContactList(quint64 opaqueData, const QByteArray &contactLoginHash)
{
    record("sendAddToContactList", {QVariant::fromValue(opaqueData), QVariant::fromValue(contactLoginHash)});
}

void FakeFrontendConnection::sendRemoveFromContactList(quint64 opaqueData, const QByteArray &contactLoginHash)
{
    record("sendRemoveFromContactList", {QVariant::fromValue(opaqueData), QVariant::fromValue(contactLoginHash)});
}

void FakeFrontendConnection::sendGetContactList(quint64 opaqueData, quint64 lastUpdateTimestamp)
{
    record("sendGetContactList", {QVariant::fromValue(opaqueData), QVariant::fromValue(lastUpdateTimestamp)});
}

void FakeFrontendConnection::sendGetBlockedContactsList(quint64 opaqueData)
{
    record("sendGetBlockedContactsList", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendAddContactToBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash)
{
    record("sendAddContactToBlockList", {QVariant::fromValue(opaqueData), QVariant::fromValue(contactCredentialHash)});
}

void FakeFrontendConnection::sendRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &contactCredentialHash)
{
    record("sendRemoveContactFromBlockList",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(contactCredentialHash)});
}

void FakeFrontendConnection::sendActivityStatus(const QByteArray &receiverHash, ushort status)
{
    record("sendActivityStatus", {QVariant::fromValue(receiverHash), QVariant::fromValue(status)});
}

void FakeFrontendConnection::sendGroupActivityStatus(const QList<QByteArray> &receiversHash, qint64 serverGroupId,
                                                     ushort status)
{
    record("sendGroupActivityStatus",
           {QVariant::fromValue(receiversHash), QVariant::fromValue(serverGroupId), QVariant::fromValue(status)});
}

void FakeFrontendConnection::sendGetUserVCardV2(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendGetUserVCardV2", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendGetUserAvatar(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendGetUserAvatar", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendSetUserVCardV2(quint64 opaqueData, const QByteArray &vCard,
                                                const QByteArray &encodedAvatar,
                                                const QList<QByteArray> &contactsHashes)
{
    record("sendSetUserVCardV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(vCard), QVariant::fromValue(encodedAvatar),
            QVariant::fromValue(contactsHashes)});
}

void FakeFrontendConnection::sendSaveContactVCard(quint64 opaqueData, const QByteArray &loginHash,
                                                  const QByteArray &vCard, const QByteArray &encodedAvatar)
{
    record("sendSaveContactVCard",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash), QVariant::fromValue(vCard),
            QVariant::fromValue(encodedAvatar)});
}

void FakeFrontendConnection::sendGetContactVCard(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendGetContactVCard", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendGetContactAvatar(quint64 opaqueData, const QByteArray &loginHash)
{
    record("sendGetContactAvatar", {QVariant::fromValue(opaqueData), QVariant::fromValue(loginHash)});
}

void FakeFrontendConnection::sendImportContacts(const ImportContactsSessionRequestNetworkData &data)
{
    record("sendImportContacts", {QVariant::fromValue(data)});
}

void FakeFrontendConnection::sendNewGroupChatV4(
    quint64 opaqueData, const QByteArray &groupChatName, const QByteArray &groupChatBigAvatar,
    const QByteArray &groupChatSmallAvatar,
    const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription, qint64 chatPropertiesBits,
    const QByteArray &creatorDescription)
{
    record("sendNewGroupChatV4",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupChatName),
            QVariant::fromValue(groupChatBigAvatar), QVariant::fromValue(groupChatSmallAvatar),
            QVariant::fromValue(groupChatMembersHashAndDescription), QVariant::fromValue(chatPropertiesBits),
            QVariant::fromValue(creatorDescription)});
}

void FakeFrontendConnection::sendCreateOrJoinNewGroupChat(quint64 opaqueData, const CreateOrJoinNewGroupChatData &data)
{
    record("sendCreateOrJoinNewGroupChat", {QVariant::fromValue(opaqueData), QVariant::fromValue(data)});
}

void FakeFrontendConnection::sendGetGroupChatV4(quint64 opaqueData, qint64 groupId)
{
    record("sendGetGroupChatV4", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendGetGroupAvatarV2(quint64 opaqueData, qint64 groupId)
{
    record("sendGetGroupAvatarV2", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendUpdateGroupAvatarV2(quint64 opaqueData, qint64 groupId,
                                                     const QByteArray &groupChatBigAvatar,
                                                     const QByteArray &groupChatSmallAvatar)
{
    record("sendUpdateGroupAvatarV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(groupChatBigAvatar),
            QVariant::fromValue(groupChatSmallAvatar)});
}

void FakeFrontendConnection::sendUpdateGroupName(quint64 opaqueData, qint64 groupId, const QByteArray &groupName)
{
    record("sendUpdateGroupName",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(groupName)});
}

void FakeFrontendConnection::sendAddNewGroupChatUserV2(quint64 opaqueData, qint64 groupId, const QByteArray &newUser,
                                                       const QByteArray &newUserDescription)
{
    record("sendAddNewGroupChatUserV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(newUser),
            QVariant::fromValue(newUserDescription)});
}

void FakeFrontendConnection::sendDeleteGroupChatUser(quint64 opaqueData, qint64 groupId, const QByteArray &deletedUser)
{
    record("sendDeleteGroupChatUser",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(deletedUser)});
}

void FakeFrontendConnection::sendUpdateGroupChatMembers(
    quint64 opaqueData, qint64 groupId, const QList<QPair<QByteArray, QByteArray>> &membersToAddWithDescription,
    const QList<QByteArray> &membersToRemove)
{
    record("sendUpdateGroupChatMembers",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId),
            QVariant::fromValue(membersToAddWithDescription), QVariant::fromValue(membersToRemove)});
}

void FakeFrontendConnection::sendSetGroupChatAdmin(quint64 opaqueData, qint64 groupId, const QByteArray &user, bool set)
{
    record("sendSetGroupChatAdmin",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(user),
            QVariant::fromValue(set)});
}

void FakeFrontendConnection::sendSetGroupChatMute(quint64 opaqueData, qint64 groupId, bool mute)
{
    record("sendSetGroupChatMute",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(mute)});
}

void FakeFrontendConnection::sendAcceptGroupChatInvite(quint64 opaqueData, qint64 groupId)
{
    record("sendAcceptGroupChatInvite", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendUnsubscribeGroupChat(quint64 opaqueData, qint64 groupId)
{
    record("sendUnsubscribeGroupChat", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendCloseGroupChat(quint64 opaqueData, qint64 serverGroupId)
{
    record("sendCloseGroupChat", {QVariant::fromValue(opaqueData), QVariant::fromValue(serverGroupId)});
}

void FakeFrontendConnection::sendGetUserGroupChats(quint64 opaqueData)
{
    record("sendGetUserGroupChats", {QVariant::fromValue(opaqueData)});
}

void FakeFrontendConnection::sendScreenshotTaken(quint64 opaqueData, qint64 groupId, const QByteArray &user)
{
    record("sendScreenshotTaken",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(user)});
}

void FakeFrontendConnection::sendCheckAndGetChatInfoIfChanged(quint64 opaqueData, qint64 groupId,
                                                              quint64 knownHashOfMembers,
                                                              quint64 knownHashOfSmallAvatar,
                                                              quint64 knownHashOfChatName)
{
    record("sendCheckAndGetChatInfoIfChanged",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId), QVariant::fromValue(knownHashOfMembers),
            QVariant::fromValue(knownHashOfSmallAvatar), QVariant::fromValue(knownHashOfChatName)});
}

void FakeFrontendConnection::sendGetChatInfoByChatId(quint64 opaqueData, qint64 groupId)
{
    record("sendGetChatInfoByChatId", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendGetLinkedChatInfoByUrl(quint64 opaqueData, const QByteArray &url)
{
    record("sendGetLinkedChatInfoByUrl", {QVariant::fromValue(opaqueData), QVariant::fromValue(url)});
}

void FakeFrontendConnection::sendGetChatCommentsInfoByUrl(quint64 opaqueData, const QByteArray &url)
{
    record("sendGetChatCommentsInfoByUrl", {QVariant::fromValue(opaqueData), QVariant::fromValue(url)});
}

void FakeFrontendConnection::sendGetChatMembersInfoV2(quint64 opaqueData, qint64 chatId, quint64 knownCertificatesHash)
{
    record("sendGetChatMembersInfoV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(chatId), QVariant::fromValue(knownCertificatesHash)});
}

void FakeFrontendConnection::sendWhichUrl(quint64 opaqueData, const QByteArray &url, const QByteArray &normalizedUrl)
{
    record("sendWhichUrl",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(url), QVariant::fromValue(normalizedUrl)});
}

void FakeFrontendConnection::sendGetChatInfoByChatUrl(quint64 opaqueData, const QByteArray &url)
{
    record("sendGetChatInfoByChatUrl", {QVariant::fromValue(opaqueData), QVariant::fromValue(url)});
}

void FakeFrontendConnection::sendGetShortUrlToChat(quint64 opaqueData, qint64 chatId)
{
    record("sendGetShortUrlToChat", {QVariant::fromValue(opaqueData), QVariant::fromValue(chatId)});
}

void FakeFrontendConnection::sendJoinToChat(quint64 opaqueData, qint64 chatId, qint64 key, const QByteArray &referrer,
                                            bool temporary)
{
    record("sendJoinToChat",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(chatId), QVariant::fromValue(key),
            QVariant::fromValue(referrer), QVariant::fromValue(temporary)});
}

void FakeFrontendConnection::sendNewSingleChat(quint64 opaqueData, const QByteArray &otherLoginHash,
                                               qint64 chatPropertiesBits)
{
    record("sendNewSingleChat",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(otherLoginHash),
            QVariant::fromValue(chatPropertiesBits)});
}

void FakeFrontendConnection::sendDeleteGroupChat(quint64 opaqueData, qint64 groupId)
{
    record("sendDeleteGroupChat", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendDeleteChatForAll(quint64 opaqueData, qint64 groupId)
{
    record("sendDeleteChatForAll", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendMessagingErrorInfo(quint64 opaqueData, const MessagingErrorInfo &info)
{
    record("sendMessagingErrorInfo", {QVariant::fromValue(opaqueData), QVariant::fromValue(info)});
}

void FakeFrontendConnection::sendSaveAppleVoipToken(quint64 opaqueData, const QByteArray &tokenAppleVoip, qint64 salt)
{
    record("sendSaveAppleVoipToken",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(tokenAppleVoip), QVariant::fromValue(salt)});
}

void FakeFrontendConnection::sendSaveDeviceTokenV2(quint64 opaqueData, EPushTokenType tokenType,
                                                   const QByteArray &token, qint64 salt)
{
    record("sendSaveDeviceTokenV2",
           {QVariant::fromValue(opaqueData), QVariant::fromValue(tokenType), QVariant::fromValue(token),
            QVariant::fromValue(salt)});
}

void FakeFrontendConnection::sendClientCall(quint64 callId, const QByteArray &callingLoginHash, quint64 oldCallId,
                                            quint64 oldOtherPartyDeviceHash, const QByteArray &callExtraData)
{
    record("sendClientCall",
           {QVariant::fromValue(callId), QVariant::fromValue(callingLoginHash), QVariant::fromValue(oldCallId),
            QVariant::fromValue(oldOtherPartyDeviceHash), QVariant::fromValue(callExtraData)});
}

void FakeFrontendConnection::sendReadyForReceiveDirectCall(quint64 callId, const QHostAddress &ha, ushort udpPort,
                                                           quint64 resultCode)
{
    record("sendReadyForReceiveDirectCall",
           {QVariant::fromValue(callId), QVariant::fromValue(ha), QVariant::fromValue(udpPort),
            QVariant::fromValue(resultCode)});
}

void FakeFrontendConnection::sendIncreaseCallTimers(quint64 callId, uint seconds)
{
    record("sendIncreaseCallTimers", {QVariant::fromValue(callId), QVariant::fromValue(seconds)});
}

void FakeFrontendConnection::sendClientDirectCallBackPortReady(quint64 callId, const QHostAddress &udpAddress,
                                                               ushort port)
{
    record("sendClientDirectCallBackPortReady",
           {QVariant::fromValue(callId), QVariant::fromValue(udpAddress), QVariant::fromValue(port)});
}

void FakeFrontendConnection::sendReadyContinueOutgoingDirectCall(quint64 callId, const QHostAddress &udpAddress,
                                                                 ushort port)
{
    record("sendReadyContinueOutgoingDirectCall",
           {QVariant::fromValue(callId), QVariant::fromValue(udpAddress), QVariant::fromValue(port)});
}

void FakeFrontendConnection::sendCallEstablished(quint64 callId)
{
    record("sendCallEstablished", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendCallUnestablished(quint64 callId)
{
    record("sendCallUnestablished", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendBreakCall(quint64 callId, quint64 reason)
{
    record("sendBreakCall", {QVariant::fromValue(callId), QVariant::fromValue(reason)});
}

void FakeFrontendConnection::sendCallBusy(quint64 callId)
{
    record("sendCallBusy", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendCallReject(quint64 callId)
{
    record("sendCallReject", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendCallClientError(quint64 callId)
{
    record("sendCallClientError", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendAcceptIncomingCallViaPush(quint64 callId)
{
    record("sendAcceptIncomingCallViaPush", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendRejectIncomingCallViaPush(quint64 callId)
{
    record("sendRejectIncomingCallViaPush", {QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendStartCall(quint64 opaqueData, const QByteArray &calleeLoginHash)
{
    record("sendStartCall", {QVariant::fromValue(opaqueData), QVariant::fromValue(calleeLoginHash)});
}

void FakeFrontendConnection::sendAcceptCall(quint64 opaqueData, quint64 callId)
{
    record("sendAcceptCall", {QVariant::fromValue(opaqueData), QVariant::fromValue(callId)});
}

void FakeFrontendConnection::sendStartGroupCall(quint64 opaqueData, qint64 groupId)
{
    record("sendStartGroupCall", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupId)});
}

void FakeFrontendConnection::sendGroupCallReject(quint64 groupCallId)
{
    record("sendGroupCallReject", {QVariant::fromValue(groupCallId)});
}

void FakeFrontendConnection::sendGetGroupCallActiveMembers(quint64 opaqueData, quint64 groupCallId)
{
    record("sendGetGroupCallActiveMembers", {QVariant::fromValue(opaqueData), QVariant::fromValue(groupCallId)});
}

void FakeFrontendConnection::sendGetGroupCallServerKeys(quint64 groupCallId)
{
    record("sendGetGroupCallServerKeys", {QVariant::fromValue(groupCallId)});
}

void FakeFrontendConnection::sendRequestGroupCallEncryptionKey(quint64 groupCallId)
{
    record("sendRequestGroupCallEncryptionKey", {QVariant::fromValue(groupCallId)});
}

void FakeFrontendConnection::sendGetGroupCallEncryptionKeyResult(quint64 groupCallId, QByteArray loginHash,
                                                                 quint64 deviceHash, QByteArray encryptionKey)
{
    record("sendGetGroupCallEncryptionKeyResult",
           {QVariant::fromValue(groupCallId), QVariant::fromValue(loginHash), QVariant::fromValue(deviceHash),
            QVariant::fromValue(encryptionKey)});
}

void FakeFrontendConnection::cancelRequests(const QList<quint64> &opaques)
{
    record("cancelRequests", {QVariant::fromValue(opaques)});
}

void FakeFrontendConnection::setCachedClientSettings(const QMap<QString, QString> &settings, quint64 hash)
{
    record("setCachedClientSettings", {QVariant::fromValue(settings), QVariant::fromValue(hash)});
}

#include "moc_fake_frontend_connection.cpp"
