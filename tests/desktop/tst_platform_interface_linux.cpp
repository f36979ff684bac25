#include "identity/app_info.h"
#include "platform/platform_interface_linux.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace linux_platform_test {

// What the platform must answer for a machine whose base identifier comes from these raw bytes
// (none: empty), in that directory.
QString expectedIdentifier(const QByteArray &raw, const QString &directory)
{
    const QString base = raw.isEmpty()
        ? QString()
        : QString::fromLatin1(
            QMessageAuthenticationCode::hash(raw, "zorbel-desktop device base identifier", QCryptographicHash::Sha256)
                .toHex());
    return QString::fromLatin1(
        QCryptographicHash::hash((base + directory).toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isIdentifier(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(id).hasMatch();
}

} // namespace linux_platform_test

using namespace linux_platform_test;

// The Linux platform over a machine of fake files: the machine id, the firmware's ids and model
// name as a machine may hold them (missing, empty, unreadable, huge, not text), the profile
// directory and what the core is told about the device.
class TstPlatformInterfaceLinux : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;

    QString path(const QString &name) const { return dir_->filePath(name); }

    // A file of the fake machine; null contents make none, "<dir>" a directory in its place and
    // "<unreadable>" a file nobody may read.
    QString machineFile(const QString &name, const QByteArray &contents)
    {
        const QString filePath = path(name);
        if (contents.isNull())
            return filePath;
        if (contents == "<dir>") {
            QDir().mkpath(filePath);
            return filePath;
        }
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(filePath));
        file.write(contents == "<unreadable>" ? QByteArray("4c4c4544-0042-3510-8052-b4c04f4e4d32") : contents);
        file.close();
        if (contents == "<unreadable>")
            file.setPermissions(QFileDevice::Permissions());
        return filePath;
    }

    LinuxMachineFiles machine(const QByteArray &machineId, const QByteArray &dbusId, const QByteArray &uuid,
                              const QByteArray &serial, const QByteArray &productName = {})
    {
        return {
            {machineFile(QStringLiteral("machine-id"), machineId), machineFile(QStringLiteral("dbus-id"), dbusId)},
            {machineFile(QStringLiteral("product_uuid"), uuid), machineFile(QStringLiteral("product_serial"), serial)},
            machineFile(QStringLiteral("product_name"), productName)};
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void identifierFromTheMachineFiles_data()
    {
        QTest::addColumn<QByteArray>("machineId");
        QTest::addColumn<QByteArray>("dbusId");
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QByteArray>("base");

        const QByteArray id("0123456789abcdef0123456789abcdef");
        const QByteArray dbus("fedcba9876543210fedcba9876543210");
        const QByteArray uuid("4c4c4544-0042-3510-8052-b4c04f4e4d32");
        const QByteArray serial("PF2ABCDE");
        const QByteArray none;
        QTest::newRow("machine id") << id + '\n' << dbus << uuid << serial << id;
        QTest::newRow("empty machine id, D-Bus's") << QByteArray("\n") << dbus << uuid << serial << dbus;
        QTest::newRow("no machine id file, D-Bus's") << none << dbus << uuid << serial << dbus;
        QTest::newRow("machine id not text") << QByteArray("\x01\xff\x00zz", 5) << dbus << uuid << serial << dbus;
        QTest::newRow("a directory in its place") << QByteArray("<dir>") << dbus << uuid << serial << dbus;
        QTest::newRow("huge machine id, first 256 bytes")
            << QByteArray(100000, 'a') << dbus << uuid << serial << QByteArray(256, 'a');
        QTest::newRow("no machine id, firmware UUID") << none << QByteArray() << uuid << serial << uuid;
        QTest::newRow("unreadable UUID, serial") << none << none << QByteArray("<unreadable>") << serial << serial;
        QTest::newRow("nothing, the directory alone") << none << none << none << QByteArray("  \n") << none;
    }

    void identifierFromTheMachineFiles()
    {
        QFETCH(QByteArray, machineId);
        QFETCH(QByteArray, dbusId);
        QFETCH(QByteArray, uuid);
        QFETCH(QByteArray, serial);
        QFETCH(QByteArray, base);
        if (uuid == "<unreadable>" && ::geteuid() == 0)
            QSKIP("root reads a file without permissions");

        const QString profile = path(QStringLiteral("profile"));
        const LinuxMachineFiles files = machine(machineId, dbusId, uuid, serial);
        const QString id = PlatformInterfaceLinux(profile, files).getUniqueDeviceIdentifier();
        QVERIFY2(isIdentifier(id), qPrintable(id));
        QCOMPARE(id, expectedIdentifier(base, profile));
        // The same machine and directory: the same device at the next start.
        QCOMPARE(PlatformInterfaceLinux(profile, files).getUniqueDeviceIdentifier(), id);
        if (!base.isEmpty())
            QVERIFY(!PlatformInterfaceLinux::baseIdentifierFrom(files).contains(QString::fromLatin1(base)));
    }

    void eachProfileIsADeviceOfItsOwn()
    {
        const LinuxMachineFiles files = machine("0123456789abcdef0123456789abcdef", {}, {}, {});
        PlatformInterfaceLinux first(path(QStringLiteral("one")), files);
        PlatformInterfaceLinux second(path(QStringLiteral("two")), files);
        QVERIFY(first.getUniqueDeviceIdentifier() != second.getUniqueDeviceIdentifier());

        // Moving the first to the second's directory makes it the second's device.
        QVERIFY(first.setApplicationDirectory(path(QStringLiteral("two"))));
        QCOMPARE(first.getUniqueDeviceIdentifier(), second.getUniqueDeviceIdentifier());
        first.setDeviceBaseIdentifier(QString());
        QCOMPARE(first.getUniqueDeviceIdentifier(), expectedIdentifier({}, path(QStringLiteral("two"))));
    }

    void profileIsMadeBeforeTheIdentifier()
    {
        const QString profile = path(QStringLiteral("profiles/nested"));
        PlatformInterfaceLinux platform(profile, machine({}, {}, {}, {}));
        QVERIFY(platform.applicationDirectoryReady());
        QVERIFY(QFileInfo(profile).isDir());
        QCOMPARE(platform.getApplicationDirectory(), profile);
        QCOMPARE(platform.pathForContainer(), profile + QStringLiteral("/container.bin"));

        // The single-instance key follows links to the directory itself.
        const QString link = path(QStringLiteral("link"));
        QVERIFY(QFile::link(profile, link));
        QVERIFY(platform.setApplicationDirectory(link));
        QCOMPARE(platform.appInstanceId(), QFileInfo(profile).canonicalFilePath());
        QCOMPARE(platform.getApplicationDirectory(), link);
    }

    void directoryThatCannotBeMade()
    {
        const QString blocker = machineFile(QStringLiteral("plain-file"), "not a directory");
        const QString profile = blocker + QStringLiteral("/profile");
        PlatformInterfaceLinux platform(profile, machine({}, {}, {}, {}));
        QVERIFY(!platform.applicationDirectoryReady());
        QVERIFY(!platform.setApplicationDirectory(profile));
        QVERIFY(platform.appInstanceId().isEmpty());
        QVERIFY(isIdentifier(platform.getUniqueDeviceIdentifier()));
    }

    // The program stops before the core when its profile cannot be made.
    void programStopsWhenTheProfileCannotBeMade()
    {
        const QString blocker = machineFile(QStringLiteral("plain-file"), "not a directory");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZORBEL_DESKTOP_APP),
                      {QStringLiteral("--profile"), blocker + QStringLiteral("/profile")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("The profile directory cannot be made: ") + blocker),
                 qPrintable(errors));
        QVERIFY(!QString::fromUtf8(program.readAllStandardOutput()).contains(QStringLiteral("core")));
    }

    void deviceNameFromTheFirmware_data()
    {
        QTest::addColumn<QByteArray>("productName");
        QTest::addColumn<QString>("model"); // empty: the host name
        QTest::newRow("product name") << QByteArray("ThinkPad X1 Carbon Gen 9\n") << "ThinkPad X1 Carbon Gen 9";
        QTest::newRow("blank") << QByteArray(" \n") << QString();
        QTest::newRow("no file") << QByteArray() << QString();
        QTest::newRow("not text") << QByteArray("Model\x01\x02", 7) << QString();
        QTest::newRow("huge") << QByteArray(5000, 'M') << QString(256, QLatin1Char('M'));
    }

    void deviceNameFromTheFirmware()
    {
        QFETCH(QByteArray, productName);
        QFETCH(QString, model);
        PlatformInterfaceLinux platform(path(QStringLiteral("profile")), machine({}, {}, {}, {}, productName));
        QCOMPARE(platform.getDeviceName(),
                 QStringLiteral("Linux ") + (model.isEmpty() ? QSysInfo::machineHostName() : model));
    }

    void osTextIsCutAtANul()
    {
        QCOMPARE(PlatformInterfaceLinux::osVersionTextOf(QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                                         QStringLiteral("linux"), QStringLiteral("6.1.0-18-amd64")),
                 QStringLiteral("Debian GNU/Linux 12 (bookworm) linux 6.1.0-18-amd64"));
        QCOMPARE(PlatformInterfaceLinux::osVersionTextOf(QStringLiteral("Distro"), QStringLiteral("linux"),
                                                         QStringLiteral("6.1") + QChar(0) + QStringLiteral("junk")),
                 QStringLiteral("Distro linux 6.1"));

        PlatformInterfaceLinux platform(path(QStringLiteral("profile")), machine({}, {}, {}, {}));
        QCOMPARE(platform.getDeviceOsVersionString(),
                 PlatformInterfaceLinux::osVersionTextOf(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                                         QSysInfo::kernelVersion()));
        QCOMPARE(platform.getPlatformName(), QStringLiteral("Linux"));
    }

    void versionsAreTheApplications()
    {
        PlatformInterfaceLinux platform(path(QStringLiteral("profile")), machine({}, {}, {}, {}));
        QCOMPARE(platform.getBuildVersion(), unsigned(AppInfo::buildVersion()));
        QCOMPARE(platform.getAppVersion(), AppInfo::fullVersion());
        QVERIFY(platform.getContactSmallAvatar(QStringLiteral("1")).isEmpty());
        QVERIFY(platform.getContactBigAvatar(QStringLiteral("1")).isEmpty());
    }
};

ZORBEL_TEST(TstPlatformInterfaceLinux)
#include "tst_platform_interface_linux.moc"
