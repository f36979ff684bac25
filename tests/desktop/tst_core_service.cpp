/*
 * Drives a CoreService through its life cycles and watches it from outside, through signal spies,
 * the accessors and the delegates it answers. Three tests run on a real core from a
 * RealCoreProfile, one on a null core, and one on the root of a FakeCoreKit. The start signal
 * arrives through the event loop, so a test waits for it with QTRY_COMPARE, and checks that a
 * count does not grow after processEvents. The tests emit the service-information events
 * themselves on the core's own object, which shows whether the service's relays are connected,
 * gone or doubled.
 */
#include "desktop_test_kit.h"
#include "real_core_profile.h"
#include "services/core_service.h"
#include "test_registry.h"

#include "core/controllers/api/service_info_generated_interface.h"

#include <QSignalSpy>
#include <QTest>

// The core's lifecycle through the service: start, stop, the wipe and its restart, the relays of
// the service-information API, against the real core on a temporary profile; and the answers
// when there is no core.
class TstCoreService : public QObject
{
    Q_OBJECT

private:
    // Reduces each returned pointer to a bool, so one list serves both the running and the empty
    // service. A failing QCOMPARE returns from this helper only: the failure is recorded, but the
    // calling test goes on.
    static void expectAccessors(const CoreService &service, bool present)
    {
        QCOMPARE(bool(service.getContainerManager()), present);
        QCOMPARE(bool(service.getAccountManager()), present);
        QCOMPARE(bool(service.getUrlDispatcher()), present);
        QCOMPARE(bool(service.getDeviceManager()), present);
        QCOMPARE(bool(service.getContactsManager()), present);
        QCOMPARE(bool(service.getChatsManager()), present);
        QCOMPARE(bool(service.getFilesManager()), present);
        QCOMPARE(bool(service.getCallsManager()), present);
        QCOMPARE(bool(service.serviceInfo()), present);
        QCOMPARE(bool(service.getServiceInfoManager()), present);
        QCOMPARE(bool(service.unencryptedContactsStorage()), present);
        QCOMPARE(bool(service.audioRecorderAndPlayer()), present);
        QCOMPARE(bool(service.getImportAccountDataManager()), present);
    }

private slots:
    void startThenStopEmptiesAccessorsAndRelays()
    {
        // Declared first and so destroyed last: the service and the core pointer are released
        // before the profile goes.
        RealCoreProfile profile;
        auto core = profile.core();
        CoreService service(core);
        QSignalSpy started(&service, &CoreService::coreStarted);
        QSignalSpy online(&service, &CoreService::callbackOnlineStatusChanged);
        service.startCore();
        // Queued: never inside the call.
        QCOMPARE(started.count(), 0);
        QTRY_COMPARE(started.count(), 1);
        QVERIFY(service.isCoreStarted());
        expectAccessors(service, true);

        // Taken while the core runs and kept past the stop, because the second emission needs the
        // object when the service's accessors are already empty.
        const auto info = core->serviceInfo();
        emit info->callbackOnlineStatusChanged(CoreApi::OnlineStatus(1));
        QTRY_COMPARE(online.count(), 1);

        Answer stopped;
        service.stopCore(CoreApi::OpResultDelegate::direct([&stopped](CoreApi::OpResult result) {
            stopped = {true, result};
        }));
        // The test runs no event loop between the call and this check, so the stop has to answer
        // before it returns.
        QVERIFY(stopped.arrived);
        QCOMPARE(stopped.result, CoreApi::OpResult::Ok);
        QVERIFY(!service.isCoreStarted());
        expectAccessors(service, false);
        // A relay still connected would raise the count from 1 to 2 once processEvents has
        // delivered it.
        emit info->callbackOnlineStatusChanged(CoreApi::OnlineStatus(0));
        QCoreApplication::processEvents();
        QCOMPARE(online.count(), 1);
    }

