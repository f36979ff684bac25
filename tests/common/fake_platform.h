#pragma once

#include "core/platform_interface.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// The platform's network signals, emitted from whichever thread the test calls them on.
class FakeNetworkSignals : public QObject
{
    Q_OBJECT
signals:
    void networkOffline();
    void networkOnline();
};

// A platform whose files live in one directory and whose network the test scripts. Any thread.
class FakePlatform : public CoreApi::PlatformInterface
{
public:
    using Interfaces = QList<CoreApi::NetworkInterfaceInfo>;

    explicit FakePlatform(const QString &directory = QString());
    ~FakePlatform() override;

    QString getApplicationDirectory() override { return directory_; }
    QString getUniqueDeviceIdentifier() override { return QStringLiteral("0123456789abcdef0123456789abcdef"); }
    QString pathForContainer() override { return directory_ + QStringLiteral("/container.bin"); }
    QString pathForSettings() override { return directory_ + QStringLiteral("/settings.json"); }
    QString pathForUnencryptedDatabase() override { return directory_ + QStringLiteral("/unencrypted_db_file"); }
    // Makes the log directory, as the real platforms do.
    QString pathForLogFile() override;

    // What the application and the device say of themselves; setIdentity changes them.
    struct Identity
    {
        unsigned buildVersion = 100;
        QString osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm) linux 6.1.0");
        QString deviceName = QStringLiteral("Debian GNU/Linux 12 (bookworm) Test Machine");
        QString appVersion = QStringLiteral("0.1.0");
        QString platformName = QStringLiteral("Linux");
    };
    unsigned getBuildVersion() override { return identity().buildVersion; }
    QString getDeviceOsVersionString() override { return identity().osVersion; }
    QString getDeviceName() override { return identity().deviceName; }
    QString getAppVersion() override { return identity().appVersion; }
    QString getPlatformName() override { return identity().platformName; }
    Identity identity() const;
    void setIdentity(const Identity &identity);

    void addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener) override;
    bool networkReachable() override;
    // The scripted answers in turn; the last one repeats. Unscripted, the default of the interface.
    Interfaces getNetworksInfo() override;

    // Interfaces written as "name[/type]=state[*]" separated by blanks, "*" marking the default one:
    // "eth0=2* wlan0/2=0" is a connected default ethernet eth0 and a disconnected wlan0.
    static Interfaces interfaces(const QString &text);

    void scriptNetworksInfo(const QList<Interfaces> &answers);
    void setReachable(bool reachable);
    // Runs on the asking thread at each getNetworksInfo, before it answers.
    void setNetworksInfoHook(std::function<void()> hook);
    int networksInfoCalls() const;
    int listenersAdded() const;

    FakeNetworkSignals &signalsOf() { return *signals_; }

    // The address book's pictures of the entry with that platform id; none until set.
    QByteArray getContactSmallAvatar(const QString &platformId) override;
    QByteArray getContactBigAvatar(const QString &platformId) override;
    void setAddressBookPictures(const QString &platformId, const QByteArray &small, const QByteArray &big);

private:
    const QString directory_;
    const std::unique_ptr<FakeNetworkSignals> signals_;
    mutable QMutex lock_;
    QList<Interfaces> answers_;
    bool scripted_ = false;
    bool reachable_ = true;
    std::function<void()> networksInfoHook_;
    int networksInfoCalls_ = 0;
    Identity identity_;
    int listenersAdded_ = 0;
    QHash<QString, QPair<QByteArray, QByteArray>> addressBookPictures_;
};
