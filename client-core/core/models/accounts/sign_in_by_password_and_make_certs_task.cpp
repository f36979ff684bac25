/*
 * Runs a password sign-in as a chain of connection signals. A start, or a restart with a code,
 * subscribes, arms the link wait and gets the password login posted, at once or after the old link
 * has fallen. The state ConnectionPasswordLogin starts the key set request, whose two answers
 * arrive one after the other, and an issued set is stored before the result goes out. Refusals,
 * failed requests and the time-out unsubscribe first and report last, so that the continuation
 * finds the task idle and may start it again.
 */
#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/models/accounts/sign_in_by_certificate_task.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/utils/async_utils.h"

#include <QCryptographicHash>

#include <utility>

SignInByPasswordAndMakeCertsTask::SignInByPasswordAndMakeCertsTask(
    const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
    const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage)
    : QObject(nullptr), frontendConnection_(frontendConnection), localAccountStorage_(localAccountStorage)
{
    // The connection's signals carry these types. When the signal comes from another thread the
    // call is queued, and Qt can copy the arguments into the queue only for registered types.
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>("FrontendConnectionInterface::ConnectionState");
    qRegisterMetaType<CertMakeResultParams>("CertMakeResultParams");
}

void SignInByPasswordAndMakeCertsTask::start(const QString &login, const QString &password, qint64 deviceHash,
                                             const QString &deviceName, const QByteArray &deviceUniqueHash,
                                             const QString &osVersion, std::function<void()> onFinalSuccess,
                                             std::function<void()> onFinalFail, ResultFunc taskResultFunc)
{
    // Kept as members because the login may go out later than this call, after the old link has
    // fallen, and once more from restartWith2FAValidationCode, which brings only the code.
    device_ = signin::loginDevice(login, deviceHash, deviceName, deviceUniqueHash, osVersion);
    passwordHash_ = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    onFinalSuccess_ = std::move(onFinalSuccess);
    onFinalFail_ = std::move(onFinalFail);
    taskResultFunc_ = std::move(taskResultFunc);
    // A new attempt: an earlier refusal must not keep this one's connection down.
    loginRejected_ = false;

    // Checked before subscribing, so this early report adds no signal connections and arms no
    // wait.
    if (!frontendConnection_->isInitialized()) {
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData()
                                    << "SignInByPasswordAndMakeCertsTask FrontendConnection is not initialized.";
        report(CoreApi::SignInResult::UnknownError);
        return;
    }
    // Before the login or the disconnect is sent: subscribed later, the task could miss the very
    // state change it waits for.
    subscribe();
    linkWait_.arm();
    reconnectAfterDrop_ = false;
    // The login is handed over as a callback. On DropFirst a disconnect was sent instead, and the
    // flag makes the fall that follows run prepareAndConnect.
    if (signin::beginLogin(frontendConnection_.get(), [this] { prepareAndConnect(); })
        == signin::StartStep::DropFirst) {
        reconnectAfterDrop_ = true;
        qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                                 << "SignInByPasswordAndMakeCertsTask::start sent disconnectAndStopTrying";
    }
}

// Login, device and password hash are those of the last start, so a start must have come before.
void SignInByPasswordAndMakeCertsTask::restartWith2FAValidationCode(const QString &validationCode,
                                                                    std::function<void()> on2FACodeValid,
                                                                    std::function<void()> on2FACodeWrong)
{
    qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                             << "SignInByPasswordAndMakeCertsTask::restartWith2FAValidationCode";
    // It stays after this attempt too: prepareAndConnect sends it with each later login, and the
    // handlers tell a login with a code from a plain one by its not being empty.
    twoFAValidationCode_ = validationCode;
    on2FACodeValid_ = std::move(on2FACodeValid);
    on2FACodeWrong_ = std::move(on2FACodeWrong);
    // The demand for a code rejected the last login; the login with the code must follow the
    // disconnect below.
    loginRejected_ = false;
    subscribe();
    linkWait_.arm();
    reconnectAfterDrop_ = false;
    // A link that is already down signals no further fall, so the login goes out at once. Waiting
    // for a fall here would last until the link wait ran out.
    if (frontendConnection_->getConnectionState() == FrontendConnectionInterface::ConnectionDisconnected) {
        prepareAndConnect();
        return;
    }
    // Set ahead of the disconnect, so that the fall is known as the task's own however soon it is
    // signalled.
    reconnectAfterDrop_ = true;
    qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                             << "SignInByPasswordAndMakeCertsTask::restartWith2FAValidationCode sending "
                                "disconnectAndStopTrying";
    signin::postDisconnect(frontendConnection_.get());
}

