#include "core/network/frontend_connection.h"

#include "core/network/frame_stream_reading.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/crypto/x509_utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <QSslSocket>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

using zorbel::ossl::EvpPkeyPtr;
using zorbel::ossl::X509Ptr;

constexpr quint16 kCertificateLogin = 0x084A;
constexpr quint16 kPasswordLogin = 0x0865;
constexpr quint16 kGetOwnEncryptionCertsV4 = 0x0B4B;
constexpr quint16 kGetModifiedChatsInfo = 0x0868;
constexpr quint16 kGetContentCert = 0x0B5A;
constexpr quint16 kGetChatsWithUnreadServiceMessage = 0x086A;

constexpr qint32 kLoginFlags = 8;
constexpr qint32 kLoginFlagsKillPrevious = 9;

constexpr quint64 kClientVersionNotSupported = 0x400000030000002FULL;
constexpr quint64 kCertificateNotFound = 0x4000000500000015ULL;
constexpr quint64 kNoSuchUser = 0x400000050000001BULL;
constexpr quint64 kBadPassword = 0x4000000500000020ULL;
constexpr quint64 kDeviceDeleted = 0x4000000500000042ULL;
// Refusals the server sends while it cannot take the login now; a later attempt may pass.
constexpr quint64 kServerBusy = 0x4000000500000019ULL;
constexpr quint64 kServerBusyOther = 0x4000000500000031ULL;
constexpr int kRepeatAuthorizationReason = 21;

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr memoryBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), bytes.size()));
}

void printOpenSslErrors()
{
    ERR_print_errors_fp(stderr);
}

// Qt's form of a QMap<QString, QString>, with the count bounded by the bytes left: each entry
// takes at least the two string lengths.
void readSettingsMap(QDataStream &stream, QMap<QString, QString> &map)
{
    map.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return;
    if (qint64(count) * 8 > FrameStream::bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QString value;
        FrameStream::readString(stream, key);
        FrameStream::readString(stream, value);
        if (stream.status() != QDataStream::Ok) {
            map.clear();
            return;
        }
        map.insert(key, value);
    }
}

} // namespace

QByteArray FrontendConnection::languageCode() const
{
    const QString name = localeName_.isNull() ? QLocale::system().name() : localeName_;
    return name.toUtf8().left(2);
}

void FrontendConnection::processNonce(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << " #NETSTAT"
                                  << "processNonce"
                                  << " CONNECT TO SERVER NONCE RECIEVED";
    QByteArray nonce;
    FrameStream::readBytes(payload, nonce);
    nonce_ = nonce;
    switch (commandAfterConnect_) {
    case CertificateLoginAfterConnect: {
        // An unsigned record would go out as a password login with an empty password: the login
        // stops here and the caller learns why.
        const int status = genSignature();
        if (status != SignatureOk) {
            qCWarning(lcFrontendConnection) << "processNonce: certificate login not sent, signature status" << status;
            signature_.clear();
            emit callbackLoginError(kLoginSignatureFailed, QByteArray());
            // A link nobody signs in on is no use; the same key would fail the same way on the
            // next one, so no new one is tried either.
            disconnectAndStopTrying();
            return;
        }
        sendClientLogin();
        break;
    }
    case PasswordLoginAfterConnect:
        signature_.clear();
        sendClientLogin();
        break;
    default:
        break;
    }
}

int FrontendConnection::genSignature()
{
    if (ownPrivateKey_.isEmpty()) {
        qCDebug(lcFrontendConnection) << "Wrong pkey.";
        return SignatureBadKey;
    }
    const BioPtr keyBio = memoryBio(ownPrivateKey_);
    const EvpPkeyPtr key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, const_cast<char *>(""))
                                : nullptr);
    if (!key) {
        ERR_clear_error();
        qCDebug(lcFrontendConnection) << "Error decoding private key file";
        return SignatureBadKey;
    }

    // SHA-256 with PKCS #1 v1.5 padding for RSA and a DER (r, s) sequence for EC, as EVP_Sign gives.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(EVP_PKEY_get_size(key.get()), Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(nonce_.constData()), size_t(nonce_.size()))
            != 1) {
        printOpenSslErrors();
        return SignatureFailed;
    }
    signature.resize(int(length));
    signature_ = signature;

    if (ownCertificate_.isEmpty())
        return SignatureNoCertificate;
    const BioPtr certificateBio = memoryBio(ownCertificate_);
    const X509Ptr certificate(certificateBio ? PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr)
                                             : nullptr);
    if (!certificate) {
        printOpenSslErrors();
        qCDebug(lcFrontendConnection) << "Error decoding certificate file";
        return SignatureBadCertificate;
    }
    loginCertificateId_ = quint64(getX509SerialNumber(certificate.get()));
    qCDebug(lcFrontendConnection) << "cert serial found: " << loginCertificateId_;
    setDeviceHash(getDeviceIdFromX509(certificate.get()));
    qCDebug(lcFrontendConnection) << "Dev Hash From cert:" << deviceHash_;
    return SignatureOk;
}

