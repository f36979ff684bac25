/*
 * Answers the platform's questions from values the test stores: an identity, a reachability flag,
 * scripted interface lists and contact pictures. The setters and getters may meet on different
 * threads, so the changeable members share one mutex. That mutex is released before the hook, the
 * signal connections or the base class are reached, which lets a hook call back into the fake.
 * Network events take another path, from the signals object straight to the listeners connected to
 * it.
 */
#include "fake_platform.h"

#include <QDir>
#include <QMutexLocker>

FakePlatform::FakePlatform(const QString &directory)
    : directory_(directory), signals_(std::make_unique<FakeNetworkSignals>())
{ }

FakePlatform::~FakePlatform() = default;

QString FakePlatform::pathForLogFile()
{
    // mkpath also succeeds when the directory already exists, so the path can be asked for
    // repeatedly.
    QDir(directory_).mkpath(QStringLiteral("logs"));
    return directory_ + QStringLiteral("/logs/debug.log");
}

void FakePlatform::addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener)
{
    {
        QMutexLocker locker(&lock_);
        // Counts calls, not distinct listeners: one added twice counts 2, though
        // Qt::UniqueConnection keeps a single connection per signal.
        ++listenersAdded_;
    }
    const auto flags = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    QObject::connect(signals_.get(), &FakeNetworkSignals::networkOffline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOffline, flags);
    QObject::connect(signals_.get(), &FakeNetworkSignals::networkOnline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOnline, flags);
}

FakePlatform::Identity FakePlatform::identity() const
{
    QMutexLocker locker(&lock_);
    return identity_;
}

void FakePlatform::setIdentity(const Identity &identity)
{
    QMutexLocker locker(&lock_);
    identity_ = identity;
}

bool FakePlatform::networkReachable()
{
    QMutexLocker locker(&lock_);
    return reachable_;
}

FakePlatform::Interfaces FakePlatform::getNetworksInfo()
{
    std::function<void()> hook;
    {
        QMutexLocker locker(&lock_);
        // The hook is copied under the lock and run without it. The mutex is not recursive, so a
        // hook calling scriptNetworksInfo or setReachable would otherwise deadlock.
        hook = networksInfoHook_;
    }
    if (hook)
        hook();
    {
        QMutexLocker locker(&lock_);
        ++networksInfoCalls_;
        if (scripted_)
            return answers_.size() > 1 ? answers_.takeFirst() : answers_.value(0);
    }
    return CoreApi::PlatformInterface::getNetworksInfo();
}

FakePlatform::Interfaces FakePlatform::interfaces(const QString &text)
{
    Interfaces result;
    for (QString token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        CoreApi::NetworkInterfaceInfo interface;
        interface.isDefault = token.endsWith(QLatin1Char('*'));
        // The star must go before the state is parsed, since toInt would read "2*" as 0.
        token.remove(QLatin1Char('*'));
        const QStringList nameAndState = token.split(QLatin1Char('='));
        const QStringList nameAndType = nameAndState.value(0).split(QLatin1Char('/'));
        // "wlan0/2=0" splits into "wlan0/2" and "0", then into name wlan0 and type 2. A missing
        // state reads as 0, and a missing type means ethernet.
        interface.name = nameAndType.value(0);
        interface.type = CoreApi::NetworkBearerType(nameAndType.size() > 1 ? nameAndType.at(1).toInt()
                                                                           : int(CoreApi::NetworkBearerEthernet));
        interface.state = CoreApi::NetworkInterfaceState(nameAndState.value(1).toInt());
        result.append(interface);
    }
    return result;
}

void FakePlatform::scriptNetworksInfo(const QList<Interfaces> &answers)
{
    QMutexLocker locker(&lock_);
    answers_ = answers;
    // Stays set from here on, so even an empty script replaces the interface's default answer.
    scripted_ = true;
}

void FakePlatform::setReachable(bool reachable)
{
    QMutexLocker locker(&lock_);
    reachable_ = reachable;
}

void FakePlatform::setNetworksInfoHook(std::function<void()> hook)
{
    QMutexLocker locker(&lock_);
    networksInfoHook_ = std::move(hook);
}

int FakePlatform::networksInfoCalls() const
{
    QMutexLocker locker(&lock_);
    return networksInfoCalls_;
}

int FakePlatform::listenersAdded() const
{
    QMutexLocker locker(&lock_);
    return listenersAdded_;
}

QByteArray FakePlatform::getContactSmallAvatar(const QString &platformId)
{
    QMutexLocker locker(&lock_);
    // An unknown id yields a default pair, hence an empty picture.
    return addressBookPictures_.value(platformId).first;
}

QByteArray FakePlatform::getContactBigAvatar(const QString &platformId)
{
    QMutexLocker locker(&lock_);
    return addressBookPictures_.value(platformId).second;
}

void FakePlatform::setAddressBookPictures(const QString &platformId, const QByteArray &small, const QByteArray &big)
{
    QMutexLocker locker(&lock_);
    addressBookPictures_.insert(platformId, {small, big});
}

#include "moc_fake_platform.cpp"
