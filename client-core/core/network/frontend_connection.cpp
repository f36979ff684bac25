/*
 * Sets up and tears down the TLS socket and the timers of the server connection, keeps the login
 * data for the next connect and writes finished frames. Construction only registers types and
 * moves the object to its thread; the socket and timers are made in doInitialize and released in
 * doDeinitialize, and the pair can run repeatedly on one object. Between those runs the socket
 * pointer is null, which the getters and the frame writer allow for. The prepare methods send
 * nothing: they store credentials and the command to run once connected.
 */
#include "core/network/frontend_connection.h"

#include "core/network/network_manager_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/config/config.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "core/utils/thread_sanitizer.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcFrontendConnection, "c.front.nt")
Q_LOGGING_CATEGORY(lcNetStat, "zorbel.netstat")

namespace {

// Ties a settings key to the variable it changes. The variables are static members, so a new value
// applies to all connections in the process.
struct TimeoutSetting
{
    const char *key;
    int *timeout;
    int defaultMs;
};

// The time-outs that settings may change, with the defaults they return to.
const TimeoutSetting kTimeoutSettings[] = {
    {zorbel::setting_names::kCommandTimeout, &FrontendConnection::commandTimeout, 30000},
    {zorbel::setting_names::kCommandGetVcardTimeout, &FrontendConnection::getVcardTimeout, 40000},
    {zorbel::setting_names::kCommandGetChatInfoTimeout, &FrontendConnection::getChatInfoTimeout, 40000},
    {zorbel::setting_names::kCommandNewUserTimeout, &FrontendConnection::newUserCommandTimeout, 60000},
    {zorbel::setting_names::kCommandRepeatCodeTimeout, &FrontendConnection::repeatCodeCommandTimeout, 60000},
    {zorbel::setting_names::kCommandChangeLoginPasswordTimeout, &FrontendConnection::changeLoginPasswordCommandTimeout,
     60000},
};

// A repeating timer without parent, made on the connection's thread.
QTimer *makeTimer(FrontendConnection *connection, void (FrontendConnection::*slot)())
{
    // With no parent, nothing deletes the timer automatically: releaseTimer or the destructor
    // must. It is not started here.
    auto *timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, connection, slot);
    return timer;
}

// Takes the pointer by reference and nulls it, so a second release does nothing and the
// destructor's delete meets a null pointer.
void releaseTimer(QTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    delete timer;
    timer = nullptr;
}

} // namespace

FrontendConnection::FrontendConnection(const std::shared_ptr<CoreThread> &thread,
                                       const std::shared_ptr<NetworkManagerInterface> &networkManager,
                                       const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                                       const std::shared_ptr<zorbel::settings::Settings> &settings)
    : FrontendConnectionInterface(false)
    , ConnectionHelper<FrontendConnection>(this)
    , networkManager_(networkManager)
    , stateDispatcher_(stateDispatcher)
    , settings_(settings)
    , modifiedChatsTimestamp_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    // The socket and timers are not made yet, because they belong to the thread that creates them
    // and would not move along with this object.
    if (thread)
        moveToThread(thread.get());

    // A queued call between threads copies its arguments through the meta-type system. Qt drops
    // such a call with a warning when a type is not registered, so a new type in a queued signal
    // needs a line here or in the component that takes it.
    qRegisterMetaType<FrontendConnectionInterface::FrontendConnectionState>();
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>();
    qRegisterMetaType<FrontendConnectionInterface::NewLoginType>();
    qRegisterMetaType<FrontendConnectionInterface::CommandAfterConnect>();
    qRegisterMetaType<QAbstractSocket::SocketState>();
    qRegisterMetaType<QHostAddress>();
    qRegisterMetaType<QList<DeviceInfo>>();
    qRegisterMetaType<QList<qint64>>();
    qRegisterMetaType<std::optional<QList<Messenger::ChatUserInfoData>>>();
    qRegisterMetaType<QList<ModifiedChatsInfoV6Item>>();
    qRegisterMetaType<GetChatMessagesRawResult::MessageData>();
    qRegisterMetaType<ReadPointerData>();
    qRegisterMetaType<CertMakeResultParams>();
    qRegisterMetaType<ContactListRecord>();
    qRegisterMetaType<QList<ContactListRecord>>();
    qRegisterMetaType<ImportContactsSessionRequestNetworkData>();
    // The other records of the group and chat commands are registered by the components that
    // take them queued.
    qRegisterMetaType<ChatInfoParams>();
    qRegisterMetaType<QList<ChatFirstMessagesInfo>>();
    // The name is given where a type is looked up by its spelling, as an invocation by name does;
    // it must match that spelling exactly.
    qRegisterMetaType<CallDefinitionParams>("CallDefinitionParams");
    qRegisterMetaType<ServerCallParams>("ServerCallParams");
    qRegisterMetaType<ClientCallResultParams>("ClientCallResultParams");
    qRegisterMetaType<GroupCallServerKeysParams>("GroupCallServerKeysParams");
    // Under both names: slots invoked by name spell it short, queued signals in full.
    qRegisterMetaType<FrontendConnectionInterface::EPushTokenType>("EPushTokenType");
    qRegisterMetaType<FrontendConnectionInterface::EPushTokenType>();
    qRegisterMetaType<MessagingErrorInfo>("MessagingErrorInfo");

    qCDebug(lcFrontendConnection) << "API_VER:" << kApiVersion;
}

