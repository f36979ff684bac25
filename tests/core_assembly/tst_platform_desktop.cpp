/*
 * Checks the Linux platform object against real directories, the machine's own id and a scripted
 * list of network interfaces. init() gives every test a fresh temporary directory, below which the
 * profiles are made. For the network test the platform receives a function that it calls again and
 * again; the test swaps the list behind that function and waits until a listener has recorded the
 * outcome.
 */
#include "core/network/network_listener_interface.h"
#include "platform/platform_interface_linux.h"
#include "test_registry.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QMutex>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// A SHA-256 digest has 32 bytes, which makes 64 hex digits; upper case letters are refused.
bool isDeviceId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(id).hasMatch();
}

// The permission bits, in octal.
QString modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // The mask keeps the permission bits with setuid, setgid and sticky and drops the file type,
    // so a directory with st_mode 040700 gives "700".
    return QString::number(info.st_mode & 07777, 8);
}

// The machine's interfaces as the test sets them; counts how often the platform looked. Any thread.
class ScriptedInterfaces
{
public:
    void set(const QList<DesktopNetworkInterface> &interfaces)
    {
        QMutexLocker locker(&lock_);
        interfaces_ = interfaces;
    }
    int reads()
    {
        QMutexLocker locker(&lock_);
        return reads_;
    }
    DesktopInterfaceSource source()
    {
        // The function captures this object by pointer, so the object must outlive the platform
        // that holds the function. The network test declares it before the platform, which is
        // therefore destroyed first.
        return [this] {
            QMutexLocker locker(&lock_);
            ++reads_;
            return interfaces_;
        };
    }

private:
    // Guards both the list and the counter, since the source may be called from another thread
    // while the test changes or reads them.
    QMutex lock_;
    QList<DesktopNetworkInterface> interfaces_;
    int reads_ = 0;
};

// One flag drives both up and running, so false describes an interface that keeps its address but
// is down and has no carrier.
DesktopNetworkInterface ethernet(bool up, const char *address = "192.0.2.7")
{
    DesktopNetworkInterface interface;
    interface.name = QStringLiteral("eth0");
    interface.up = up;
    interface.running = up;
    interface.addresses = {QHostAddress(QLatin1String(address))};
    return interface;
}

// What the platform told it, as "offline" and "online".
class RecordingListener : public CoreApi::NetworkListenerInterface
{
public:
    RecordingListener() : CoreApi::NetworkListenerInterface(false) { }

    void networkOffline() override { events_.append(QStringLiteral("offline")); }
    void networkOnline() override { events_.append(QStringLiteral("online")); }
    void networkConfigChanged(const QList<CoreApi::NetworkInterfaceInfo> &) override
    {
        // Recorded as a word of its own, so an unexpected configuration callback would break the
        // exact comparisons with "offline online".
        events_.append(QStringLiteral("config"));
    }

    QString events() const { return events_.join(QLatin1Char(' ')); }

private:
    QStringList events_;
};

} // namespace