void SignInByPasswordAndMakeCertsTask::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (linkWait_.worthLogging(int(state)))
        qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                                 << "SignInByPasswordAndMakeCertsTask::onConnectionStateChanged" << int(state);
    if (state == FrontendConnectionInterface::ConnectionDisconnected) {
        if (loginRejected_)
            return;
        // Armed also for a fall the task did not cause: the connection then tries again by itself,
        // and the wait limits how long the task depends on that.
        linkWait_.arm();
        // The exchange reads and clears the flag in one step, so one drop leads to one login. A
        // second fall finds false and is left to the connection.
        if (std::exchange(reconnectAfterDrop_, false))
            prepareAndConnect();
        return;
    }
    // While the flag is set, an encrypted state can still belong to the old link that is about to
    // fall; stopping the wait on it would leave the new login without a deadline. The comparison
    // relies on the states being numbered in order of progress.
    if (state >= FrontendConnectionInterface::ConnectionEncrypted && !reconnectAfterDrop_)
        linkWait_.stop();
    // Reaching this state means that the password, and the code if one was sent, was accepted. The
    // code's success is therefore told here, before there are any certificates.
    if (state == FrontendConnectionInterface::ConnectionPasswordLogin) {
        keySet_.start(frontendConnection_.get(), device_.deviceHash, device_.deviceName);
        // Both tests are needed: a plain login has no code to confirm, and calling an empty
        // std::function throws.
        if (!twoFAValidationCode_.isEmpty() && on2FACodeValid_)
            on2FACodeValid_();
    }
}

void SignInByPasswordAndMakeCertsTask::onCallbackLoginError(qulonglong result, QByteArray)
{
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " SignInByPasswordAndMakeCertsTask::onCallbackLoginError 0x" << Qt::hex
                                       << result;
    // Ahead of the disconnect, whose fall would otherwise reach onConnectionStateChanged and arm
    // the wait again.
    unsubscribe();
    signin::postDisconnect(frontendConnection_.get());
    CoreApi::SignInResult mapped = CoreApi::SignInResult::UnknownError;
    // A temporary failure is no verdict on the login, so loginRejected_ is left alone. A wrong
    // password, by contrast, sets it and is reported as WrongPassword.
    if (signin::isTemporaryFailure(result)) {
        mapped = CoreApi::SignInResult::NetworkError;
    } else {
        loginRejected_ = true;
        if (result == signin::kNoSuchUser)
            mapped = CoreApi::SignInResult::WrongLogin;
        else if (result == signin::kWrongPassword)
            mapped = CoreApi::SignInResult::WrongPassword;
        else if (result == signin::kTwoFACodeNeeded)
            mapped = CoreApi::SignInResult::TwoFAValidationCodeNeed;
        else if (result == signin::kTwoFACodeWrong) {
            mapped = CoreApi::SignInResult::TwoFAValidationCodeWrong;
            // Runs ahead of the report below, so the one who entered the code hears of its refusal
            // before the result is delivered.
            if (!twoFAValidationCode_.isEmpty() && on2FACodeWrong_)
                on2FACodeWrong_();
        }
        // Any other refusal is no verdict on the code: reported as unknown, it ends the sign-in
        // instead of leaving the task waiting for a code nobody asked for.
    }
    // Kept last: the continuation may start the task again, and a step after it would work on the
    // new attempt's state.
    report(mapped);
}

// First of the two answers. Failed ends the attempt; after a step other than NotOurs and Failed
// nothing is reported, and the task waits for onCallbackCertMakeResult.
void SignInByPasswordAndMakeCertsTask::onCallbackCertReq(qulonglong opaqueData, qulonglong result, qulonglong reqId)
{
    const KeySetRequest::Step step = keySet_.takeCertReqAnswer(frontendConnection_.get(), opaqueData, result, reqId);
    // The subscription stays, so the task goes on waiting for its own answer.
    if (step == KeySetRequest::Step::NotOurs)
        return;
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " SignInByPasswordTask::onCallbackCertReq result: 0x" << Qt::hex << result
                                       << " reqId: " << Qt::dec << reqId;
    if (step == KeySetRequest::Step::Failed) {
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData()
                                    << "SignInByPasswordTask::onCallbackCertReq reqId = 0. Something wrong.";
        // The restricted session stays: a retry may use it.
        unsubscribe();
        report(CoreApi::SignInResult::UnknownError);
    }
}