FrontendConnection::~FrontendConnection()
{
    if (socket_) {
        // Cuts every signal of the socket first: it lives on until the event loop deletes it and
        // must not call into a destroyed object.
        socket_->disconnect();
        socket_->deleteLater();
    }
    delete keepAliveTimer_;
    delete reconnectTimer_;
    delete checkSendBufferTimer_;
    delete frameDeadlineTimer_;
}

// Overwrites whatever the settings had put in place, without reading them again.
void FrontendConnection::restoreDefaultTimeouts()
{
    for (const TimeoutSetting &setting : kTimeoutSettings)
        *setting.timeout = setting.defaultMs;
}

// Accepts only positive whole numbers: "45000" gives 45000, while "abc", 0, -5 and an unset value
// give the default. A zero time-out therefore cannot be configured.
int FrontendConnection::timeoutFromSetting(const QVariant &value, int defaultMs)
{
    if (!value.isValid())
        return defaultMs;
    bool isNumber = false;
    const int timeoutMs = value.toInt(&isNumber);
    return isNumber && timeoutMs > 0 ? timeoutMs : defaultMs;
}

// Runs on this connection's thread during initialization, while the settings' own thread waits
// for that initialization to end: the settings' database connection is never used by two threads
// at once.
void FrontendConnection::readTimeoutSettings()
{
    for (const TimeoutSetting &setting : kTimeoutSettings) {
        // A fresh variable for each key keeps one setting's value from carrying over to the next.
        // Without a settings object it stays invalid and the default applies.
        QVariant value;
        if (settings_)
            settings_->getVariant(QString::fromLatin1(setting.key), &value);
        *setting.timeout = timeoutFromSetting(value, setting.defaultMs);
    }
}

// Hashes the login in a normal form: cut at the first NUL byte, decoded as UTF-8 and lower-cased.
// "Anna" and "ANNA" followed by a NUL and more bytes both hash as "anna". Changing any of these
// steps changes the hash for existing logins.
QByteArray FrontendConnection::loginHash(const QByteArray &login)
{
    const int end = login.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? login : login.left(end));
    return QCryptographicHash::hash(text.toLower().toUtf8(), QCryptographicHash::Sha256);
}

// Must run on the connection's own thread, since the socket and timers created here take the
// thread that runs this. Old objects are released before new ones are made, so a repeated
// initialization does not leak them. The base class comes last, when everything is in place.
bool FrontendConnection::doInitialize()
{
    if (networkManager_) {
        // UniqueConnection keeps a second initialization from connecting the same slot twice,
        // which would handle each network event twice.
        connections_.append(connect(networkManager_.get(), &NetworkManagerInterface::callbackNetworkDown, this,
                                    &FrontendConnection::onNetworkDown, Qt::UniqueConnection));
        connections_.append(connect(networkManager_.get(), &NetworkManagerInterface::callbackMustReconnect, this,
                                    &FrontendConnection::onNeedReconnect, Qt::UniqueConnection));
    }

    // The settings' own thread is the one that initializes this stage and waits for this call
    // meanwhile, so the reads do not overlap its work.
    readTimeoutSettings();

    // An initialized connection starts in the foreground, as a new one does: only didEnterBackground
    // moves it out. The de-initialization leaves the mode off, and nothing told it back on when the
    // core started again, so every reconnection after a restart in the same run waited the
    // background's 5 to 10 s instead of 1 s.
    foregroundMode_ = true;
    // These values start afresh along with the new socket, whatever an earlier run left in them.
    pendingLength_ = 0;
    natType_ = 0;
    codeChar1_ = 'X';
    codeChar2_ = 'X';
    clientOs_ = 3;

    releaseSocket();
    socket_ = new QSslSocket();
    connect(socket_, &QSslSocket::encrypted, this, &FrontendConnection::socketEncrypted);
    // The overload is spelled out because sslErrors names both a signal and a getter in Qt 5.
    connect(socket_, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this, &FrontendConnection::sslErrors);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &FrontendConnection::onTcpSocketError);
    connect(socket_, &QSslSocket::newSessionTicketReceived, this,
            &FrontendConnectionInterface::newSessionTicketReceived);
    connect(socket_, &QIODevice::readyRead, this, &FrontendConnection::onTcpSocketReadyRead);
    connect(socket_, &QAbstractSocket::stateChanged, this, &FrontendConnection::onTcpSocketStateChanged);
    connect(socket_, &QAbstractSocket::connected, this, &FrontendConnection::onSocketConnected);

    releaseTimers();
    keepAliveTimer_ = makeTimer(this, &FrontendConnection::onKeepAliveTimerTimeout);
    reconnectTimer_ = makeTimer(this, &FrontendConnection::onReconnectTimerTimeout);
    checkSendBufferTimer_ = makeTimer(this, &FrontendConnection::onCheckSendBufferTimerTimeout);
    // Of the four timers only this one gets its interval here. The others need one before they
    // start, as a QTimer's default interval is 0.
    checkSendBufferTimer_->setInterval(kCheckSendBufferIntervalMs);
    frameDeadlineTimer_ = makeTimer(this, &FrontendConnection::onFrameDeadline);
    // makeTimer gives repeating timers; this one is to fire once per start.
    frameDeadlineTimer_->setSingleShot(true);

    // Read at each initialization, so a changed entry point takes effect after a de-initialization
    // and a new start.
    hostName_ = Config::serverEntryPoint();
    port_ = Config::serverEntryPort();

    return FrontendConnectionInterface::doInitialize();
}