class TstPlatformDesktop : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can make a new directory for each test and cleanup() can
    // delete it with its contents.
    std::unique_ptr<QTemporaryDir> dir_;

    QString path(const QString &name) const { return dir_->path() + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup() { dir_.reset(); }

    void pathsUnderProfile()
    {
        const QString profile = path(QStringLiteral("profile/nested"));
        // The constructor makes the profile directory, its missing parent included.
        PlatformInterfaceLinux platform(profile);

        QVERIFY(QFileInfo(profile).isDir());
        QCOMPARE(platform.getApplicationDirectory(), profile);
        QCOMPARE(platform.pathForContainer(), profile + QStringLiteral("/container.bin"));
        QCOMPARE(platform.pathForSettings(), profile + QStringLiteral("/settings.json"));
        QCOMPARE(platform.pathForUnencryptedDatabase(), profile + QStringLiteral("/unencrypted_db_file"));

        // The order of these checks matters: the log directory does not exist until
        // pathForLogFile() is first called, and that call makes the directory but not the file.
        QVERIFY(!QFileInfo::exists(profile + QStringLiteral("/logs")));
        QCOMPARE(platform.pathForLogFile(), profile + QStringLiteral("/logs/debug.log"));
        QVERIFY(QFileInfo(profile + QStringLiteral("/logs")).isDir());
        QVERIFY(!QFileInfo::exists(platform.pathForLogFile()));
    }

    void profileIsTheOwnersOnly_data()
    {
        QTest::addColumn<int>("existingMode");
        // -1 means that no directory exists beforehand and the platform makes it. The other rows
        // create it first with wider rights, which the platform has to narrow to 700.
        QTest::newRow("made here") << -1;
        QTest::newRow("left open to everyone") << 0755;
        QTest::newRow("open to the group") << 0770;
    }

    void profileIsTheOwnersOnly()
    {
        QFETCH(int, existingMode);
        // As a user's shell usually leaves it: new directories and files open to everyone.
        const mode_t previousMask = ::umask(022);
        const QString profile = path(QStringLiteral("profile"));
        if (existingMode >= 0) {
            QVERIFY(QDir().mkpath(profile));
            // mkpath() is subject to the umask and chmod() is not. Without this call 0770 could
            // not be reached, as a mask of 022 takes the group's write bit away.
            QVERIFY(::chmod(QFile::encodeName(profile).constData(), mode_t(existingMode)) == 0);
        }
        PlatformInterfaceLinux platform(profile, LinuxMachineFiles {});
        const QString logDirectory = QFileInfo(platform.pathForLogFile()).absolutePath();
        // Called for its side effects only: a file it wrote into the profile would show up in the
        // listing below.
        platform.getUniqueDeviceIdentifier();
        ::umask(previousMask);

        // The comparisons wait until the mask is restored, because a failing one returns from the
        // test at once and the mask belongs to the whole process.
        QCOMPARE(modeOf(profile), QStringLiteral("700"));
        QCOMPARE(modeOf(logDirectory), QStringLiteral("700"));
        // The identifier is computed, never written.
        QCOMPARE(QDir(profile).entryList(QDir::Files), QStringList());
    }

    void logPathIsCachedOnceMade()
    {
        const QString profile = path(QStringLiteral("profile"));
        PlatformInterfaceLinux platform(profile);
        const QString first = platform.pathForLogFile();

        // Later calls answer from the cache instead of making the directory again.
        QVERIFY(QDir(profile + QStringLiteral("/logs")).removeRecursively());
        QCOMPARE(platform.pathForLogFile(), first);
        QVERIFY(!QFileInfo::exists(profile + QStringLiteral("/logs")));
    }

    void emptyProfileUsesAppDataLocation()
    {
        // Test mode points the standard locations away from the user's real data. It must be on
        // before the expected path is computed and before the platform is built, or the two would
        // differ or touch real files.
        QStandardPaths::setTestModeEnabled(true);
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Remembered so that the test removes the directory only if it was not there before.
        const bool existed = QFileInfo::exists(expected);
        PlatformInterfaceLinux platform;
        // Taken before the removal below and checked at the end, when the directory may be gone
        // again.
        const bool made = QFileInfo(expected).isDir();
        if (!existed)
            QDir(expected).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);

        QCOMPARE(platform.getApplicationDirectory(), expected);
        QVERIFY(made);
    }

    // On this machine: a device per profile, the raw machine id nowhere in what the core is told.
    void deviceIdFromSystemMachineId()
    {
        PlatformInterfaceLinux first(path(QStringLiteral("one")));
        PlatformInterfaceLinux second(path(QStringLiteral("two")));
        const QString id = first.getUniqueDeviceIdentifier();

        QVERIFY2(isDeviceId(id), qPrintable(id));
        QVERIFY(second.getUniqueDeviceIdentifier() != id);
        // A third platform on the first profile path gives the same identifier, so the value
        // follows from the path and not from the object.
        QCOMPARE(PlatformInterfaceLinux(path(QStringLiteral("one"))).getUniqueDeviceIdentifier(), id);

        QFile machineId(QStringLiteral("/etc/machine-id"));
        if (!machineId.open(QIODevice::ReadOnly))
            QSKIP("no readable /etc/machine-id");
        // The file normally ends with a newline. Left in, it would make the contains() check below
        // search for text that the base would hardly hold, and the check would prove nothing.
        const QByteArray raw = machineId.readAll().trimmed();
        QVERIFY(!raw.isEmpty());
        const QString base = PlatformInterfaceLinux::baseIdentifierFrom(LinuxMachineFiles::system());
        QVERIFY(!base.isEmpty());
        QVERIFY(!base.contains(QString::fromLatin1(raw)));
        // The identifier is the lower case hex SHA-256 of the base identifier followed directly by
        // the profile path, both as UTF-8, with no separator.
        QCOMPARE(id,
                 QString::fromLatin1(
                     QCryptographicHash::hash((base + path(QStringLiteral("one"))).toUtf8(), QCryptographicHash::Sha256)
                         .toHex()));
    }

    void interfaceCarriesTraffic_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("carries");
        const QStringList v4 {QStringLiteral("192.0.2.7")};
        QTest::newRow("up with an IPv4 address") << true << true << false << v4 << true;
        // The link-local fe80::1 does not count, but the global address after it does: one usable
        // address is enough, wherever it stands in the list.
        QTest::newRow("up with a global IPv6 address")
            << true << true << false << QStringList {QStringLiteral("fe80::1"), QStringLiteral("2001:db8::7")} << true;
        // This row clears only up and the next one only running, so each flag is shown to be
        // needed by itself.
        QTest::newRow("down") << false << true << false << v4 << false;
        QTest::newRow("up without a carrier") << true << false << false << v4 << false;
        QTest::newRow("the loopback") << true << true << true << QStringList {QStringLiteral("127.0.0.1")} << false;
        QTest::newRow("link-local addresses only")
            << true << true << false << QStringList {QStringLiteral("169.254.3.4"), QStringLiteral("fe80::1")} << false;
        QTest::newRow("no address") << true << true << false << QStringList() << false;
    }

    void interfaceCarriesTraffic()
    {
        QFETCH(bool, up);
        QFETCH(bool, running);
        QFETCH(bool, loopback);
        QFETCH(QStringList, addresses);
        QFETCH(bool, carries);
        DesktopNetworkInterface interface;
        interface.up = up;
        interface.running = running;
        interface.loopback = loopback;
        for (const QString &address : addresses)
            interface.addresses.append(QHostAddress(address));
        QCOMPARE(interface.carriesTraffic(), carries);
    }

    void networkFollowsTheInterfaces()
    {
        ScriptedInterfaces machine;
        machine.set({ethernet(true)});
        PlatformInterfaceLinux platform(path(QStringLiteral("profile")), LinuxMachineFiles {}, machine.source(), 1);
        const auto listener = std::make_shared<RecordingListener>();
        // Registered twice, as a core that starts again does, it still hears each change once.
        platform.addNetworkListener(listener);
        platform.addNetworkListener(listener);
        QVERIFY(platform.networkReachable());
        const auto info = platform.getNetworksInfo();
        QCOMPARE(info.size(), 1);
        QCOMPARE(int(info.first().type), 1);
        QCOMPARE(int(info.first().state), 2);
        QVERIFY(info.first().isDefault);
        QVERIFY(info.first().name.isEmpty() && info.first().text.isEmpty());

        machine.set({ethernet(false)});
        // The change is noticed by polling, so the test waits for it. The exact text also shows
        // that registering told the listener nothing and that being registered twice did not
        // double the event.
        QTRY_COMPARE_WITH_TIMEOUT(listener->events(), QStringLiteral("offline"), 2000);
        QVERIFY(!platform.networkReachable());
        QCOMPARE(int(platform.getNetworksInfo().value(0).state), 0);

        // Another interface that carries traffic brings the machine back.
        DesktopNetworkInterface wifi = ethernet(true, "2001:db8::7");
        wifi.name = QStringLiteral("wlan0");
        // eth0 stays down here, so the machine counts as online through wlan0 alone, which has
        // only an IPv6 address.
        machine.set({ethernet(false), wifi});
        QTRY_COMPARE_WITH_TIMEOUT(listener->events(), QStringLiteral("offline online"), 2000);

        // Polls that find the same answer tell nothing.
        const int reads = machine.reads();
        // Waits for at least four more reads, from 10 to 14 for example, so that the unchanged
        // event text is compared after several polls and not before the first.
        QTRY_VERIFY_WITH_TIMEOUT(machine.reads() > reads + 3, 2000);
        QCOMPARE(listener->events(), QStringLiteral("offline online"));
    }
};

ZORBEL_TEST(TstPlatformDesktop)
#include "tst_platform_desktop.moc"