QList<QPair<quint16, QByteArray>> FrontendConnection::getCommandsToSendWithLogin()
{
    QList<QPair<quint16, QByteArray>> commands;
    {
        CommandStream command(kGetOwnEncryptionCertsV4, 0);
        command << getUniqueOpaque() << ownCertsHash_;
        commands.append(command.toPair());
    }
    {
        CommandStream command(kGetModifiedChatsInfo, 0);
        command << getUniqueOpaque() << modifiedChatsTimestamp_ << qint32(1);
        commands.append(command.toPair());
    }
    for (const quint16 code : {kGetContentCert, kGetChatsWithUnreadServiceMessage}) {
        CommandStream command(code, 0);
        command << getUniqueOpaque();
        commands.append(command.toPair());
    }
    return commands;
}

void FrontendConnection::writeCertificateLogin(QDataStream &stream, bool killPrevious)
{
    QHostAddress address = forcedInternalAddress_;
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        address = getSocketLocalAddress();
    const QByteArray language = languageCode();
    stream << qint32(buildVersion_) << qint8(testMark_) << qint16(kApiVersion) << qint8(clientOs_)
           << osVersion_.left(kMaxLoginFieldBytes) << qint8(codeChar1_) << qint8(codeChar2_) << loginHash_
           << qint64(deviceHash_) << deviceName_ << kLoginOpaque << loginCertificateId_ << signature_ << qint32(0)
           << address << (killPrevious ? kLoginFlagsKillPrevious : kLoginFlags) << clientSettingsHash_ << language
           << language;
    const QList<QPair<quint16, QByteArray>> commands = getCommandsToSendWithLogin();
    stream << qint32(commands.size());
    for (const auto &command : commands)
        stream << qint16(command.first) << command.second;
}

void FrontendConnection::writePasswordLogin(QDataStream &stream)
{
    const QByteArray language = languageCode();
    stream << qint32(buildVersion_) << qint8(testMark_) << qint16(kApiVersion) << qint8(clientOs_)
           << osVersion_.left(kMaxLoginFieldBytes) << qint8(codeChar1_) << qint8(codeChar2_) << loginHash_
           << qint64(deviceHash_) << deviceUniqueHash_ << deviceName_.left(kMaxLoginFieldBytes) << kLoginOpaque
           << password_ << kLoginFlagsKillPrevious << clientSettingsHash_ << language << language << twoFACode_;
}

void FrontendConnection::sendClientLogin()
{
    const FrontendConnectionState state = getClientState();
    if (state == StatePasswordLogin || state == StateOnline)
        return;
    const bool certificateLogin = !signature_.isEmpty();
    CommandStream frame(certificateLogin ? kCertificateLogin : kPasswordLogin, 0);
    if (certificateLogin)
        writeCertificateLogin(frame.stream(), killPrevious_);
    else
        writePasswordLogin(frame.stream());

    quint64 opaque = kLoginOpaque;
    const bool started = startLongCommandWatchDog(
        &opaque,
        [this](bool timedOut, quint64) {
            emit callbackLoginError(timedOut ? ClientResultCode::kTimedOut : ClientResultCode::kConnectionLost,
                                    QByteArray());
            // A link whose login went unanswered is dropped, so the reconnect timer signs in
            // anew; kept up, it would stay alive and signed out until the network changed.
            if (timedOut)
                dropLink("the login was not answered in time");
        },
        nullptr, QStringLiteral("sendClientLogin"), commandTimeout);
    if (!started) {
        emit callbackLoginError(ClientResultCode::kOpaqueAlreadyWaiting, QByteArray());
        return;
    }
    const FrameWriteResult written = writeFrame(frame);
    if (written == FrameWriteResult::TooLarge) {
        stopLongCommandWatchDog(kLoginOpaque);
        emit callbackLoginError(ClientResultCode::kBodyTooLarge, QByteArray());
        return;
    }
    if (written == FrameWriteResult::WriteFailed) {
        // The login never left: no answer will come on this link.
        stopLongCommandWatchDog(kLoginOpaque);
        emit callbackLoginError(ClientResultCode::kConnectionLost, QByteArray());
        dropLink("the login could not be written");
        return;
    }
    // Only a record that went out uses up the option; a refused one leaves it for the next.
    if (written == FrameWriteResult::Written)
        killPrevious_ = false;
}

void FrontendConnection::processPswdLoginResult(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    quint64 result = 0;
    QByteArray accessToken;
    payload >> opaque >> result;
    FrameStream::readBytes(payload, accessToken);
    if (opaque != kLoginOpaque) {
        // Only the login's own result may change the sign-in.
        qCWarning(lcFrontendConnection).nospace()
            << "processPswdLoginResult: result 0x" << Qt::hex << result << " for opaque 0x" << opaque << " ignored";
        return;
    }
    stopLongCommandWatchDog(opaque);
    if (result != 0)
        processLoginFailure(opaque, result);
    else {
        emit callbackSmapiAccessTokenRecieved(accessToken);
        processLoginSuccess(payload);
    }
}

