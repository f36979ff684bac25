#pragma once

#include "core/network/command_stream.h"
#include "core/network/connection_helper.h"
#include "core/network/frame_payload_reader.h"
#include "core/network/frontend_connection_interface.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSslError>

#include <atomic>
#include <functional>
#include <memory>

class CoreThread;
class QIODevice;
class NetworkManagerInterface;
class QSslSocket;
class QTimer;

namespace CoreApi {
class StateDispatcherInterface;
} // namespace CoreApi

namespace zorbel::settings {
class Settings;
} // namespace zorbel::settings

// Every line of the connection, the " #NETSTAT" progress lines included.
Q_DECLARE_LOGGING_CATEGORY(lcFrontendConnection)
// Declared for the network statistics; nothing writes to it.
Q_DECLARE_LOGGING_CATEGORY(lcNetStat)

// The connection to the frontend server: its TLS socket, its states, the watchdogs of its waiting
// requests and its sign-in material. Lives on ServerConnectionThread; every slot runs there.
class FrontendConnection : public FrontendConnectionInterface, public ConnectionHelper<FrontendConnection>
{
    Q_OBJECT
public:
    enum ConnectingControlState : qint32 {
        ConnectingInitial = 0,
        ConnectingOnNeedReconnect = 1,
        ConnectingOnReconnectTimer = 2,
        ConnectingFree = 3,
    };
    Q_ENUM(ConnectingControlState)

    // What became of one frame handed to writeFrame: WriteFailed when the socket took none or only
    // part of it.
    enum class FrameWriteResult { Written, NotConnected, TooLarge, WriteFailed };
    // Where finished frames go. Empty: the socket, while one exists.
    using FrameSink = std::function<void(const QByteArray &frame)>;
    // The handler of one received code, given the code and its payload (version 16, big-endian,
    // at the payload's first byte); a read past the payload gives zeros and empty values.
    using CommandHandler = void (FrontendConnection::*)(quint16 code, QDataStream &payload);

    // The request id of the connect watchdog; never sent.
    static constexpr quint64 kConnectOpaque = 0xA0A0A0A0A0A0A0A0ULL;
    // How long disconnectFromHost waits for the socket to go down, blocking the thread.
    static constexpr int kDefaultDisconnectWaitMs = 30000;
    // The reconnect periods after a drop: at once in the foreground, spread out in the background.
    static constexpr int kForegroundReconnectMs = 1000;
    static constexpr int kBackgroundReconnectMs = 10000;

    // One chunk of a long request body waiting to be sent.
    struct QueuedPacket
    {
        quint64 opaque = 0;
        quint16 command = 0;
        // As it goes into the part byte: 0, 1, ... and 127 for the last piece, -1 for a whole body.
        int part = 0;
        QByteArray body;
    };
    // A long body goes whole up to this size, else in pieces; the chunk frame of the largest
    // piece (65000 bytes and 13 bytes of id, part and length) still fits the 16-bit length.
    static constexpr int kMaxWholeBodySize = 64999;
    static constexpr int kBodyPieceSize = 65000;
    // 127 pieces at most: the part byte's numbers 0 to 126, then 127 for the last.
    static constexpr int kMaxChunkedBodySize = 8254999;
    static constexpr int kWholeBodyPart = -1;
    static constexpr int kLastBodyPart = 127;

    // What the send path asks of the socket; tests without a socket answer for it.
    struct SendPathProbe
    {
        std::function<bool()> connected;
        std::function<int()> unsentBytes;
    };

    // The protocol version the login record carries.
    static constexpr int kApiVersion = 18;
    // The request id of the login: a field of the login record, the key of its watchdog, and the
    // opaque of its result.
    static constexpr quint64 kLoginOpaque = 0xA5A5A5A5A5A5A5A5ULL;
    // The longest OS version, and device name of a password login, the login record carries.
    static constexpr int kMaxLoginFieldBytes = 128;
    // Why genSignature could not sign: no usable key, signing failed, no usable certificate.
    enum SignatureStatus : int {
        SignatureOk = 0,
        SignatureBadKey = 1,
        SignatureFailed = 2,
        SignatureBadCertificate = 3,
        SignatureNoCertificate = 5,
    };
    // The login error reported when the certificate login could not be signed; nothing was sent.
    static constexpr quint64 kLoginSignatureFailed = 0x4000001000000020ULL;
    // The fixed intervals of the connection's timers.
    static constexpr int kKeepAliveIntervalMs = 10000;
    static constexpr int kCheckSendBufferIntervalMs = 20;
    // The longest device name the rename request carries, in bytes.
    static constexpr int kMaxDeviceNameBytes = 128;

