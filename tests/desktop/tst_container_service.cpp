#include "desktop_test_kit.h"
#include "real_core_profile.h"
#include "services/container_service.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace container_service_test {

// A container manager that can tell an old container from a current one.
class RecreatingContainerManager : public FakeContainerManager
{
    Q_OBJECT

public slots:
    bool needRecreateContainer() override { return true; }
};

// What a delegate bound to a GUI object was answered.
template<typename Result> struct ContainerAnswer
{
    bool arrived = false;
    Result result {};
};

} // namespace container_service_test

using namespace container_service_test;

// The container through the service: its state, size, creation and opening, against the real
// core on a temporary profile, and the answers when there is no core to ask.
class TstContainerService : public QObject
{
    Q_OBJECT

private slots:
    void createOpenStateAndSize()
    {
        RealCoreProfile profile;
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        QVERIFY(core->isCoreStarted());
        ContainerService service([core] { return core->getContainerManager(); });
        QCOMPARE(service.getContainerState(), ContainerService::NoContainer);
        QVERIFY(!service.isContainerExists());

        QObject receiver;
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        service.createContainer(
            ContainerService::defaultPassword(),
            ContainerService::CreationResultDelegate(&receiver,
                                                     [&created](CoreApi::ContainerCreationResult result) {
                                                         created = {true, result};
                                                     }),
            ContainerService::CreationProgressDelegate());
        QTRY_VERIFY_WITH_TIMEOUT(created.arrived, 60000);
        QCOMPARE(created.result, CoreApi::Created);
        QCOMPARE(service.getContainerState(), ContainerService::Exists);

        QSignalSpy opened(&service, &ContainerService::containerOpened);
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        int openedBeforeAnswer = -1;
        service.openContainer(ContainerService::defaultPassword(),
                              ContainerService::OpenResultDelegate(&receiver, [&](CoreApi::OpenContainerResult result) {
                                  openedBeforeAnswer = opened.count();
                                  open = {true, result};
                              }));
        QTRY_VERIFY_WITH_TIMEOUT(open.arrived, 60000);
        QCOMPARE(open.result, CoreApi::Ok);
        // A posted answer is posted once more from the service's own: the signal is out first.
        QCOMPARE(openedBeforeAnswer, 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(service.getContainerState(), ContainerService::Exists | ContainerService::Opened);
        QVERIFY(service.isContainerExists());
        QVERIFY(service.isContainerOpened());
        QVERIFY(service.getContainerSize() > 0);
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // A refused open answers the caller and opens nothing.
    void wrongPasswordEmitsNoOpened()
    {
        RealCoreProfile profile;
        QVERIFY(profile.makeContainer(QStringLiteral("the user's own password")));
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        ContainerService service([core] { return core->getContainerManager(); });
        QSignalSpy opened(&service, &ContainerService::containerOpened);
        QObject receiver;
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        service.openContainer(
            ContainerService::defaultPassword(),
            ContainerService::OpenResultDelegate(&receiver, [&open](CoreApi::OpenContainerResult result) {
                open = {true, result};
            }));
        QTRY_VERIFY_WITH_TIMEOUT(open.arrived, 60000);
        QCOMPARE(open.result, CoreApi::WrongPass);
        QCOMPARE(service.getContainerState(), ContainerService::Exists);
        QCOMPARE(opened.count(), 0);
        core->stopCore(CoreApi::OpResultDelegate());
    }

    // No core: the queries answer their defaults and every request its failure at once, so
    // nobody waits for an answer that never comes.
    void withoutCoreEveryRequestIsAnswered()
    {
        ContainerService service([] { return std::shared_ptr<CoreApi::ContainerGeneratedInterface>(); });
        QCOMPARE(service.getContainerState(), ContainerService::NoContainerApi);
        QCOMPARE(service.getContainerSize(), qint64(-1));
        QVERIFY(!service.isContainerExists());
        QVERIFY(!service.isContainerOpened());

        QSignalSpy opened(&service, &ContainerService::containerOpened);
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        ContainerAnswer<CoreApi::OpenContainerResult> open;
        service.createContainer(
            QStringLiteral("x"),
            ContainerService::CreationResultDelegate::direct([&created](CoreApi::ContainerCreationResult result) {
                created = {true, result};
            }),
            ContainerService::CreationProgressDelegate());
        service.openContainer(
            QStringLiteral("x"),
            ContainerService::OpenResultDelegate::direct([&open](CoreApi::OpenContainerResult result) {
                open = {true, result};
            }));
        QVERIFY(created.arrived);
        QCOMPARE(created.result, CoreApi::UnknownCreationError);
        QVERIFY(open.arrived);
        QCOMPARE(open.result, CoreApi::UnknownError);
        QCOMPARE(opened.count(), 0);
    }

    // A container that must be made anew is only that, even when it exists and is open.
    void recreateStandsAlone()
    {
        FakeCoreKit kit;
        auto manager = kit.fake<RecreatingContainerManager>();
        manager->setExists(true);
        manager->setOpened(true);
        ContainerService service([manager] { return manager; });
        QCOMPARE(service.getContainerState(), ContainerService::NeedRecreate);
        QCOMPARE(manager->callCount(QStringLiteral("isContainerExists")), 0);
    }

    void createAsksForFiftyMebibytes()
    {
        FakeCoreKit kit;
        auto manager = kit.containerManager();
        ContainerService service([manager] { return manager; });
        QObject receiver;
        ContainerAnswer<CoreApi::ContainerCreationResult> created;
        service.createContainer(
            QStringLiteral("pw"),
            ContainerService::CreationResultDelegate(&receiver,
                                                     [&created](CoreApi::ContainerCreationResult result) {
                                                         created = {true, result};
                                                     }),
            ContainerService::CreationProgressDelegate());
        QTRY_VERIFY(created.arrived);
        const auto calls = manager->calls(QStringLiteral("createContainer"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments, (QVariantList {QStringLiteral("pw"), qint64(52428800)}));
    }

    // stop cuts the service's signals from every receiver.
    void stopCutsItsSignals()
    {
        ContainerService service([] { return std::shared_ptr<CoreApi::ContainerGeneratedInterface>(); });
        int received = 0;
        QObject receiver;
        connect(&service, &ContainerService::containerOpened, &receiver, [&received] { ++received; });
        service.stop();
        emit service.containerOpened();
        QCOMPARE(received, 0);
    }
};

ZORBEL_TEST(TstContainerService)
#include "tst_container_service.moc"