// Undoes doInitialize and clears what belongs to the ended session, so that the next start does
// not inherit it. The socket goes first, then the timers, then the waiting commands and packets;
// the base class is called last, the reverse of its place in the setup by role.
void FrontendConnection::doDeinitialize()
{
    qCDebug(lcFrontendConnection) << "FrontendConnection::deInitialize";
    if (socket_) {
        // The offline state is reported only when there was a socket, so a second
        // de-initialization does not report it again.
        if (stateDispatcher_)
            stateDispatcher_->setOnlineState(false);
        // Detaches the signals, which is not the same as closing the connection. It comes before
        // the close so that the socket's state changes and errors no longer reach this object's
        // slots.
        socket_->disconnect();
        // Pushes out what is still buffered as far as the system takes it without blocking.
        socket_->flush();
        socket_->disconnectFromHost();
        releaseSocket();
    }
    releaseTimers();
    eraseWatchDogs(true);
    clearPartialPackets();
    clearPacketQueue();

    resetOpaqueCounter();
    foregroundMode_ = false;
    commandAfterConnect_ = NoCommandAfterConnect;
    killPrevious_ = false;
    serverUntrustedRootCert_.clear();
    // Both states are stored by hand because the socket's state changes are no longer heard after
    // the disconnect above.
    storeClientState(StateDisconnected);
    storeConnectionState(ConnectionDisconnected);
    forcedInternalAddress_ = QHostAddress(QHostAddress::AnyIPv6);
    deviceCount_ = 0;
    buildVersion_ = 0;
    testMark_ = 0;
    timeDelta_ = 0;

    FrontendConnectionInterface::doDeinitialize();
}

// Deletion is left to the event loop, since Qt does not allow a socket to be deleted inside one of
// its own signals. The member is null at once, so later calls see no socket even while the object
// still exists.
void FrontendConnection::releaseSocket()
{
    if (!socket_)
        return;
    socket_->deleteLater();
    socket_ = nullptr;
}

void FrontendConnection::releaseTimers()
{
    releaseTimer(reconnectTimer_);
    releaseTimer(keepAliveTimer_);
    releaseTimer(checkSendBufferTimer_);
    releaseTimer(frameDeadlineTimer_);
}

// The checks run from the frame to the connection: an oversized frame gives TooLarge even when
// there is no socket, and nothing of it is written. Written means that the socket or sink took the
// bytes, not that the server has received them.
FrontendConnection::FrameWriteResult FrontendConnection::writeFrame(CommandStream &frame)
{
    if (!frame.fitsFrame()) {
        qCWarning(lcFrontendConnection) << "writeFrame: command" << Qt::hex << frame.command() << Qt::dec
                                        << "payload of" << frame.payloadSize()
                                        << "bytes does not fit a frame; not sent";
        return FrameWriteResult::TooLarge;
    }
    if (!frameSink_ && !socket_)
        return FrameWriteResult::NotConnected;
    const QByteArray bytes = frame.data();
    const qint64 written = writeBytes(bytes);
    if (written != bytes.size()) {
        // QSslSocket buffers what it takes whole, so anything else is a socket that refused it.
        qCWarning(lcFrontendConnection).nospace() << "writeFrame: command 0x" << Qt::hex << frame.command() << Qt::dec
                                                  << ": " << written << " of " << bytes.size() << " bytes written";
        return FrameWriteResult::WriteFailed;
    }
    return FrameWriteResult::Written;
}