    // Command time-outs in milliseconds, process-wide. The six with a settings key are read again
    // at each initialization.
    static inline int commandTimeout = 30000;
    static inline int getVcardTimeout = 40000;
    static inline int setVcardTimeout = 20000;
    static inline int getChatInfoTimeout = 40000;
    static inline int newUserCommandTimeout = 60000;
    static inline int repeatCodeCommandTimeout = 60000;
    static inline int changeLoginPasswordCommandTimeout = 60000;
    static inline int IVTimeout = 5000;
    static inline int MiniBubbleTimeout = 10000;
    static inline int updateGroupChatMembersTimeout = 30000;

    // Any thread. The network manager and the settings may be empty.
    FrontendConnection(const std::shared_ptr<CoreThread> &thread,
                       const std::shared_ptr<NetworkManagerInterface> &networkManager,
                       const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                       const std::shared_ptr<zorbel::settings::Settings> &settings);
    ~FrontendConnection() override;

    // Any thread: the six time-outs that have settings keys back at their defaults.
    static void restoreDefaultTimeouts();
    // A stored time-out setting as milliseconds: the default when it is absent, not a number, 0
    // or negative, since a time-out of 0 ms would fail every request at once.
    static int timeoutFromSetting(const QVariant &value, int defaultMs);

    // The SHA-256 of the login up to its first NUL byte, lower-cased as UTF-8 text.
    static QByteArray loginHash(const QByteArray &login);

    // The intervals of the keep-alive, the reconnection, the connecting gate and the delayed
    // disconnection of a deleted device. Tests shorten them.
    struct Timings
    {
        int keepAliveMs = kKeepAliveIntervalMs;
        int foregroundReconnectMs = kForegroundReconnectMs;
        int backgroundReconnectMs = kBackgroundReconnectMs;
        int gateReleaseMs = 10000;
        int deviceDeletedDisconnectMs = 3000;
    };
    // Draws uniformly over the 32-bit range.
    using RandomSource = std::function<quint32()>;

    // Connection thread.
    void setTimings(const Timings &timings) { timings_ = timings; }
    const Timings &timings() const { return timings_; }
    void setRandomSource(RandomSource source) { randomSource_ = std::move(source); }
    // The locale name whose first two bytes are the login's language; null: the system's.
    void setLocaleName(const QString &name) { localeName_ = name; }
    int reconnectPeriod() const;
    // The gate against overlapping attempts: the state, freed again after the gate release unless
    // a newer state was set meanwhile.
    void setConnectingControlState(ConnectingControlState state);
    // The signature over the nonce with the own private key, and the certificate id and device
    // hash of the own certificate; a SignatureStatus.
    int genSignature();
    void sendClientLogin();
    // The four requests a certificate login carries, each payload opening with its own opaque.
    QList<QPair<quint16, QByteArray>> getCommandsToSendWithLogin();
    QByteArray signature() const { return signature_; }
    quint64 loginCertificateId() const { return loginCertificateId_; }
    quint64 deviceHash() const { return deviceHash_; }
    bool killPreviousOption() const { return killPrevious_; }

    // Any thread: calls the functor at the first emission of the signal after this call only.
    template<typename Sender, typename Signal, typename Functor>
    static void connectOnce(Sender *sender, Signal signal, const QObject *context, Functor functor)
    {
        auto first = std::make_shared<QMetaObject::Connection>();
        auto remover = std::make_shared<QMetaObject::Connection>();
        *first = QObject::connect(sender, signal, context, std::move(functor));
        *remover = QObject::connect(sender, signal, context, [first, remover] {
            QObject::disconnect(*first);
            QObject::disconnect(*remover);
        });
    }

    // Connection thread.
    quint64 getClientSettingsHash() const { return clientSettingsHash_; }
    QMap<QString, QString> getCachedClientSettings() const { return clientSettings_; }
    void setFrameSink(FrameSink sink) { frameSink_ = std::move(sink); }
    void setDisconnectWaitMs(int waitMs) { disconnectWaitMs_ = waitMs; }
    void setSendPathProbe(SendPathProbe probe) { sendPathProbe_ = std::move(probe); }
    int queuedPacketCount();
    bool isCheckSendBufferRunning() const;
    ConnectingControlState connectingControlState() const { return connectingControlState_; }
    bool isKeepAliveRunning() const;
    bool isReconnectPending() const;
    // Connection thread. Hands one finished frame on; one whose payload does not fit the 16-bit
    // length field is refused, never written with a wrapped length.
    FrameWriteResult writeFrame(CommandStream &frame);