void FrontendConnection::processLoginFailure(quint64 opaque, quint64 result)
{
    switch (result) {
    case kClientVersionNotSupported:
        qCDebug(lcFrontendConnection) << "--- CLIENT VERSION NOT SUPPORTED BY SERVER ----";
        emit callbackClientVersionNotSupported();
        disconnectAndStopTrying();
        return;
    case kCertificateNotFound:
        qCDebug(lcFrontendConnection) << "--- CERTIFICATE NOT FOUND ON SERVER. NEED REPEAT AUTHORIZATION ----";
        emit callbackLoginError(result, QByteArray());
        disconnectAndStopTrying();
        emit callbackNeedRepeatAuthorization(kRepeatAuthorizationReason);
        return;
    case kNoSuchUser:
        qCDebug(lcFrontendConnection) << "--- NO SUCH USER ----";
        break;
    case kBadPassword:
        qCDebug(lcFrontendConnection) << "--- BAD PASSWORD  ----";
        break;
    case kServerBusy:
    case kServerBusyOther:
        // Not a refusal of this device: the link is dropped and the reconnect timer tries again.
        qCDebug(lcFrontendConnection).nospace() << "processPswdLoginResult: server busy 0x" << Qt::hex << result;
        emit callbackLoginError(result, QByteArray());
        dropLink("the server could not take the login now");
        return;
    case kDeviceDeleted:
        emit callbackLoginError(result, QByteArray());
        sendConfirmReceivingDeviceDeleted();
        QTimer::singleShot(timings_.deviceDeletedDisconnectMs, this, [this] { disconnectAndStopTrying(); });
        emit callbackDeviceDeletedByUser();
        return;
    default:
        qCDebug(lcFrontendConnection).nospace()
            << "processPswdLoginResult: result 0x" << Qt::hex << result << " opaque 0x" << opaque;
        break;
    }
    emit callbackLoginError(result, QByteArray());
    disconnectAndStopTrying();
}

void FrontendConnection::processLoginSuccess(QDataStream &payload)
{
    qint8 certificateFlag = 0;
    payload >> certificateFlag;
    if (certificateFlag != 0) {
        QByteArray rootCertificate;
        FrameStream::readBytes(payload, rootCertificate);
        serverUntrustedRootCert_ = rootCertificate;
    }
    qint8 deviceCount = 0;
    payload >> deviceCount;
    deviceCount_ = quint8(deviceCount);
    qCDebug(lcFrontendConnection) << "LOGIN OK."
                                  << "device count:" << deviceCount_;
    qint64 serverTime = 0;
    payload >> serverTime;
    // A server time this far from ours says nothing about the clocks; it must not overflow.
    qint64 timeDelta = 0;
    if (__builtin_sub_overflow(QDateTime::currentMSecsSinceEpoch(), serverTime, &timeDelta))
        timeDelta = 0;
    timeDelta_.store(timeDelta, std::memory_order_relaxed);
    qCDebug(lcFrontendConnection) << "Server timeDelta =" << timeDelta;
    QByteArray textMark;
    FrameStream::readBytes(payload, textMark);
    if (textMark.isNull())
        serverTextMark_ = QString();
    else {
        const int end = textMark.indexOf('\0');
        serverTextMark_ = QString::fromUtf8(end < 0 ? textMark : textMark.left(end));
    }
    qCDebug(lcFrontendConnection) << "Server textMark =" << serverTextMark_;

    if (commandAfterConnect_ == CertificateLoginAfterConnect) {
        setStates(StateOnline, ConnectionOnline);
        emit callbackConnectionStateChanged(ConnectionOnline);
        if (stateDispatcher_)
            stateDispatcher_->setOnlineState(true);
        qCDebug(lcFrontendConnection) << " #NETSTAT"
                                      << "processPswdLoginResult"
                                      << " CONNECT TO SERVER ONLINE END";
    } else {
        storeConnectionState(ConnectionPasswordLogin);
        emit callbackConnectionStateChanged(ConnectionPasswordLogin);
        storeClientState(StatePasswordLogin);
    }
    emit callbackStateChanged(getClientState());
}

void FrontendConnection::processConnectionPreemptedNotify(quint16, QDataStream &payload)
{
    QByteArray otherDeviceName;
    FrameStream::readBytes(payload, otherDeviceName);
    qCDebug(lcFrontendConnection) << "processConnectionPreemptedNotify" << otherDeviceName;
    disconnectFromHost();
    emit callbackConnectionPreempted(otherDeviceName);
}

void FrontendConnection::processContourInfo(quint16, QDataStream &payload)
{
    qint8 contourInfo = 0;
    QMap<QString, QString> settings;
    quint64 hash = 0;
    payload >> contourInfo;
    readSettingsMap(payload, settings);
    payload >> hash;
    if (contourInfo == 1) {
        setTestMark(4);
        emit callbackNowYouTester();
    }
    bool changed = false;
    if (hash == 0 || hash != clientSettingsHash_) {
        clientSettings_ = settings;
        clientSettingsHash_ = hash;
        changed = true;
    }
    emit callbackClientSettingsResult(clientSettings_, uchar(contourInfo), hash, changed);
}
