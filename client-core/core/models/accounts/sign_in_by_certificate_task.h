#pragma once

#include "core/models/accounts/link_wait.h"
#include "core/network/frontend_connection_interface.h"
#include "core/types/account_results.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace signin {

// Login refusals both sign-ins tell apart.
constexpr quint64 kCertificateNotFound = 0x4000000500000015ULL;
constexpr quint64 kNoSuchUser = 0x400000050000001BULL;
constexpr quint64 kWrongPassword = 0x4000000500000020ULL;
constexpr quint64 kTwoFACodeNeeded = 0x400000050000003CULL;
constexpr quint64 kTwoFACodeWrong = 0x400000050000003DULL;

// Refusals and failures after which a later attempt may succeed: two the server sends when busy,
// and the connection's own for a lost link, a missing answer and no connection.
inline bool isTemporaryFailure(quint64 code)
{
    return code == 0x4000000500000019ULL || code == 0x4000000500000031ULL || code == 0x4000001000000004ULL
        || code == 0x4000001000000007ULL || code == 0x4000001000000011ULL;
}

// What a start does with the connection state it finds: log in from 0; drop a link or session that
// is up first, since the kind of login is chosen before the channel comes up; while connecting,
// wait for the next state.
enum class StartStep { LogIn, DropFirst, Wait };
StartStep startStep(int connectionState);
// Takes that step with the connection's state now: logIn runs at once from 0, a link or session
// up is dropped (the login follows its fall to 0). The step taken.
StartStep beginLogin(FrontendConnectionInterface *connection, const std::function<void()> &logIn);

// The device as both logins name it to the connection.
struct LoginDevice
{
    QByteArray login; // lower-cased
    quint64 deviceHash = 0;
    QString deviceName;
    QByteArray deviceUniqueHash;
    QByteArray osVersion;
};
LoginDevice loginDevice(const QString &login, qint64 deviceHash, const QString &deviceName,
                        const QByteArray &deviceUniqueHash, const QString &osVersion);

// Posts the login's preparation, then connectToServer: posts to one target run in the order
// posted, so the connection starts with the preparation in place.
void postPrepareAndConnect(FrontendConnectionInterface *connection, std::function<void()> prepare);
void postDisconnect(FrontendConnectionInterface *connection);

} // namespace signin

// Signs the device in with its own login certificate: prepares the connection for a certificate
// login, brings it up and waits for the full session (state 5) or a refusal. The connection itself
// signs the server's nonce. A connection that falls on the way is brought back by its own
// reconnect timer, not by the task; no link within the command time-out ends the sign-in with
// NetworkError.
//
// Made without a parent by the account model and reused across starts; each signal of the
// connection reaches it once however often it is started. It reports only through the
// continuations: the result first, then success or failure. Whoever releases it from a continuation
// must do so once the continuation has returned.
// The model's thread (the core execution thread).
class SignInByCertificateTask : public QObject
{
    Q_OBJECT
public:
    explicit SignInByCertificateTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection);

    void start(const QString &login, const QByteArray &loginPrivateKey, const QByteArray &loginCertificate,
               qint64 deviceHash, const QString &deviceName, const QByteArray &deviceUniqueHash,
               const QString &osVersion, std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
               std::function<void(CoreApi::SignInResult)> taskResultFunc);

    bool loginRejected() const { return loginRejected_; }

public slots:
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onLoginError(qulonglong resultCode, QByteArray extraData);
    // The server refuses this client version: the connection has stopped, and every further
    // attempt would be refused the same way.
    void onClientVersionNotSupported();

private:
    void subscribe();
    void unsubscribe();
    void prepareAndConnect();
    void finish(CoreApi::SignInResult result);
    void onNoLink();

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    signin::LoginDevice device_;
    QByteArray loginPrivateKey_;
    QByteArray loginCertificate_;
    // Set once the server refused the login for a reason other than the network: a connection that
    // then falls to state 0 is left down.
    bool loginRejected_ = false;
    // Set while the task waits for the fall of a link it dropped itself: that fall is followed by
    // its own login, where the reconnect timer has been stopped.
    bool reconnectAfterDrop_ = false;
    LinkWait linkWait_ {[this] { onNoLink(); }};
    std::function<void()> onFinalSuccess_;
    std::function<void()> onFinalFail_;
    std::function<void(CoreApi::SignInResult)> taskResultFunc_;
};