    // Any thread: every code the server may send, in the order of the dispatch table.
    static QList<quint16> knownCommands();

    // Connection thread. Cuts every complete frame out of the device and dispatches it by code;
    // a frame whose payload has not fully arrived waits for the next call, its header kept, but
    // no longer than the command time-out: a frame the server never completes drops the link, as
    // does a header whose code belongs to none of the server's command families.
    void readFrames(QIODevice *device);
    // Any thread: whether a frame of this code may come from the server at all.
    static bool isServerCommandFamily(quint16 code);
    bool isFrameDeadlineRunning() const;

    // Connection thread. The send path of long bodies: sendPartialPacket sends a body whole or
    // its first piece at once and queues the rest, which leave one per tick of the send-buffer
    // timer while the socket's send buffer is empty. False, and the request's watchdog stopped,
    // for a body over kMaxChunkedBodySize. Nothing is written unless signed in (state 5 or 6).
    bool sendPartialPacket(quint64 opaque, quint16 command, const QByteArray &body);
    void sendSinglePacket(quint64 opaque, quint16 command, int part, const QByteArray &body);
    void sendSinglePacket(const QueuedPacket &packet);
    void addPacketToQueue(quint64 opaque, quint16 command, int part, const QByteArray &body);
    void sendNextPacketFromQueue();

    // Connection thread: the answer handlers of the dispatch table.
    // The opaque and the 64-bit result that open every answer; zeros for what is cut off.
    struct AnswerHead
    {
        quint64 opaque = 0;
        quint64 result = 0;
    };
    static AnswerHead readAnswerHead(QDataStream &payload);

