#pragma once

#include <QObject>
#include <QString>

// Facts QML reads about the application (its name, the phone prefix) and two states that follow
// the account: whether the user is idle and whether the device is still authorized. The two slots
// emit on every call, also when the value stays, so a view can react to a repeated reason. GUI thread.
class ClientProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString targetName READ targetName CONSTANT)
    Q_PROPERTY(QString defaultCountryCode READ defaultCountryCode CONSTANT)
    Q_PROPERTY(bool userIdle READ userIsIdle NOTIFY userIdleChanged)
    Q_PROPERTY(AuthorizationStatus authorizationStatus READ authorizationStatus NOTIFY authorizationStatusChanged)

public:
    enum AuthorizationStatus : int {
        AuthorizationOk = 0,
        CertificateExpired = 1,
        DeviceSessionRevoked = 2,
        ReAuthorizationRequired = 3,
    };
    Q_ENUM(AuthorizationStatus)

    explicit ClientProperties(QObject *parent = nullptr);

    QString targetName() const;
    QString defaultCountryCode() const;
    bool userIsIdle() const { return userIdle_; }
    AuthorizationStatus authorizationStatus() const { return authorizationStatus_; }

public slots:
    void onAccountUserIdleChanged(bool idle);
    void onAuthorizationStatusChanged(ClientProperties::AuthorizationStatus status);

signals:
    void userIdleChanged(bool idle);
    void authorizationStatusChanged();

private:
    bool userIdle_ = false;
    AuthorizationStatus authorizationStatus_ = AuthorizationOk;
};
