#pragma once

#include "core/models/accounts/key_set_request_task.h"
#include "core/models/accounts/sign_in_by_certificate_task.h"
#include "core/network/frontend_connection_interface.h"
#include "core/types/account_results.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LocalAccountStorageInterface;

// Signs in with login and password into the restricted session the server grants a device without
// keys, makes the device's first key set there (see KeySetRequest), stores it as New and drops the
// session; the owner then signs in by the new certificate. An account with two-factor sign-in
// answers the password with a demand for a code: the task then waits, held by its owner, until
// restartWith2FAValidationCode brings one.
//
// Made without a parent by the account model and reused across starts; each signal of the
// connection reaches it once however often it is started. It reports only through the result
// continuation, which it hands the owner's success and failure continuations to call. Whoever
// releases it from a continuation must do so once the continuation has returned.
// The model's thread (the core execution thread).
class SignInByPasswordAndMakeCertsTask : public QObject
{
    Q_OBJECT
public:
    using ResultFunc = std::function<void(CoreApi::SignInResult, std::function<void()> onFinalSuccess,
                                          std::function<void()> onFinalFail)>;

    SignInByPasswordAndMakeCertsTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                                     const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage);

    // A code kept from an earlier attempt on this task goes into the login again.
    void start(const QString &login, const QString &password, qint64 deviceHash, const QString &deviceName,
               const QByteArray &deviceUniqueHash, const QString &osVersion, std::function<void()> onFinalSuccess,
               std::function<void()> onFinalFail, ResultFunc taskResultFunc);
    // Logs in again with the code. on2FACodeValid runs once the login with it was accepted,
    // on2FACodeWrong when the server refused the code.
    void restartWith2FAValidationCode(const QString &validationCode, std::function<void()> on2FACodeValid,
                                      std::function<void()> on2FACodeWrong);

    bool loginRejected() const { return loginRejected_; }

public slots:
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onCallbackLoginError(qulonglong result, QByteArray extraData);
    void onCallbackCertReq(qulonglong opaqueData, qulonglong result, qulonglong reqId);
    void onCallbackCertMakeResult(qulonglong opaqueData, qulonglong result, CertMakeResultParams params);
    // The server refuses this client version: the connection has stopped, and every further
    // attempt would be refused the same way.
    void onClientVersionNotSupported();

private:
    void subscribe();
    void unsubscribe();
    void prepareAndConnect();
    bool storeKeyPairsIntoLocalDataBase();
    void report(CoreApi::SignInResult result);
    void onNoLink();

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<LocalAccountStorageInterface> localAccountStorage_;
    signin::LoginDevice device_;
    QByteArray passwordHash_; // SHA-256 of the password's UTF-8; the password itself is not kept
    QString twoFAValidationCode_;
    KeySetRequest keySet_;
    // Set once the server refused the login for a reason other than the network: a connection that
    // then falls to state 0 is left down until the next start or code.
    bool loginRejected_ = false;
    // Set while the task waits for the fall of a link it dropped itself: that fall is followed by
    // its own login; any other fall is left to the connection's reconnect timer.
    bool reconnectAfterDrop_ = false;
    LinkWait linkWait_ {[this] { onNoLink(); }};
    std::function<void()> onFinalSuccess_;
    std::function<void()> onFinalFail_;
    ResultFunc taskResultFunc_;
    std::function<void()> on2FACodeValid_;
    std::function<void()> on2FACodeWrong_;
};
