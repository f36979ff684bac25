#pragma once

#include "core/models/accounts/signup_session_task.h"
#include "core/types/account_results.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class LocalAccountStorageInterface;

// Has the server make a new user of a login and the password the user chose, in a session nobody
// has signed in to; the owner then signs in with them. The password itself never leaves the
// device, only its SHA-256.
//
// Made without a parent by the account model; a second sign-up while one runs starts it again with
// the new values. Each signal of the connection reaches it once however often it is started, and
// only the answer to its latest request counts. It reports only through the result continuation,
// which it hands the owner's success and failure continuations to pass on; whoever releases it
// from a continuation must do so once the continuation has returned.
// The model's thread (the core execution thread).
class RegisterUserWithLoginTask : public SignUpSessionTask
{
    Q_OBJECT
public:
    // result, login, password, whether the password is temporary (never here), then the owner's
    // success and failure continuations.
    using ResultFunc = std::function<void(CoreApi::NewAccountResult, const QString &, const QString &, bool,
                                          std::function<void()>, std::function<void()>)>;

    RegisterUserWithLoginTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                              const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage);

    void start(const QString &login, const QString &password, qint64 deviceHash, const QString &deviceName,
               const QByteArray &deviceUniqueHash, const QString &osVersion, std::function<void()> onFinalSuccess,
               std::function<void()> onFinalFail, ResultFunc taskResultFunc);

public slots:
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onNewUserWithoutCaptchaResult(qulonglong opaqueData, qulonglong result);

private:
    void sendNewUser();
    void onNoLink() override;

    std::shared_ptr<LocalAccountStorageInterface> localAccountStorage_;
    QString login_; // lower-cased
    QString password_; // as typed, for the sign-in that follows
    QByteArray passwordHash_;
    std::function<void()> onFinalSuccess_;
    std::function<void()> onFinalFail_;
    ResultFunc taskResultFunc_;
    bool registered_ = false;
    // The request whose answer is awaited; 0 when none is.
    quint64 pendingOpaque_ = 0;
};