    void ignoreCommand(quint16 code, QDataStream &payload);
    void processPartialAnswer(quint16 code, QDataStream &payload);
    void processUpdateCurrentDeviceNameResult(quint16 code, QDataStream &payload);
    void processListDevicesResult(quint16 code, QDataStream &payload);
    void processRemoveDeviceResult(quint16 code, QDataStream &payload);
    void processNonce(quint16 code, QDataStream &payload);
    void processPswdLoginResult(quint16 code, QDataStream &payload);
    void processConnectionPreemptedNotify(quint16 code, QDataStream &payload);
    void processContourInfo(quint16 code, QDataStream &payload);
    void processGetEncryptionCertsV4Result(quint16 code, QDataStream &payload);
    void processGetContentCertResult(quint16 code, QDataStream &payload);
    void processGetOwnEncryptionCertsV4Result(quint16 code, QDataStream &payload);
    void processUpdateChatLastReadPtrResult(quint16 code, QDataStream &payload);
    void processGetChatUnreadMessageCountResult(quint16 code, QDataStream &payload);
    void processGetChatsWithUnreadServiceMessageForDeviceResult(quint16 code, QDataStream &payload);
    void processSetChatsLastReadServiceMessageForDeviceResult(quint16 code, QDataStream &payload);
    void processMoveChatDeviceHorizonsResilt(quint16 code, QDataStream &payload);
    void processSendNonSecretChatMessageResult(quint16 code, QDataStream &payload);
    void processGetPreviewForUrlResult(quint16 code, QDataStream &payload);
    void processSMAPIRenewTokenResult(quint16 code, QDataStream &payload);
    void processDeleteMessagesResult(quint16 code, QDataStream &payload);
    void processGetModifiedChatsInfoV4Result(quint16 code, QDataStream &payload);
    void processGetModifiedChatsInfoV6Result(quint16 code, QDataStream &payload);
    void processMessageNotification(quint16 code, QDataStream &payload);
    void processMessageNotificationV2(quint16 code, QDataStream &payload);
    void processChatReadPtrNotification(quint16 code, QDataStream &payload);
    void processCheckLoginResult(quint16 code, QDataStream &payload);
    void processNewUserResult(quint16 code, QDataStream &payload);
    void processNewUserWithoutCaptchaResult(quint16 code, QDataStream &payload);
    void processContinueSessionResult(quint16 code, QDataStream &payload);
    void processNewUserVerifyResult(quint16 code, QDataStream &payload);
    void processNewCaptchaResult(quint16 code, QDataStream &payload);
    void processResendConfirmationCode(quint16 code, QDataStream &payload);
    void processCertReqResult(quint16 code, QDataStream &payload);
    void processCertMakeResult(quint16 code, QDataStream &payload);
    void processSet2FAKeyResult(quint16 code, QDataStream &payload);
    void processIs2FAEnabledResult(quint16 code, QDataStream &payload);
    void processChangeLoginPasswordResult(quint16 code, QDataStream &payload);
    void processAddToContactListResult(quint16 code, QDataStream &payload);
    void processRemoveFromContactListResult(quint16 code, QDataStream &payload);
    void processGetBlackListResult(quint16 code, QDataStream &payload);
    void processInsertToBlackListResult(quint16 code, QDataStream &payload);
    void processRemoveFromBlackListResult(quint16 code, QDataStream &payload);
    void processContactActivityStatusChanged(quint16 code, QDataStream &payload);
    void processGroupChatActivityStatusChanged(quint16 code, QDataStream &payload);
    void processGetUserVCardV2Result(quint16 code, QDataStream &payload);
    void processSetUserVCardV2Result(quint16 code, QDataStream &payload);
    void processSaveContactVCardResult(quint16 code, QDataStream &payload);
    void processImportContactsFromAddressbookResult(quint16 code, QDataStream &payload);
    // The joined bodies of the contact answers in parts: the result, then the answer's value.
    void doGetContactListResult(quint64 opaque, const QByteArray &body);
    void doGetUserVCardResult(quint64 opaque, const QByteArray &body);
    void doGetUserAvatarResult(quint64 opaque, const QByteArray &body);
    void doGetContactVCardResult(quint64 opaque, const QByteArray &body);
    void doGetContactAvatarResult(quint64 opaque, const QByteArray &body);
    void doGetModifiedChatsInfoV4Result(quint64 opaque, const QByteArray &body);
    void doGetModifiedChatsInfoV6Result(quint64 opaque, const QByteArray &body);
    // The joined body of a group certificates answer.
    void doGetGroupEncryptionCertsV4Result(quint64 opaque, const QByteArray &body);
    // Group chats, chat information, links, joining and deletion.
    void processNewGroupChatV4Result(quint16 code, QDataStream &payload);
    void processCreateOrJoinNewGroupChatV2Result(quint16 code, QDataStream &payload);
    void processGetGroupChatV4Result(quint16 code, QDataStream &payload);
    void processUpdateGroupChatAvatarV2Result(quint16 code, QDataStream &payload);
    void processUpdateGroupChatNameResult(quint16 code, QDataStream &payload);
    void processAddNewGroupChatUserResult(quint16 code, QDataStream &payload);
    void processExcludeGroupChatUserResult(quint16 code, QDataStream &payload);
    void processUpdateGroupChatMembersResult(quint16 code, QDataStream &payload);
    void processSetGroupChatAdminResult(quint16 code, QDataStream &payload);
    void processSetGroupChatMuteResult(quint16 code, QDataStream &payload);
    void processAcceptGroupChatInviteResult(quint16 code, QDataStream &payload);
    void processUnsubscribeGroupChatResult(quint16 code, QDataStream &payload);
    void processCloseGroupChatResult(quint16 code, QDataStream &payload);
    void processGetUserGroupChatsResult(quint16 code, QDataStream &payload);
    void processScreenshotTakenResult(quint16 code, QDataStream &payload);
    void processCheckAndGetChatInfoIfChangedResult(quint16 code, QDataStream &payload);
    void processGetChatInfoByChatIdResult(quint16 code, QDataStream &payload);
    void processGetLinkedChatInfoByUrlResult(quint16 code, QDataStream &payload);
    void processWhichUrlResult(quint16 code, QDataStream &payload);
    void processGetChatInfoByChatUrlResult(quint16 code, QDataStream &payload);
    void processGetShortUrlToChat(quint16 code, QDataStream &payload);
    void processJoinToChat(quint16 code, QDataStream &payload);
    void processCreateOrJoinNewSingleChat(quint16 code, QDataStream &payload);
    void processDeleteGroupChatResult(quint16 code, QDataStream &payload);
    void processDeleteChatForAllResult(quint16 code, QDataStream &payload);
    // A notice without opaque; only logged.
    void processNewChatUrl(quint16 code, QDataStream &payload);
    // The joined bodies of the group and chat answers in parts.
    void doGetGroupAvatarV2Result(quint64 opaque, const QByteArray &body);
    void doGetChatCommentsInfoResult(quint64 opaque, const QByteArray &body);
    void doGetChatMembersInfoV2(quint64 opaque, const QByteArray &body);
    // The messaging error report and the push tokens.
    void processSendMessagingErrorInfoResult(quint16 code, QDataStream &payload);
    void processSaveAppleVoipToken(quint16 code, QDataStream &payload);
    void processSaveTokenV2Result(quint16 code, QDataStream &payload);
    // Calls: the answers, then the notices.
    void processStartCallResult(quint16 code, QDataStream &payload);
    void processAcceptCallResult(quint16 code, QDataStream &payload);
    void processClientCallResult(quint16 code, QDataStream &payload);
    void processStartRinging(quint16 code, QDataStream &payload);
    void processStopRinging(quint16 code, QDataStream &payload);
    void processServerCall(quint16 code, QDataStream &payload);
    void processServerCallConfirm(quint16 code, QDataStream &payload);
    // The server's 0x0909, 0x090A and 0x0910, which mean other things than the client's.
    void processServerCallError(quint16 code, QDataStream &payload);
    void processBreakCall(quint16 code, QDataStream &payload);
    void processServerUdpPacketReceived(quint16 code, QDataStream &payload);
    // Group calls.
    void processStartGroupCallResult(quint16 code, QDataStream &payload);
    void processGroupCallActiveMembers(quint16 code, QDataStream &payload);
    void processGroupCallServerKeysResult(quint16 code, QDataStream &payload);
    void processRequestGroupCallEncryptionKeyResult(quint16 code, QDataStream &payload);
    void processGetGroupCallEncryptionKey(quint16 code, QDataStream &payload);
    void processGroupCallNotify(quint16 code, QDataStream &payload);
    void processGroupCallInitiatorNotify(quint16 code, QDataStream &payload);
    void processGroupCallMemberConnected(quint16 code, QDataStream &payload);
    void processGroupCallMemberDisconnected(quint16 code, QDataStream &payload);
    void processGroupCallEndNotify(quint16 code, QDataStream &payload);

