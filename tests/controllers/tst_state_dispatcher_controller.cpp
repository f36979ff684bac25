#include "service_core_fixture.h"
#include "test_registry.h"

#include "core/controllers/api/states_generated_interface.h"
#include "core/controllers/state_dispatcher_controller.h"
#include "core/state_dispatcher.h"

#include <QSignalSpy>
#include <QtTest>

using CoreApi::CoreStateGeneratedInterface;
using CoreApi::StateDispatcher;
using CoreApi::StateDispatcherController;
using zorbel::test::ServiceCoreFixture;

// The states area: the state word as the application follows it, also while the core is not up.
class TstStateDispatcherController : public QObject
{
    Q_OBJECT

private slots:
    void theCoreHandsOutItsStatesAreaWithTheCurrentState()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        const auto states = fixture->core()->getStateDispatcherManager();
        QVERIFY(states);
        QVERIFY(states->isInitialized());
        QCOMPARE(states.get(), fixture->core()->member(QStringLiteral("statesManager_")).get());
        QVERIFY(states->getCurrentState()->isContainerOpenState());
    }

    // Both the controller and its dispatcher on this thread, so every call and relay is seen at once.
    void aChangeIsRelayedWithTheDispatchersSnapshotBeforeInitialization()
    {
        auto dispatcher = std::make_shared<StateDispatcher>(nullptr);
        StateDispatcherController controller(nullptr, dispatcher);
        QSignalSpy broadcast(dispatcher.get(), &StateDispatcher::callbackStateChanged);
        QSignalSpy relayed(&controller, &CoreApi::StatesGeneratedInterface::callbackStateChanged);
        QVERIFY(!controller.isInitialized());

        dispatcher->setRingPushRecievedState(true);
        dispatcher->setRingPushRecievedState(true); // no change, nothing broadcast
        dispatcher->setToneIsPlayingState(true);

        QCOMPARE(relayed.count(), 2);
        QCOMPARE(broadcast.count(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(relayed.at(i).at(0).value<std::shared_ptr<CoreStateGeneratedInterface>>(),
                     broadcast.at(i).at(0).value<std::shared_ptr<CoreStateGeneratedInterface>>());
        QVERIFY(controller.getCurrentState()->isRingPushReceivedState());
        QVERIFY(controller.getCurrentState()->isToneIsPlayingState());
    }

    // Queued calls are carried out whatever the controller's state: before it comes up, and after
    // it was taken down, when the other areas drop them.
    void queuedCallsAreCarriedOutBeforeAndAfterItsLife()
    {
        auto dispatcher = std::make_shared<StateDispatcher>(nullptr);
        StateDispatcherController controller(nullptr, dispatcher);

        QVERIFY(
            QMetaObject::invokeMethod(&controller, "setToneIsPlayingState", Qt::QueuedConnection, Q_ARG(bool, true)));
        QCoreApplication::sendPostedEvents(&controller);
        QVERIFY(dispatcher->getCurrentState()->isToneIsPlayingState());

        QVERIFY(controller.initialize());
        controller.deinitialize();
        QVERIFY(QMetaObject::invokeMethod(&controller, "setRingPushRecievedState", Qt::QueuedConnection,
                                          Q_ARG(bool, true)));
        QVERIFY(
            QMetaObject::invokeMethod(&controller, "setToneIsPlayingState", Qt::QueuedConnection, Q_ARG(bool, false)));
        QCoreApplication::sendPostedEvents(&controller);
        QVERIFY(dispatcher->getCurrentState()->isRingPushReceivedState());
        QVERIFY(!dispatcher->getCurrentState()->isToneIsPlayingState());
    }
};

ZORBEL_TEST(TstStateDispatcherController)
#include "tst_state_dispatcher_controller.moc"
