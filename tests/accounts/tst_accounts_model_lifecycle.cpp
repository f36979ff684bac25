/*
 * Brings a real account model up over prepared storages and checks the states it announces, the
 * setters it calls on the fake connection and what deinitialization undoes. Storages are filled
 * before initialize(), since the starting state is derived from them there, and the fixture's
 * signal spy already exists by then, so the first announcement is counted too. The model lives on
 * the test's thread and the connection on another, which is why some tests run the event loop, and
 * why the last ones stop or block the connection's thread to make a disconnect fail.
 */
#include "accounts_model_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

using CoreApi::AccountStateResult;

namespace {

// What the storages hold when the model comes up.
enum class Stored {
    Nothing,
    RepeatAuthorizationWithRegisterSession,
    RegisterSession,
    RegisteredPublished,
    RegisteredUnpublished,
    PresentUnregistered,
    RegisteredWithRepeatFlagOnly,
};

// Call it before initialize(): the cases are told apart by what the model finds when it starts.
// The fixture's storages are fresh, so whatever a case does not write stays absent.
void store(AccountsModelFixture &f, Stored stored)
{
    switch (stored) {
    case Stored::Nothing:
        return;
    case Stored::RepeatAuthorizationWithRegisterSession:
        f.storeRegisteredAccount(true);
        f.account().setRepeatAuthorizationInProcess(true);
        // The session must still be running, because one that has ended is cleared at start; an
        // hour ahead leaves ample room for the test.
        f.startRegisterSession(AccountsModelFixture::hoursFromNow(1));
        return;
    case Stored::RegisterSession:
        f.storeAccount();
        f.startRegisterSession(AccountsModelFixture::hoursFromNow(1));
        return;
    case Stored::RegisteredPublished:
    case Stored::RegisteredUnpublished:
        // The two cases differ only in the published-name flag, which decides between Ready and
        // NeedSetUserName.
        f.storeRegisteredAccount(stored == Stored::RegisteredPublished);
        return;
    case Stored::PresentUnregistered:
        f.storeAccount();
        f.storeKeySet(QByteArray());
        return;
    case Stored::RegisteredWithRepeatFlagOnly:
        f.storeRegisteredAccount(false);
        f.account().setRepeatAuthorizationInProcess(true);
        return;
    }
}

} // namespace

// Lets the enum travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, so it follows the closed namespace.
Q_DECLARE_METATYPE(Stored)

class TstAccountsModelLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initialStateIsAnnounced_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QVariantList>("announced");
        QTest::addColumn<QStringList>("setters");
        const QString build = QStringLiteral("setBuildVersion");
        const QString settings = QStringLiteral("setCachedClientSettings");
        const QString mark = QStringLiteral("setTestMark");
        const QString certsHash = QStringLiteral("setOwnCertsHash");
        // Wraps one state as the list of expected announcements; a row that expects silence passes
        // an empty list instead.
        const auto states = [](AccountStateResult state) { return QVariantList {QVariant::fromValue(state)}; };

        // Announced even though the state was already NoAccountPresent.
        QTest::newRow("none") << Stored::Nothing << states(AccountStateResult::NoAccountPresent)
                              << QStringList {build, settings};
        // The stored account is registered with a published name, yet the repeated authorisation
        // wins over Ready, and the own certificates hash is not passed on.
        QTest::newRow("repeat authorisation, register session")
            << Stored::RepeatAuthorizationWithRegisterSession
            << states(AccountStateResult::AccountRepeatAuthorizationInProcess) << QStringList {build, settings, mark};
        QTest::newRow("register session")
            << Stored::RegisterSession << states(AccountStateResult::AccountRegistrationIncomplete)
            << QStringList {build, settings, mark};
        QTest::newRow("registered, name published") << Stored::RegisteredPublished << states(AccountStateResult::Ready)
                                                    << QStringList {build, settings, mark, certsHash};
        QTest::newRow("registered, name not published")
            << Stored::RegisteredUnpublished << states(AccountStateResult::NeedSetUserName)
            << QStringList {build, settings, mark, certsHash};
        // Without its session the flag alone does not make a repeated authorisation.
        QTest::newRow("registered, repeat flag without session")
            << Stored::RegisteredWithRepeatFlagOnly << states(AccountStateResult::NeedSetUserName)
            << QStringList {build, settings, mark, certsHash};
        // A login key pair without its certificate: not registered, and nothing is announced.
        QTest::newRow("present, not registered")
            << Stored::PresentUnregistered << QVariantList {} << QStringList {build, settings, mark};
    }

    void initialStateIsAnnounced()
    {
        QFETCH(Stored, stored);
        QFETCH(QVariantList, announced);
        QFETCH(QStringList, setters);
        AccountsModelFixture f;
        store(f, stored);
        // Written for every row, even the one without an account, so a missing setOwnCertsHash
        // follows from the account's state and not from a missing hash.
        f.storages.cachedCertificates->updateOwnCertificatesInfo(0x1234, {"own cert"});

        QVERIFY(f.initialize());

        QVariantList got;
        for (const AccountStateResult state : f.announced())
            got.append(QVariant::fromValue(state));
        QCOMPARE(got, announced);
        // Where nothing is announced, the model must still be in its starting state,
        // NoAccountPresent.
        const AccountStateResult expected
            = announced.isEmpty() ? AccountStateResult::NoAccountPresent : announced.last().value<AccountStateResult>();
        // The getter has to agree with the last announcement, so listeners and callers that poll
        // see the same state.
        QCOMPARE(f.model->getAccountState(), expected);
        // The setters are plain calls made during initialization, on the model's thread.
        QCOMPARE(f.setterCalls(), setters);
        QCOMPARE(f.connection->lastCall(QStringLiteral("setBuildVersion")).at(0).value<quint32>(), quint32(100));
        if (setters.contains(QStringLiteral("setOwnCertsHash")))
            QCOMPARE(f.connection->lastCall(QStringLiteral("setOwnCertsHash")).at(0).value<quint64>(), quint64(0x1234));
    }

    // Counts announcements over a whole life of the model: NeedSetUserName at start, Ready once
    // the name is published, NoAccountPresent at the end, three in all.
    void laterStatesAreAnnouncedOnlyOnChange()
    {
        AccountsModelFixture f;
        f.storeRegisteredAccount(false);
        QVERIFY(f.initialize());
        QCOMPARE(f.announced(), QList<AccountStateResult> {AccountStateResult::NeedSetUserName});

        f.model->setAccountNamePublished();
        // The repeated call leaves the state at Ready, so it must add no second announcement.
        f.model->setAccountNamePublished();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(f.announced(),
                 (QList<AccountStateResult> {AccountStateResult::NeedSetUserName, AccountStateResult::Ready}));
        QVERIFY(f.account().isAccountNamePublished());

        f.model->deinitialize();
        QCOMPARE(f.announced().last(), AccountStateResult::NoAccountPresent);
        QCOMPARE(f.announced().size(), 3);
    }

    void deinitializationOfAnEmptyModelAnnouncesNothing()
    {
        AccountsModelFixture f;
        QVERIFY(f.initialize());
        f.model->deinitialize();
        // The single entry comes from initialize(). Deinitialization finds the state already at
        // NoAccountPresent, and without a change it stays silent.
        QCOMPARE(f.announced(), QList<AccountStateResult> {AccountStateResult::NoAccountPresent});
        QVERIFY(!f.model->isPresent());
    }

    void pastRegisterSessionIsClearedWithItsPassword()
    {
        AccountsModelFixture f;
        f.storeAccount();
        // The fixture uses this one moment for all three deadlines of the session, so each of them
        // lies an hour back.
        f.startRegisterSession(AccountsModelFixture::hoursFromNow(-1));

        QVERIFY(f.initialize());

        // With the session gone, the account has neither a session nor a key set, which matches
        // none of the announced states.
        QVERIFY(f.announced().isEmpty());
        QVERIFY(f.account().regSessionId().isEmpty());
        QVERIFY(f.account().regSessionTmpPassword().isEmpty());
        // The code deadlines stay.
        QVERIFY(f.account().getCodeValidTill().isValid());
    }

    void firstTimeOnlineClearsTheRegisterSession()
    {
        AccountsModelFixture f;
        f.storeAccount();
        f.startRegisterSession(AccountsModelFixture::hoursFromNow(1));
        QVERIFY(f.initialize());
        // Makes sure the session survived the start, so that its absence below is due to going
        // online.
        QCOMPARE(f.model->getAccountState(), AccountStateResult::AccountRegistrationIncomplete);

        // The checks follow without running the event loop, so the model must have handled the
        // change before this call returns.
        f.dispatcher->setOnlineState(true);

        QVERIFY(!f.model->hasRegisterSession());
        QVERIFY(f.account().regSessionTmpPassword().isEmpty());
    }

    void autologinOnlyFromReadyStates_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::newRow("no account") << Stored::Nothing;
        QTest::newRow("registration incomplete") << Stored::RegisterSession;
        QTest::newRow("repeat authorisation") << Stored::RepeatAuthorizationWithRegisterSession;
    }

    void autologinOnlyFromReadyStates()
    {
        QFETCH(Stored, stored);
        AccountsModelFixture f;
        store(f, stored);
        QVERIFY(f.initialize());
        // Drops the setters called during initialization, so whatever is recorded afterwards comes
        // from the autologin attempt.
        f.connection->clearCalls();

        f.model->processAutologin();
        QCoreApplication::processEvents();

        QCOMPARE(f.connection->callNames(), QStringList());
        // The one announcement is the initial state; a refused autologin must not change it.
        QCOMPARE(f.announced().size(), 1);
    }

    void testerMarkIsStoredForTheNextStart()
    {
        AccountsModelFixture f;
        f.storeRegisteredAccount(true);
        QVERIFY(f.initialize());

        emit f.connection->callbackNowYouTester();
        // The handler may need the event loop to run, so the value is polled and not read once.
        QTRY_COMPARE(f.account().getTestMark(), quint8(4));
        // The new mark reaches the storage only: it holds 4 while the running model and the
        // connection still work with the 0 read at start.
        QCOMPARE(f.model->getTestMark(), quint8(0));
        QCOMPARE(f.connection->lastCall(QStringLiteral("setTestMark")).at(0).value<quint8>(), quint8(0));

        // The restart also forgets the recorded calls, so the setTestMark seen below can only stem
        // from the second initialization.
        f.reinitialize();
        QCOMPARE(f.model->getTestMark(), quint8(4));
        QCOMPARE(f.connection->lastCall(QStringLiteral("setTestMark")).at(0).value<quint8>(), quint8(4));
    }

    void deinitializationDisconnectsTheConnection()
    {
        AccountsModelFixture f;
        f.storeRegisteredAccount(true);
        QVERIFY(f.initialize());
        f.model->deinitialize();

        emit f.connection->callbackNowYouTester();
        // Would deliver a call still queued for the model; the mark staying at 0 shows that the
        // signal no longer reaches it.
        QCoreApplication::processEvents();

        QCOMPARE(f.account().getTestMark(), quint8(0));
        QVERIFY(!f.model->isPresent());
        QCOMPARE(f.model->currentDeviceIdent(), CoreApi::DeviceIdent());
    }

    void disconnectReportsWhetherItRan()
    {
        AccountsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy results(f.model.get(), &AccountsModel::callbackDisconnectFromServerResult);

        // Returns only after the connection's thread has run the call and the result was emitted,
        // so the checks below need no waiting.
        f.model->disconnectFromServer();

        QCOMPARE(f.connection->callCount(QStringLiteral("disconnectAndStopTrying")), 1);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<CoreApi::OpResult>(), CoreApi::OpResult::Ok);
    }

    void disconnectFailsWhenTheConnectionThreadIsStopped()
    {
        AccountsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy results(f.model.get(), &AccountsModel::callbackDisconnectFromServerResult);
        QThread *const thread = f.connection->thread();
        thread->quit();
        // quit() only asks the event loop to end; waiting makes sure the thread is really finished
        // before the disconnect is tried.
        QVERIFY(thread->wait(5000));

        // Created just before the call, so the single check message counted below belongs to the
        // disconnect.
        StderrCapture stderrCapture;
        f.model->disconnectFromServer();

        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<CoreApi::OpResult>(), CoreApi::OpResult::Fail);
        QCOMPARE(stderrCapture.dcheckLines().size(), 1);
        QVERIFY(stderrCapture.dcheckLines().at(0).contains(QLatin1String("thread is not running")));
        // Restarted so that the fixture's teardown, which deinitializes the model, meets a running
        // connection thread as in the other tests.
        thread->start();
    }

    void disconnectFailsWhenTheCallIsNotTakenInTime()
    {
        AccountsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy results(f.model.get(), &AccountsModel::callbackDisconnectFromServerResult);
        f.model->setDisconnectTimeout(50);
        // The connection's thread is kept busy past the time-out.
        QSemaphore busy;
        // The two semaphores form a handshake: busy tells the test that the blocker has started,
        // release lets it finish.
        QSemaphore release;
        // The blocker captures the semaphores by reference, so it must be done before they go out
        // of scope; the blocking call at the end of the test ensures that.
        postCall(f.connection.get(), [&] {
            busy.release();
            release.acquire();
        });
        // From here on the connection's thread is held by the blocker, so the 50 ms run out
        // against a blocked thread and not against one that is merely slow to start.
        QVERIFY(busy.tryAcquire(1, 5000));

        StderrCapture stderrCapture;
        f.model->disconnectFromServer();
        // Released only after the disconnect has given up. The queue then moves on and reaches the
        // entry of the abandoned call.
        release.release();

        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<CoreApi::OpResult>(), CoreApi::OpResult::Fail);
        QVERIFY(stderrCapture.dcheckLines().at(0).contains(QLatin1String("Possible deadlock found for")));
        // Posts run in order: once this one has run, the cancelled call has had its turn.
        QVERIFY(invokeBlockedQueuedConnectionWithoutDeadlock(f.connection.get(), [] {}));
        // Zero calls prove that a timed-out disconnect is dropped and not carried out late, which
        // would contradict the Fail already reported.
        QCOMPARE(f.connection->callCount(QStringLiteral("disconnectAndStopTrying")), 0);
    }
};

ZORBEL_TEST(TstAccountsModelLifecycle)
#include "tst_accounts_model_lifecycle.moc"
