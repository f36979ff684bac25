/*
 * Checks the device name, system text, platform name and build number that the desktop platform
 * reports. Expected texts are put together from QSysInfo on the running machine, so they are not
 * tied to one host. The product name is read from a file the test supplies, and the version comes
 * from the application object, which the test sets and puts back.
 */
#include "platform_interface_desktop.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// What the desktop tells the server about the application and the machine.
class TstPlatformDesktopIdentity : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Opening for writing truncates, so data rows can reuse one file name without leftovers from
    // the row before.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qWarning("cannot write %s", qPrintable(path));
        // Leaving the function destroys the QFile, which flushes and closes it, so the content is
        // there before the platform reads it.
        return path;
    }

private slots:
    void deviceNameUsesTheProductNameElseTheHostName_data()
    {
        QTest::addColumn<QByteArray>("productFileContent"); // null: no file
        QTest::addColumn<bool>("expectHostName");
        // The trailing newline must not reach the device name.
        QTest::newRow("product name") << QByteArray("ThinkPad X1 Carbon\n") << false;
        // Only white space counts as no name at all and falls back to the host name, just as a
        // missing file does.
        QTest::newRow("blank product name") << QByteArray(" \n") << true;
        QTest::newRow("no firmware file") << QByteArray() << true;
    }

    void deviceNameUsesTheProductNameElseTheHostName()
    {
        QFETCH(QByteArray, productFileContent);
        QFETCH(bool, expectHostName);
        PlatformInterfaceDesktop platform(dir_.filePath(QStringLiteral("profile")));
        platform.setProductNameFile(productFileContent.isNull()
                                        ? dir_.filePath(QStringLiteral("missing"))
                                        : writeFile(QStringLiteral("product_name"), productFileContent));

        const QString model = expectHostName ? QSysInfo::machineHostName() : QStringLiteral("ThinkPad X1 Carbon");
        QCOMPARE(platform.getDeviceName(), QSysInfo::prettyProductName() + QLatin1Char(' ') + model);
    }

    void osTextAndPlatformName()
    {
        PlatformInterfaceDesktop platform(dir_.filePath(QStringLiteral("profile")));
        QCOMPARE(platform.getDeviceOsVersionString(),
                 QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ')
                     + QSysInfo::kernelVersion());
        QCOMPARE(platform.getPlatformName(), QStringLiteral("Linux"));
    }

    void buildNumberGrowsWithTheVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<uint>("number");
        QTest::newRow("default") << QStringLiteral("0.1.0") << 100u;
        // The number is major * 10000 + minor * 100 + patch: 20000 + 1300 + 7 = 21307. A missing
        // part counts as 0, so "3.1" gives 30100, and text after the patch number is ignored.
        QTest::newRow("full") << QStringLiteral("2.13.7") << 21307u;
        QTest::newRow("suffix") << QStringLiteral("1.2.3-beta") << 10203u;
        QTest::newRow("short") << QStringLiteral("3.1") << 30100u;
        QTest::newRow("not a number") << QStringLiteral("dev") << 0u;
    }

    void buildNumberGrowsWithTheVersion()
    {
        QFETCH(QString, version);
        QFETCH(uint, number);
        QCOMPARE(PlatformInterfaceDesktop::buildNumberOf(version), number);

        // The application version is shared by the whole process, so the old value is kept and set
        // again after the comparison.
        const QString saved = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(version);
        QCOMPARE(PlatformInterfaceDesktop(dir_.filePath(QStringLiteral("profile"))).getBuildVersion(), number);
        QCoreApplication::setApplicationVersion(saved);
    }
};

ZORBEL_TEST(TstPlatformDesktopIdentity)
#include "tst_platform_desktop_identity.moc"
