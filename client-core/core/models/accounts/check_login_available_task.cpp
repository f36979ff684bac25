#include "core/models/accounts/check_login_available_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/utils/async_utils.h"

#include <QCryptographicHash>

namespace {

constexpr quint64 kLoginTaken = 1;
constexpr quint64 kLoginFree = 2;

CoreApi::CheckLoginResult mapCheckResult(quint64 result)
{
    if (result == kLoginFree)
        return CoreApi::CheckLoginResult::Free;
    if (result == kLoginTaken)
        return CoreApi::CheckLoginResult::Taken;
    if (signup::isConnectionFailure(result))
        return CoreApi::CheckLoginResult::NetworkError;
    return CoreApi::CheckLoginResult::UnknownError;
}

} // namespace

CheckLoginAvailableTask::CheckLoginAvailableTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection)
    : SignUpSessionTask(frontendConnection)
{
    qRegisterMetaType<CoreApi::CheckLoginResult>("CoreApi::CheckLoginResult");
}

void CheckLoginAvailableTask::start(const QString &login, qint64 deviceHash, const QString &deviceName,
                                    const QByteArray &deviceUniqueHash)
{
    // The connection's own codes then tell the outcome.
    connectionInitialized();
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
            &CheckLoginAvailableTask::onConnectionStateChanged, unique);
    connect(connection, &FrontendConnectionInterface::callbackCheckLoginResult, this,
            &CheckLoginAvailableTask::onCheckLoginResult, unique);
    loginHash_ = QCryptographicHash::hash(login.toLower().toUtf8(), QCryptographicHash::Sha256);
    keepDevice(deviceHash, deviceName, deviceUniqueHash, QString(), false);
    // An answer still due belongs to the check this one replaces.
    pendingOpaque_ = 0;
    qCDebug(lcAccountsModel).noquote() << logName() << "CheckLoginAvailableTask::start login:" << login
                                       << "LoginHash:" << loginHash_.toHex();
    actOnConnectionState([this] { sendCheck(); });
}

void CheckLoginAvailableTask::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (followConnectionState(state))
        qCDebug(lcAccountsModel).noquote()
            << logName() << "CheckLoginAvailableTask::onConnectionStateChanged" << int(state);
    if (isWithoutLogin(state))
        sendCheck();
}

void CheckLoginAvailableTask::onNoLink()
{
    qCWarning(lcAccountsModel).noquote() << logName() << "CheckLoginAvailableTask: no link for the check";
    pendingOpaque_ = 0;
    unsubscribe();
    emit finished(CoreApi::CheckLoginResult::NetworkError);
}

void CheckLoginAvailableTask::onCheckLoginResult(qulonglong opaqueData, qulonglong resultCode)
{
    if (pendingOpaque_ == 0 || opaqueData != pendingOpaque_)
        return;
    pendingOpaque_ = 0;
    qCDebug(lcAccountsModel).noquote() << logName() << "CheckLoginAvailableTask::onCheckLoginResult" << resultCode;
    // Unsubscribed first: a listener may start the next check from the signal.
    unsubscribe();
    emit finished(mapCheckResult(resultCode));
}

void CheckLoginAvailableTask::sendCheck()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    pendingOpaque_ = opaque;
    postCall(
        connection, [connection, opaque, hash = loginHash_] { connection->sendCheckLoginV2(opaque, hash); },
        "sendCheckLoginV2");
}

#include "moc_check_login_available_task.cpp"