void SignInByPasswordAndMakeCertsTask::onCallbackCertMakeResult(qulonglong opaqueData, qulonglong result,
                                                                CertMakeResultParams params)
{
    const KeySetRequest::Step step = keySet_.takeCertMakeAnswer(opaqueData, result, params);
    if (step == KeySetRequest::Step::NotOurs)
        return;
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " SignInByPasswordTask::onCallbackCertMakeResult result: 0x" << Qt::hex
                                       << result;
    unsubscribe();
    // No disconnect on this path: as after a failed request, the restricted session is left up.
    if (step != KeySetRequest::Step::Issued) {
        report(CoreApi::SignInResult::UnknownError);
        return;
    }
    signin::postDisconnect(frontendConnection_.get());
    // Ok depends on the keys being stored, because the owner signs in by the new certificate next
    // and has to find it in the local storage.
    report(storeKeyPairsIntoLocalDataBase() ? CoreApi::SignInResult::Ok : CoreApi::SignInResult::UnknownError);
}

void SignInByPasswordAndMakeCertsTask::onClientVersionNotSupported()
{
    qCWarning(lcAccountsModel) << objectName().toLatin1().constData()
                               << "SignInByPasswordAndMakeCertsTask: client version not supported";
    unsubscribe();
    // A key set request may be under way when the refusal comes; it must not outlive the attempt.
    keySet_.stop();
    loginRejected_ = true;
    report(CoreApi::SignInResult::UnknownError);
}

void SignInByPasswordAndMakeCertsTask::subscribe()
{
    FrontendConnectionInterface *connection = frontendConnection_.get();
    // A repeated connect of the same signal and slot is refused, so a second start does not double
    // the calls. Qt can do this for member functions but not for lambdas, so a handler turned into
    // a lambda would lose it. Combining the flags needs the explicit cast back to the type.
    const auto type = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
            &SignInByPasswordAndMakeCertsTask::onConnectionStateChanged, type);
    connect(connection, &FrontendConnectionInterface::callbackLoginError, this,
            &SignInByPasswordAndMakeCertsTask::onCallbackLoginError, type);
    connect(connection, &FrontendConnectionInterface::callbackCertReq, this,
            &SignInByPasswordAndMakeCertsTask::onCallbackCertReq, type);
    connect(connection, &FrontendConnectionInterface::callbackCertMakeResult, this,
            &SignInByPasswordAndMakeCertsTask::onCallbackCertMakeResult, type);
    connect(connection, &FrontendConnectionInterface::callbackClientVersionNotSupported, this,
            &SignInByPasswordAndMakeCertsTask::onClientVersionNotSupported, type);
}

void SignInByPasswordAndMakeCertsTask::unsubscribe()
{
    // The null signal and null method match every connection from this sender to the task, so a
    // signal added to subscribe needs no line here.
    disconnect(frontendConnection_.get(), nullptr, this, nullptr);
    linkWait_.stop();
    reconnectAfterDrop_ = false;
}

// Called by linkWait_ when its time is up. loginRejected_ stays untouched, since the server has
// refused nothing.
void SignInByPasswordAndMakeCertsTask::onNoLink()
{
    qCWarning(lcAccountsModel) << objectName().toLatin1().constData()
                               << "SignInByPasswordAndMakeCertsTask: no link within"
                               << FrontendConnection::commandTimeout << "ms";
    unsubscribe();
    keySet_.stop();
    // The connection would otherwise go on trying this password login after nobody waits for it.
    signin::postDisconnect(frontendConnection_.get());
    report(CoreApi::SignInResult::NetworkError);
}

void SignInByPasswordAndMakeCertsTask::prepareAndConnect()
{
    FrontendConnectionInterface *connection = frontendConnection_.get();
    // The lambda is posted and runs later, so it carries copies of the login values and does not
    // touch the task, which may be released or restarted by then. Without a code it passes an
    // empty byte array.
    signin::postPrepareAndConnect(
        connection, [connection, device = device_, passwordHash = passwordHash_, code = twoFAValidationCode_.toUtf8()] {
            connection->prepareForPasswordLogin(device.deviceHash, device.deviceName.toUtf8(), device.deviceUniqueHash,
                                                device.osVersion, device.login, passwordHash, code);
        });
}

bool SignInByPasswordAndMakeCertsTask::storeKeyPairsIntoLocalDataBase()
{
    qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                             << "SignInByPasswordAndMakeCertsTask::storeAccountIntoLocalDataBase";
    if (keySet_.store(*localAccountStorage_))
        return true;
    qCCritical(lcAccountsModel) << objectName().toLatin1().constData() << "Failed to updateAccountKeysAndCertificates.";
    return false;
}

void SignInByPasswordAndMakeCertsTask::report(CoreApi::SignInResult result)
{
    // The continuation may release this task or start it again; what it needs is copied first.
    const ResultFunc taskResultFunc = taskResultFunc_;
    // Without a result function the outcome is dropped; it is not kept for later.
    if (taskResultFunc)
        taskResultFunc(result, std::function<void()>(onFinalSuccess_), std::function<void()>(onFinalFail_));
}

#include "moc_sign_in_by_password_and_make_certs_task.cpp"
