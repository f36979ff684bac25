#pragma once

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
// signed in to, so a signed-in session is dropped first, and a connection that falls is brought
// back up with this device's values and no login.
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
    // connection on its way up is left to its next state change.
    void actOnConnectionState(const std::function<void()> &send);
    // At state 0: this device's values and no login, then connect.
    void bringUpWithDevice();
    void postDisconnect();
    void unsubscribe();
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
    void postConnect();

    bool withOsVersion_ = false;
};