    // Connection thread. Starts the watchdog of a request before its frame is written. The
    // request's answer signal reports, with the fixed extra arguments after the opaque and the
    // result: kStateNotAllowed at once unless signed in by certificate, kOpaqueAlreadyWaiting at
    // once for an id that already waits, later kTimedOut or kConnectionLost. True when the frame
    // may be written.
    template<typename Object, typename... SignalArgs, typename... Extra>
    bool startDefaultLongCommandWatchDog(quint64 *opaque, const QString &name, int timeoutMs, BodyHandler bodyHandler,
                                         void (Object::*signal)(SignalArgs...), Extra... extra)
    {
        Object *const emitter = static_cast<Object *>(this);
        if (getClientState() != StateOnline) {
            (emitter->*signal)(*opaque, ClientResultCode::kStateNotAllowed, extra...);
            return false;
        }
        auto callback = [emitter, signal, extra...](bool timedOut, quint64 id) {
            (emitter->*signal)(id, timedOut ? ClientResultCode::kTimedOut : ClientResultCode::kConnectionLost,
                               extra...);
        };
        if (!startLongCommandWatchDog(opaque, std::move(callback), bodyHandler, name, timeoutMs)) {
            (emitter->*signal)(*opaque, ClientResultCode::kOpaqueAlreadyWaiting, extra...);
            return false;
        }
        return true;
    }

    // Connection thread. The watchdog of a request that needs a client state of at least
    // minimumState rather than the certificate sign-in: below it the signal reports
    // kStateNotAllowed at once, for an id that already waits kOpaqueAlreadyWaiting. The callback
    // hears the time-out and the lost connection; an empty one has the signal report kTimedOut or
    // kConnectionLost, with the extra arguments after the opaque and the result. True when the
    // frame may be written.
    template<typename Object, typename... SignalArgs, typename... Extra>
    bool startStateGatedWatchDog(FrontendConnectionState minimumState, quint64 *opaque, const QString &name,
                                 int timeoutMs, Callback callback, void (Object::*signal)(SignalArgs...),
                                 Extra... extra)
    {
        Object *const emitter = static_cast<Object *>(this);
        if (getClientState() < minimumState) {
            (emitter->*signal)(*opaque, ClientResultCode::kStateNotAllowed, extra...);
            return false;
        }
        if (!callback) {
            callback = [emitter, signal, extra...](bool timedOut, quint64 id) {
                (emitter->*signal)(id, timedOut ? ClientResultCode::kTimedOut : ClientResultCode::kConnectionLost,
                                   extra...);
            };
        }
        if (!startLongCommandWatchDog(opaque, std::move(callback), nullptr, name, timeoutMs)) {
            (emitter->*signal)(*opaque, ClientResultCode::kOpaqueAlreadyWaiting, extra...);
            return false;
        }
        return true;
    }

