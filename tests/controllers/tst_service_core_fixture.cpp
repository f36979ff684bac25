#include "service_core_fixture.h"
#include "test_registry.h"

#include "core/container_manager.h"
#include "core/state_dispatcher.h"

#include <QtTest>

using zorbel::test::ServiceCoreFixture;

// The fixture every controller test stands on: the process's core, started against the test
// service, with its container open.
class TstServiceCoreFixture : public QObject
{
    Q_OBJECT

private slots:
    void theCoreIsUpWithItsContainerOpen()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        QVERIFY(fixture->core()->isCoreStarted());
        QVERIFY(CoreApi::ApiGeneratedInterface::areCoreAlive());
        QVERIFY(fixture->core()->getContainerManager()->isContainerOpened());
        QVERIFY(fixture->core()->stateDispatcher()->getCurrentState()->isContainerOpenState());
        // One core per process: the API root hands out the same one.
        QCOMPARE(CoreApi::ApiGeneratedInterface::create(nullptr).get(), fixture->core().get());
        QCOMPARE(ServiceCoreFixture::instance(), fixture);
    }
};

ZORBEL_TEST(TstServiceCoreFixture)
#include "tst_service_core_fixture.moc"
