#include "core/container_pin_copy.h"
#include "core/controllers/api/service_info_generated_interface.h"
#include "core/core.h"
#include "core/utils/async_utils.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using CoreApi::Core;

namespace {

const QString kPassword = QStringLiteral("the user's own container password");
const QString kNewPassword = QStringLiteral("a second password, after a change");
const QString kPin = QStringLiteral("2718");

// What happens between the PIN's setting and the next start.
enum Step { SetPin, ChangePassword, ClearPin, ForeignCopy };

// The answer of one of the manager's operations that answer a delegate.
int answerOf(Core &core, const std::function<void(CoreApi::ContainerManager &, CoreApi::OpenContainerDelegate)> &call)
{
    const auto manager = managerOf(core);
    int answer = -1;
    postSyncCall(manager.get(), [&] {
        call(*manager, CoreApi::OpenContainerDelegate::direct([&](CoreApi::OpenContainerResult r) { answer = r; }));
    });
    return answer;
}

template<typename T> T onManager(Core &core, const std::function<T(CoreApi::ContainerManager &)> &call)
{
    const auto manager = managerOf(core);
    T answer {};
    postSyncCall(manager.get(), [&] { answer = call(*manager); });
    return answer;
}

bool setPin(Core &core, const QString &pin)
{
    const auto serviceInfo = core.serviceInfo();
    bool set = false;
    postSyncCall(serviceInfo.get(), [&] { set = serviceInfo->setPinCode(pin); });
    return set;
}

// The files under the folder whose bytes hold the text anywhere, as UTF-8 or as UTF-16.
QStringList filesHolding(const QString &folder, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QStringList holding;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16))
            holding.append(file.fileName());
    }
    return holding;
}

} // namespace

// Opening the container by PIN on a real core over a temporary profile: the PIN is set while the
// container is open under the user's password, the core stops and starts again, and the PIN is
// tried on the closed container.
class TstCoreContainerPin : public QObject
{
    Q_OBJECT

private slots:
    void openByPin_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("tried");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("result");
        QTest::newRow("set, the PIN opens") << QList<int> {SetPin} << kPin << true << int(CoreApi::Ok);
        QTest::newRow("set, a wrong PIN")
            << QList<int> {SetPin} << QStringLiteral("2719") << true << int(CoreApi::WrongPass);
        QTest::newRow("set, an empty PIN") << QList<int> {SetPin} << QString() << true << int(CoreApi::WrongPass);
        QTest::newRow("never set") << QList<int> {} << kPin << false << int(CoreApi::WrongPass);
        QTest::newRow("set, then the password changed")
            << QList<int> {SetPin, ChangePassword} << kPin << true << int(CoreApi::Ok);
        QTest::newRow("set, then cleared") << QList<int> {SetPin, ClearPin} << kPin << false << int(CoreApi::WrongPass);
        QTest::newRow("the copy of another container")
            << QList<int> {SetPin, ForeignCopy} << kPin << true << int(CoreApi::WrongPass);
    }

    void openByPin()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QString, tried);
        QFETCH(bool, kept);
        QFETCH(int, result);
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        core->startCore();
        const auto containerManager = managerOf(*core);
        int created = -1;
        postSyncCall(containerManager.get(), [&] {
            containerManager->createContainer(
                kPassword, 1 << 20,
                CoreApi::CreateContainerDelegate::direct([&](CoreApi::ContainerCreationResult r) { created = r; }),
                CoreApi::ContainerProgressDelegate());
        });
        QCOMPARE(created, int(CoreApi::Created));
        postSyncCall(core->cryptoContainer().get(), [&] { core->cryptoContainer()->closeDB(); });
        QCOMPARE(answerOf(*core,
                          [](CoreApi::ContainerManager &manager, CoreApi::OpenContainerDelegate answer) {
                              manager.openContainer(kPassword, answer);
                          }),
                 int(CoreApi::Ok));

        for (const int step : steps) {
            switch (Step(step)) {
            case SetPin:
                QVERIFY(setPin(*core, kPin));
                break;
            case ChangePassword:
                QVERIFY(onManager<bool>(*core, [](CoreApi::ContainerManager &manager) {
                    return manager.changePassword(kPassword, kNewPassword);
                }));
                break;
            case ClearPin:
                QVERIFY(setPin(*core, QString()));
                break;
            case ForeignCopy: {
                // Another profile's copy under the same PIN, put in this profile's settings.
                const QByteArray foreign = ContainerPinCopy::seal(QStringLiteral("another container's password"), kPin);
                QVERIFY(!foreign.isEmpty());
                const auto settings
                    = std::dynamic_pointer_cast<zorbel::settings::Settings>(core->member(QStringLiteral("settings_")));
                QVERIFY(settings);
                bool stored = false;
                postSyncCall(settings.get(), [&] {
                    stored = settings->setValue(QLatin1String(zorbel::setting_names::kContainerPinCopy), foreign);
                });
                QVERIFY(stored);
                break;
            }
            }
        }
        core->stopCore(CoreApi::OpResultDelegate());

        // Only the sealed copy is kept: no password lies in clear in the profile.
        for (const QString &password : {kPassword, kNewPassword})
            QCOMPARE(filesHolding(dir.path(), password), QStringList());

        core->startCore();
        QCOMPARE(onManager<bool>(*core, [](CoreApi::ContainerManager &m) { return m.canBeOpenedByPinCode(); }), kept);
        QCOMPARE(answerOf(*core,
                          [&tried](CoreApi::ContainerManager &manager, CoreApi::OpenContainerDelegate answer) {
                              manager.openContainerByPinCode(tried, answer);
                          }),
                 result);
        QCOMPARE(core->isCoreStartedAndContainerOpened(), result == int(CoreApi::Ok));
        if (result != int(CoreApi::Ok) && kept && tried != kPin) {
            // Refusals are not counted: the right PIN still opens.
            QCOMPARE(answerOf(*core,
                              [](CoreApi::ContainerManager &manager, CoreApi::OpenContainerDelegate answer) {
                                  manager.openContainerByPinCode(kPin, answer);
                              }),
                     int(CoreApi::Ok));
        }
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // No Part names an earlier container path, and this system never kept its container anywhere
    // but at the one path: nothing is ever to be made anew.
    void noContainerNeedsMakingAnew()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        core->startCore();
        QVERIFY(!onManager<bool>(*core, [](CoreApi::ContainerManager &m) { return m.needRecreateContainer(); }));
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        QVERIFY(!onManager<bool>(*core, [](CoreApi::ContainerManager &m) { return m.needRecreateContainer(); }));
        core->stopCore(CoreApi::OpResultDelegate());
    }
};

ZORBEL_TEST(TstCoreContainerPin)
#include "tst_core_container_pin.moc"