    // Connection thread. Writes the frame of a request whose watchdog runs. A frame too large
    // for its length field stops the watchdog and reports kBodyTooLarge through the signal.
    template<typename Object, typename... SignalArgs, typename... Extra>
    bool writeWatchedFrame(quint64 opaque, CommandStream &frame, void (Object::*signal)(SignalArgs...), Extra... extra)
    {
        if (writeFrame(frame) != FrameWriteResult::TooLarge)
            return true;
        stopLongCommandWatchDog(opaque);
        (static_cast<Object *>(this)->*signal)(opaque, ClientResultCode::kBodyTooLarge, extra...);
        return false;
    }

public slots:
    FrontendConnectionInterface::ConnectionState getConnectionState() override;
    void setHostName(const QString &hostName) override { hostName_ = hostName; }
    void setPort(quint16 port) override { port_ = port; }
    void setLogin(const QByteArray &login) override;
    void setNewLoginType(FrontendConnectionInterface::NewLoginType type) override { newLoginType_ = type; }
    void setDeviceHash(quint64 deviceHash) override { deviceHash_ = deviceHash; }
    void setDevName(const QByteArray &deviceName) override { deviceName_ = deviceName; }
    void setDevUniqueHash(const QByteArray &deviceUniqueHash) override { deviceUniqueHash_ = deviceUniqueHash; }
    void setOwnCertsHash(quint64 hash) override { ownCertsHash_ = hash; }
    void setOSVersionString(const QByteArray &osVersion) override { osVersion_ = osVersion; }
    void setPassword(const QByteArray &password) override { password_ = password; }
    void setTwoFAValidationCode(const QByteArray &code) override { twoFACode_ = code; }
    void setTestMark(quint8 testMark) override { testMark_ = testMark; }
    void setBuildVersion(quint32 buildVersion) override { buildVersion_ = buildVersion; }
    bool isTestMarkInstalled() override { return testMark_ == 4; }
    void setIosXcodeVersion(bool) override { }
    void setVerifyCode(const QString &code) override { verifyCode_ = code.toUtf8(); }
    QSslConfiguration getSocketSslConfiguration() override;
    void setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect command) override;
    void setOptKillPrevious(bool killPrevious) override { killPrevious_ = killPrevious; }
    void setOwnCertificate(const QByteArray &certificatePem) override { ownCertificate_ = certificatePem; }
    void setOwnPrivateKey(const QByteArray &privateKeyPem) override { ownPrivateKey_ = privateKeyPem; }
    void prepareForPasswordLogin(quint64 deviceHash, const QByteArray &deviceName, const QByteArray &deviceUniqueHash,
                                 const QByteArray &osVersion, const QByteArray &login, const QByteArray &password,
                                 const QByteArray &twoFACode) override;
    void prepareForCertLogin(quint64 deviceHash, const QByteArray &deviceName, const QByteArray &deviceUniqueHash,
                             const QByteArray &osVersion, const QByteArray &login, const QByteArray &privateKeyPem,
                             const QByteArray &certificatePem) override;
    QByteArray getServerUntrustedRootCert() override { return serverUntrustedRootCert_; }
    quint8 getDeviceCount() override { return deviceCount_; }
    void initSslConfiguration(const QString &hostName) override;
    QByteArray getLogin() override { return loginHash_; }
    FrontendConnectionInterface::FrontendConnectionState getClientState() override;
    QList<DeviceInfo> getDeviceList() override { return deviceList_; }
    qint32 getNatType() override { return natType_; }
    QHostAddress getSocketLocalAddress() override;
    QHostAddress getSocketPeerAddress() override;
    QString getPublicIpAddress() override { return publicIpAddress_; }
    quint8 getTestMark() override { return testMark_; }
    QString getServerTextMark() override { return serverTextMark_; }
    quint32 getBuildVersion() override { return buildVersion_; }
    void setForcedInternalAddress(const QHostAddress &address) override { forcedInternalAddress_ = address; }
    quint64 getUniqueOpaque() override { return nextOpaque(); }
    // Any thread: the messages model stamps its rows with it while the connection's thread sets it.
    qint64 getTimeDelta() override { return timeDelta_.load(std::memory_order_relaxed); }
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
    void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) override { modifiedChatsTimestamp_ = timestamp; }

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

    // Socket events.
    void socketEncrypted();
    void sslErrors(const QList<QSslError> &errors);
    void onTcpSocketStateChanged(QAbstractSocket::SocketState state);
    // A connection from a loopback address is worth a firewall warning.
    void onSocketConnected();
    void onTcpSocketError(QAbstractSocket::SocketError error);
    void onTcpSocketReadyRead();

    // Keep-alive and reconnection.
    void onKeepAliveTimerTimeout();
    void onReconnectTimerTimeout();
    void onNetworkDown();
    void onNeedReconnect();
    // A frame begun but not completed within the command time-out.
    void onFrameDeadline();
    void stopReconnectTimer();
    void startReconnectTimer(int period, bool addRandomness = false);

    // Send path.
    void onCheckSendBufferTimerTimeout();

