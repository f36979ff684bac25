#pragma once

#include "core/models/accounts/link_wait.h"
#include "core/network/frontend_connection_interface.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace signup {

// The connection's own answers for a request that got none: the link went down while it waited,
// no answer came in time, or it could not be sent for want of a connection.
constexpr quint64 kConnectionLost = 0x4000001000000004ULL;
constexpr quint64 kNoAnswer = 0x4000001000000007ULL;
constexpr quint64 kNotConnected = 0x4000001000000011ULL;

inline bool isConnectionFailure(quint64 code)
{
    return code == kConnectionLost || code == kNoAnswer || code == kNotConnected;
}

} // namespace signup

// What the login check and both sign-ups share: they speak to the server in a session nobody has
// signed in to, so a signed-in session is dropped first and brought back up with this device's
// values and no login. Any other fall of the connection is left to its reconnect timer; a request
// that finds no link within the command time-out is given up through onNoLink.
// The owner's thread (the core execution thread); requests are posted to the connection's thread.
class SignUpSessionTask : public QObject
{
    Q_OBJECT
public:
    explicit SignUpSessionTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection);

protected:
    // False, after a critical line, when the connection component has not been initialized.
    bool connectionInitialized() const;
    // The values a fallen connection comes back with; the login check sends no OS version.
    void keepDevice(qint64 deviceHash, const QString &deviceName, const QByteArray &deviceUniqueHash,
                    const QString &osVersion, bool withOsVersion);
    // Sends at once into a session without login; drops a signed-in one; connects a fallen one; a
    // connection on its way up is left to its next state change. Unless sent at once, the request
    // waits for a link under the deadline.
    void actOnConnectionState(const std::function<void()> &send);
    // What every state change does before the task's own step: the fall of a session this task
    // dropped brings the connection up with this device's values; a link without login ends the
    // wait for one. False when the change is not worth a log line.
    bool followConnectionState(FrontendConnectionInterface::ConnectionState state);
    void postDisconnect();
    // Also ends the wait for a link.
    void unsubscribe();
    // No link came within the command time-out for the request the task waits to send.
    virtual void onNoLink() = 0;
    quint64 freshOpaque() const { return frontendConnection_->getUniqueOpaque(); }

    static bool isWithoutLogin(FrontendConnectionInterface::ConnectionState state)
    {
        // 3 is never produced; taken like 2.
        return state == FrontendConnectionInterface::ConnectionEncrypted || int(state) == 3;
    }

    QByteArray logName() const { return objectName().toLatin1(); }

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    qint64 deviceHash_ = 0;
    QString deviceName_;
    QByteArray deviceUniqueHash_;
    QString osVersion_;

private:
    // At state 0: this device's values and no login, posted ahead of the connect, so that the
    // connection takes them on its own thread before it starts.
    void bringUpWithDevice();
    void postConnect();

    bool withOsVersion_ = false;
    bool reconnectAfterDrop_ = false;
    LinkWait linkWait_ {[this] { onNoLink(); }};
};