    // The wipe stops the core and the restart makes the relays again: each event still arrives
    // once.
    void deleteContainerKeepsOneRelayPerEvent()
    {
        RealCoreProfile profile;
        QVERIFY(profile.makeContainer(QStringLiteral("pw")));
        auto core = profile.core();
        CoreService service(core);
        QSignalSpy started(&service, &CoreService::coreStarted);
        QSignalSpy deleted(&service, &CoreService::containerDeleted);
        QSignalSpy online(&service, &CoreService::callbackOnlineStatusChanged);
        QSignalSpy reauthorize(&service, &CoreService::needRepeatAuthorization);
        QSignalSpy unsupported(&service, &CoreService::callbackClientVersionNotSupported);
        service.startCore();
        QTRY_COMPARE(started.count(), 1);

        // The test does not call startCore again: the second coreStarted, from 1 to 2, comes from
        // the wipe alone.
        service.deleteContainer();
        QTRY_COMPARE(deleted.count(), 1);
        QTRY_COMPARE(started.count(), 2);
        QVERIFY(service.isCoreStarted());
        QVERIFY(!QFile::exists(profile.path() + QStringLiteral("/container.bin")));

        // Asked for after the restart, so the events come from the object the core holds now.
        const auto info = core->serviceInfo();
        emit info->callbackOnlineStatusChanged(CoreApi::OnlineStatus(1));
        emit info->callbackNeedRepeatAuthorization(CoreApi::ReauthorizeReason::CertificatesExpired);
        emit info->callbackClientVersionNotSupported();
        // Waits for the last of the three emissions, then lets the loop run once more, so that a
        // duplicate from a relay made twice would show as 2 in the counts.
        QTRY_COMPARE(unsupported.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(online.count(), 1);
        QCOMPARE(reauthorize.count(), 1);
        QCOMPARE(unsupported.count(), 1);
        QVERIFY(!service.isClientVersionSupported());
        service.stopCore(CoreApi::OpResultDelegate());
    }

    // A destroyed account keeps the core stopped until the user has seen it; then it starts once.
    void destroyedAccountWaitsForAcceptance()
    {
        RealCoreProfile profile;
        CoreService service(profile.core());
        QSignalSpy started(&service, &CoreService::coreStarted);
        QSignalSpy deleted(&service, &CoreService::containerDeleted);
        service.startCore();
        QTRY_COMPARE(started.count(), 1);

        service.setAccountDestroyed();
        QTRY_COMPARE(deleted.count(), 1);
        // Gives an unwanted restart the chance to show: unlike deleteContainer, this wipe must
        // leave the count at 1.
        QCoreApplication::processEvents();
        QVERIFY(!service.isCoreStarted());
        QCOMPARE(started.count(), 1);

        service.acceptAccountDestruction();
        // The core counts as started as soon as the acceptance returns, while the signal for it is
        // still awaited below.
        QVERIFY(service.isCoreStarted());
        // A repeated acceptance must do nothing. One start at the beginning and one from the first
        // acceptance make 2; a third would be seen after processEvents.
        service.acceptAccountDestruction();
        QTRY_COMPARE(started.count(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 2);
        service.stopCore(CoreApi::OpResultDelegate());
    }

    // Without a core every request is answered at once with its failure value.
    void withoutCoreRequestsAnswerAtOnce()
    {
        CoreService service(nullptr);
        QSignalSpy started(&service, &CoreService::coreStarted);
        Answer stopped;
        Answer destroyed;
        bool marked = false;
        // Starts with a text that is not the expected one, so the comparison with an empty string
        // proves that the delegate wrote it.
        QString mark = QStringLiteral("unanswered");
        service.stopCore(CoreApi::OpResultDelegate::direct([&stopped](CoreApi::OpResult result) {
            stopped = {true, result};
        }));
        service.destroyCore(CoreApi::OpResultDelegate::direct([&destroyed](CoreApi::OpResult result) {
            destroyed = {true, result};
        }));
        service.getServerTextMark(Delegate<QString const &>::direct([&](const QString &text) {
            marked = true;
            mark = text;
        }));
        QVERIFY(stopped.arrived);
        QCOMPARE(stopped.result, CoreApi::OpResult::Fail);
        QVERIFY(destroyed.arrived);
        QCOMPARE(destroyed.result, CoreApi::OpResult::Fail);
        QVERIFY(marked);
        QCOMPARE(mark, QString());

        service.startCore();
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QVERIFY(!service.isCoreStarted());
        QCOMPARE(service.getAccountOnlineStatus(), CoreApi::OnlineStatus(0));
        expectAccessors(service, false);
    }

    // A root without the service-information API still announces each start.
    void eachStartIsAnnounced()
    {
        FakeCoreKit kit;
        CoreService service(kit.apiRoot());
        QSignalSpy started(&service, &CoreService::coreStarted);
        // Two starts with no stop between them: neither signal is merged or dropped, so the count
        // goes from 0 straight after the calls to 2.
        service.startCore();
        service.startCore();
        QCOMPARE(started.count(), 0);
        QTRY_COMPARE(started.count(), 2);
        QVERIFY(service.getContainerManager());
    }

private:
    // What a result delegate was given. The starting values are ones no test expects, so a
    // delegate that is never called fails the checks. The tests above can use it before its
    // declaration because member function bodies are compiled with the whole class known.
    struct Answer
    {
        bool arrived = false;
        CoreApi::OpResult result = CoreApi::OpResult::Expired;
    };
};

ZORBEL_TEST(TstCoreService)
#include "tst_core_service.moc"