// A set frameSink_ takes the place of the socket, even when one exists, and its write counts as
// complete. With neither, -1 is returned, which can never equal a frame's size.
qint64 FrontendConnection::writeBytes(const QByteArray &bytes)
{
    if (frameSink_) {
        frameSink_(bytes);
        return bytes.size();
    }
    return socket_ ? socket_->write(bytes) : -1;
}

FrontendConnectionInterface::ConnectionState FrontendConnection::getConnectionState()
{
    // The value is a snapshot: the state may change right after the load.
    return static_cast<ConnectionState>(connectionState_.load());
}

FrontendConnectionInterface::FrontendConnectionState FrontendConnection::getClientState()
{
    return static_cast<FrontendConnectionState>(clientState_.load());
}

// Sets the login and its hash together so that they stay in step. login_ keeps the bytes exactly
// as given; only the hash uses the normal form.
void FrontendConnection::setLogin(const QByteArray &login)
{
    login_ = login;
    loginHash_ = loginHash(login);
}

// Only records the command; it opens no connection and sends nothing.
void FrontendConnection::setCommandAfterConnect(FrontendConnectionInterface::CommandAfterConnect command)
{
    qCDebug(lcFrontendConnection) << "setCommandAfterConnect" << command;
    commandAfterConnect_ = command;
}

void FrontendConnection::storeDevice(quint64 deviceHash, const QByteArray &deviceName,
                                     const QByteArray &deviceUniqueHash, const QByteArray &osVersion)
{
    deviceHash_ = deviceHash;
    deviceName_ = deviceName;
    deviceUniqueHash_ = deviceUniqueHash;
    osVersion_ = osVersion;
}

// Call it before connecting, as it only fills in members. It replaces the device data, the login
// and the command to run after the connect.
void FrontendConnection::prepareForPasswordLogin(quint64 deviceHash, const QByteArray &deviceName,
                                                 const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                                 const QByteArray &login, const QByteArray &password,
                                                 const QByteArray &twoFACode)
{
    qCDebug(lcFrontendConnection) << "prepareForPasswordLogin" << login;
    commandAfterConnect_ = PasswordLoginAfterConnect;
    storeDevice(deviceHash, deviceName, deviceUniqueHash, osVersion);
    setLogin(login);
    password_ = password;
    twoFACode_ = twoFACode;
    // Drops the credentials of the other login kind, so a certificate from an earlier attempt does
    // not remain beside the password.
    ownCertificate_.clear();
    ownPrivateKey_.clear();
}

// The counterpart for a certificate: it stores key and certificate and clears the password and the
// code. The private key comes before the certificate in the parameters; both are byte arrays, so a
// swapped call would still compile.
void FrontendConnection::prepareForCertLogin(quint64 deviceHash, const QByteArray &deviceName,
                                             const QByteArray &deviceUniqueHash, const QByteArray &osVersion,
                                             const QByteArray &login, const QByteArray &privateKeyPem,
                                             const QByteArray &certificatePem)
{
    qCDebug(lcFrontendConnection) << "prepareForCertLogin" << login;
    commandAfterConnect_ = CertificateLoginAfterConnect;
    storeDevice(deviceHash, deviceName, deviceUniqueHash, osVersion);
    setLogin(login);
    password_.clear();
    twoFACode_.clear();
    ownCertificate_ = certificatePem;
    ownPrivateKey_ = privateKeyPem;
}

// Returns a copy, so changing it does not affect the socket. Without a socket it is a default
// configuration, and the two address getters below give a null address in the same case.
QSslConfiguration FrontendConnection::getSocketSslConfiguration()
{
    return socket_ ? socket_->sslConfiguration() : QSslConfiguration();
}

QHostAddress FrontendConnection::getSocketLocalAddress()
{
    return socket_ ? socket_->localAddress() : QHostAddress();
}

QHostAddress FrontendConnection::getSocketPeerAddress()
{
    return socket_ ? socket_->peerAddress() : QHostAddress();
}

// Stops the watchdog of each listed request and does nothing else here: no message goes to the
// server.
void FrontendConnection::cancelRequests(const QList<quint64> &opaques)
{
    for (const quint64 opaque : opaques)
        stopLongCommandWatchDog(opaque);
}

// The hash is stored as given and not checked against the map, so the caller must pass a matching
// pair.
void FrontendConnection::setCachedClientSettings(const QMap<QString, QString> &settings, quint64 hash)
{
    clientSettings_ = settings;
    clientSettingsHash_ = hash;
}

#include "moc_frontend_connection.cpp"