protected:
    // Connection thread: each frame of a known code, just before its handler reads it, and each
    // frame of an unknown code, after its line. Nothing here; tests watch the reader through them.
    virtual void frameDispatched(quint16 code, const QByteArray &payload)
    {
        Q_UNUSED(code)
        Q_UNUSED(payload)
    }
    virtual void frameSkipped(quint16 code, const QByteArray &payload)
    {
        Q_UNUSED(code)
        Q_UNUSED(payload)
    }

    // Connection thread.
    bool doInitialize() override;
    void doDeinitialize() override;

    // Connection thread; both states are read from any thread.
    void storeClientState(FrontendConnectionInterface::FrontendConnectionState state) { clientState_.store(state); }
    void storeConnectionState(FrontendConnectionInterface::ConnectionState state) { connectionState_.store(state); }

private:
    // Connection thread. The answer that is its opaque and result alone: read, its watchdog
    // stopped, one line of the handler's name with both values (none for a null name), then the
    // signal, whether or not a watchdog still waited.
    template<typename Result>
    void processResultAnswer(QDataStream &payload, const char *handlerName,
                             void (FrontendConnectionInterface::*signal)(qulonglong, Result))
    {
        const AnswerHead head = readAnswerHead(payload);
        stopLongCommandWatchDog(head.opaque);
        if (handlerName)
            qCDebug(lcFrontendConnection) << objectName() << handlerName << head.opaque << head.result;
        (this->*signal)(head.opaque, Result(head.result));
    }

    // Connection thread. A request of one frame: its watchdog started, then the code's frame of
    // the opaque and what write streams after it.
    template<typename... SignalArgs, typename Write, typename... Extra>
    void sendWatchedRequest(quint64 opaque, quint16 code, const QString &name, int timeoutMs, BodyHandler bodyHandler,
                            void (FrontendConnectionInterface::*signal)(SignalArgs...), Write write, Extra... extra)
    {
        if (!startDefaultLongCommandWatchDog(&opaque, name, timeoutMs, bodyHandler, signal, extra...))
            return;
        CommandStream frame(code, 0);
        frame << opaque;
        write(frame.stream());
        writeWatchedFrame(opaque, frame, signal, extra...);
    }

    // Connection thread. A request whose body, what write streams, goes whole or in pieces; a body
    // too long for the pieces is reported through the signal as kBodyTooLarge.
    template<typename... SignalArgs, typename Write, typename... Extra>
    void sendWatchedLongRequest(quint64 opaque, quint16 code, const QString &name, int timeoutMs,
                                void (FrontendConnectionInterface::*signal)(SignalArgs...), Write write, Extra... extra)
    {
        if (!startDefaultLongCommandWatchDog(&opaque, name, timeoutMs, nullptr, signal, extra...))
            return;
        QByteArray body;
        QDataStream stream(&body, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_4);
        stream.setByteOrder(QDataStream::BigEndian);
        write(stream);
        if (!sendPartialPacket(opaque, code, body))
            (this->*signal)(opaque, ClientResultCode::kBodyTooLarge, extra...);
    }

    // Connection thread. The watchdog of a request whose answer signal reports failures in a shape
    // of its own, under key (an opaque or a group call id): report(key, result) gives kStateNotAllowed
    // or kOpaqueAlreadyWaiting at once, and later kTimedOut or kConnectionLost. True when the
    // frame may be written.
    bool startReportingWatchDog(quint64 key, const QString &name, const std::function<void(quint64, quint64)> &report);
    // Connection thread. The frame of a request startReportingWatchDog let through; one too large
    // for a frame ends its watchdog and is reported as kBodyTooLarge.
    void writeReportingFrame(quint64 key, CommandStream &frame, const std::function<void(quint64, quint64)> &report);
    // Connection thread. A message that waits for no answer: written only while online.
    void writeWhenOnline(CommandStream &frame);

    void readTimeoutSettings();
    // Bytes to the sink or the socket: the count written, -1 when nothing could be.
    qint64 writeBytes(const QByteArray &bytes);
    // Unsent pieces belong to requests a lost connection already answered; a reused id must not
    // carry them.
    void clearPacketQueue();
    bool socketConnected() const;
    int unsentSocketBytes() const;
    void dispatchFrame(quint16 code, const QByteArray &payload, QDataStream &stream, qint64 bytesAvailable);
    void storeDevice(quint64 deviceHash, const QByteArray &deviceName, const QByteArray &deviceUniqueHash,
                     const QByteArray &osVersion);
    void releaseSocket();
    void releaseTimers();
    // The connect watchdog's end. Erased by a drop, it leaves the work to the drop's clean-up.
    void onConnectWatchDog(bool timedOut);
    // Ends a link that can no longer be trusted to carry frames or a login, with a line saying
    // why; unless stopTrying_ is set the reconnect timer brings a new one up.
    void dropLink(const char *reason);
    // True while attempts keep failing before the secure channel is up: their lines were written
    // for the first failure of the run and are not repeated for every further attempt.
    bool quietRetry() const { return failedAttempts_ > 0; }
    // A connection that went away, whether it dropped or its attempt timed out: both states 0,
    // every waiting request learns it, half-received answers and unsent chunks are dropped, the
    // connecting gate is freed and reconnection may start. Runs once per connection attempt.
    void cleanUpLostConnection();
    void setStates(FrontendConnectionState clientState, ConnectionState connectionState);
    void armGateRelease(ConnectingControlState state);
    QByteArray languageCode() const;
    // The build version, test mark and client OS that open four registration requests, as the
    // login carries them.
    void writeClientPrefix(QDataStream &frame) const;
    void writeCertificateLogin(QDataStream &stream, bool killPrevious);
    void writePasswordLogin(QDataStream &stream);
    void processLoginFailure(quint64 opaque, quint64 result);
    void processLoginSuccess(QDataStream &payload);

    std::shared_ptr<NetworkManagerInterface> networkManager_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    // Read at each initialization only.
    std::shared_ptr<zorbel::settings::Settings> settings_;

    QPointer<QSslSocket> socket_;
    QTimer *keepAliveTimer_ = nullptr;
    QTimer *reconnectTimer_ = nullptr;
    QTimer *checkSendBufferTimer_ = nullptr;
    // Single shot: armed when a frame's first bytes arrive, stopped when it is complete.
    QTimer *frameDeadlineTimer_ = nullptr;
    Timings timings_;
    RandomSource randomSource_;
    QString localeName_;
    FrameSink frameSink_;
    SendPathProbe sendPathProbe_;
    // Taken again from inside a send, so re-entry must be allowed.
    QRecursiveMutex packetQueueMutex_;
    QList<QueuedPacket> packetQueue_;

    std::atomic<qint32> clientState_ {StateDisconnected};
    std::atomic<qint32> connectionState_ {ConnectionDisconnected};
    CommandAfterConnect commandAfterConnect_ = NoCommandAfterConnect;
    ConnectingControlState connectingControlState_ = ConnectingInitial;
    quint64 connectingGeneration_ = 0;
    bool foregroundMode_ = true;
    // Set when a lost connection was cleaned up; a new attempt clears it.
    bool lossCleanedUp_ = false;
    // Whether the attempt under way reached the secure channel; attempts in a row that did not, and
    // the text of the last socket error written to the log.
    bool reachedTls_ = false;
    int failedAttempts_ = 0;
    QString lastSocketError_;
    int disconnectWaitMs_ = kDefaultDisconnectWaitMs;
    bool stopTrying_ = false;
    quint16 pendingCommand_ = 0;
    quint16 pendingLength_ = 0;
    FramePayloadReader payloadReader_;

    QString hostName_;
    quint16 port_ = 0;

    QByteArray login_;
    QByteArray loginHash_;
    QByteArray password_;
    QByteArray twoFACode_;
    QByteArray osVersion_;
    NewLoginType newLoginType_ = NewLoginPhone;
    QByteArray verifyCode_;
    quint64 deviceHash_ = 0;
    QByteArray deviceUniqueHash_;
    QByteArray deviceName_;
    quint64 ownCertsHash_ = 0;
    QByteArray ownCertificate_;
    QByteArray ownPrivateKey_;
    bool killPrevious_ = false;
    quint32 buildVersion_ = 0;
    quint8 testMark_ = 0;
    quint8 clientOs_ = 0;
    quint8 codeChar1_ = 0;
    quint8 codeChar2_ = 0;
    QByteArray nonce_;
    QByteArray signature_;
    quint64 loginCertificateId_ = 0;

    QString publicIpAddress_;
    qint32 natType_ = 0;
    QByteArray serverUntrustedRootCert_;
    quint8 deviceCount_ = 0;
    QList<DeviceInfo> deviceList_;
    QString serverTextMark_;
    std::atomic<qint64> timeDelta_ {0};

    QHostAddress forcedInternalAddress_ {QHostAddress::AnyIPv6};
    QMap<QString, QString> clientSettings_;
    quint64 clientSettingsHash_ = 0;
    QDateTime modifiedChatsTimestamp_;
};
