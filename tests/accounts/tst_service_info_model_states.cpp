/*
 * Checks the service info model against a fake API, a fake network manager and settings kept in
 * the container database. Tests call the model or emit signals on the fakes, then compare the
 * model's signals, the API's ordered list of calls and the stored values. init starts the fixture
 * but does not make the model, so that a test can first prepare the state, the network or the
 * storage. The model keeps secrets it has read in memory, and several tests change storage behind
 * it to show when that memory is used and when it is dropped.
 */
#include "log_capture.h"
#include "service_info_model_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSqlQuery>
#include <QtTest>

using CoreApi::ReauthorizeReason;

// Foreground and background, the PIN and the biometric key, and the server's demands to sign in
// again.
class TstServiceInfoModelStates : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceInfoModelFixture> fixture_;

    // Valid between init and cleanup, while fixture_ holds an object.
    ServiceInfoModelFixture &f() { return *fixture_; }

    // Removes the table underneath the open storage, so that later writes fail while the model
    // still holds what it had before. Returns false if the statement itself fails.
    bool dropSettingsTable()
    {
        QSqlQuery query(f().containerDatabase.database());
        return query.exec(QStringLiteral("DROP TABLE ") + QLatin1String(LocalSettingsStorage::kTableName));
    }

private slots:
    void init()
    {
        fixture_ = std::make_unique<ServiceInfoModelFixture>();
        QVERIFY(f().start());
    }

    void cleanup() { fixture_.reset(); }

    // Coming up ends in the foreground: the state bit is cleared and the connection is left alone.
    void initializedInTheForeground()
    {
        // The bit is set beforehand, so finding it cleared shows that the model did it.
        f().states->setApplicationInBackgroundState(true);
        QVERIFY(f().makeModel());
        QVERIFY(!f().inBackgroundState());
        // No didEnterForeground is sent, although the bit went from background to foreground.
        QVERIFY(f().api->calls.isEmpty());
    }

    // Steps: B didEnterBackground, F didEnterForeground, N the network becomes free.
    void backgroundAndForeground_data()
    {
        // The last three columns are expectations: the API calls in order, the state bit at the
        // end, and how often the model asked whether the network is free.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("networkFree");
        QTest::addColumn<bool>("withNetworkManager");
        QTest::addColumn<QStringList>("apiCalls");
        QTest::addColumn<bool>("inBackgroundState");
        QTest::addColumn<int>("networkAsked");

        const QString bg = QStringLiteral("didEnterBackground");
        const QString fg = QStringLiteral("didEnterForeground");
        // The first B sets the bit without asking about the network or telling the API.
        QTest::newRow("first call only marks") << "B" << true << true << QStringList() << true << 0;
        QTest::newRow("second call switches") << "BB" << true << true << QStringList {bg} << true << 1;
        // The model asks once and hears that the network is held. It sends nothing, but the bit
        // stays set.
        QTest::newRow("held network keeps the mode") << "BB" << false << true << QStringList() << true << 1;
        // The signal itself says that the network is free, so the switch happens without asking,
        // even though the fake would still answer no.
        QTest::newRow("freed network switches") << "BN" << false << true << QStringList {bg} << true << 0;
        // Without a B before it the bit is not set, so a freed network must not send the app to
        // the background.
        QTest::newRow("freed network in the foreground") << "N" << true << true << QStringList() << false << 0;
        QTest::newRow("foreground alone") << "F" << true << true << QStringList() << false << 0;
        // The API hears of the foreground although it was never told of the background: the bit
        // decides, not what was sent before.
        QTest::newRow("back to the foreground") << "BF" << true << true << QStringList {fg} << false << 0;
        QTest::newRow("round trip") << "BBF" << true << true << QStringList {bg, fg} << false << 1;
        // The first F clears the bit, so the second finds nothing to undo.
        QTest::newRow("foreground twice") << "BFF" << true << true << QStringList {fg} << false << 0;
        // The network is marked as held here, but the model has no manager to ask. The count stays
        // 0 and the switch goes ahead.
        QTest::newRow("no network manager counts as free") << "BB" << false << false << QStringList {bg} << true << 0;
    }

    void backgroundAndForeground()
    {
        QFETCH(QString, steps);
        QFETCH(bool, networkFree);
        QFETCH(bool, withNetworkManager);
        QFETCH(QStringList, apiCalls);
        QFETCH(bool, inBackgroundState);
        QFETCH(int, networkAsked);

        // Set before the model is made, so that it never sees another answer.
        f().network->setNetworkFree(networkFree);
        QVERIFY(f().makeModel(withNetworkManager));
        for (const QChar step : steps) {
            if (step == QLatin1Char('B'))
                f().model->didEnterBackground();
            else if (step == QLatin1Char('F'))
                f().model->didEnterForeground();
            else
                emit f().network->callbackNetworkFree();
        }
        // Compared as a list, so an extra call or a wrong order fails as well.
        QCOMPARE(f().api->calls, apiCalls);
        QCOMPARE(f().inBackgroundState(), inBackgroundState);
        QCOMPARE(f().network->isNetworkFreeCount(), networkAsked);
    }

    void noPinStored()
    {
        QVERIFY(f().makeModel());
        QCOMPARE(f().model->pinCode(), QString());
        QVERIFY(!f().model->isPinInstalled());
        // With no PIN stored, pinCode is empty and an empty entry matches it. A match therefore
        // does not show that a PIN exists; isPinInstalled answers that.
        QVERIFY(f().model->checkPinCode(QString()));
        QVERIFY(!f().model->isBiometricKeyInstalled());
    }

    void pinChanges()
    {
        QVERIFY(f().makeModel());
        QSignalSpy changed(f().model.get(), &ServiceInfoModelInterface::callbackPincodeChanged);

        QVERIFY(f().model->setPinCode(QStringLiteral("1234")));
        QVERIFY(f().model->setPinCode(QStringLiteral("5678")));

        QCOMPARE(changed.size(), 2);
        // The signal carries the old PIN and then the new one, and the first change starts from an
        // empty string.
        QCOMPARE(changed[0], (QVariantList {QString(), QStringLiteral("1234")}));
        QCOMPARE(changed[1], (QVariantList {QStringLiteral("1234"), QStringLiteral("5678")}));
        QVERIFY(f().model->isPinInstalled());
        QVERIFY(f().model->checkPinCode(QStringLiteral("5678")));
        QVERIFY(!f().model->checkPinCode(QStringLiteral("1234")));
        // The section and key names are written out here, so renaming them in the model, which
        // would leave PINs already stored unfound, fails this test.
        QCOMPARE(f().storage->getValue(QStringLiteral("ServiceInfoModel"), QStringLiteral("ShortPin")),
                 QVariant(QStringLiteral("5678")));
    }

    // The key's signal carries the current PIN, not the old key.
    void biometricKeyChanges()
    {
        QVERIFY(f().makeModel());
        QVERIFY(f().model->setPinCode(QStringLiteral("1234")));
        // The spy starts after the PIN is set and counts the key's changes alone.
        QSignalSpy changed(f().model.get(), &ServiceInfoModelInterface::callbackBiometricKeyChanged);

        QVERIFY(f().model->setBiometricKey(QStringLiteral("key-1")));
        QVERIFY(f().model->setBiometricKey(QStringLiteral("key-2")));

        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1], (QVariantList {QStringLiteral("1234"), QStringLiteral("key-2")}));
        QVERIFY(f().model->isBiometricKeyInstalled());
        QCOMPARE(f().model->getBiometricKey(), QStringLiteral("key-2"));
        QCOMPARE(f().storage->getValue(QStringLiteral("ServiceInfoModel"), QStringLiteral("BiometricKey")),
                 QVariant(QStringLiteral("key-2")));
    }

    void failedStoreChangesNothing()
    {
        QVERIFY(f().makeModel());
        QVERIFY(f().model->setPinCode(QStringLiteral("1234")));
        QVERIFY(f().model->setBiometricKey(QStringLiteral("key-1")));
        // Both values went through the model while the table still existed, so it holds them in
        // memory when the writes begin to fail.
        QVERIFY(dropSettingsTable());
        QSignalSpy pinChanged(f().model.get(), &ServiceInfoModelInterface::callbackPincodeChanged);
        QSignalSpy keyChanged(f().model.get(), &ServiceInfoModelInterface::callbackBiometricKeyChanged);

        QVERIFY(!f().model->setPinCode(QStringLiteral("5678")));
        QVERIFY(!f().model->setBiometricKey(QStringLiteral("key-2")));

        QCOMPARE(pinChanged.size(), 0);
        QCOMPARE(keyChanged.size(), 0);
        // The table is gone, so these answers come from memory. A model that took over the new
        // value before storing it would answer 5678 here.
        QCOMPARE(f().model->pinCode(), QStringLiteral("1234"));
        QCOMPARE(f().model->getBiometricKey(), QStringLiteral("key-1"));
    }

    // A read before the container is open finds nothing, and that nothing is not remembered.
    void readBeforeTheContainerOpens()
    {
        {
            // Fills the table through a storage object of its own, which is gone before the
            // model's storage is made.
            LocalSettingsStorage earlier(nullptr, f().containerDatabase.database());
            QVERIFY(earlier.initialize());
            QVERIFY(earlier.setValue(QStringLiteral("ServiceInfoModel"), QStringLiteral("ShortPin"),
                                     QStringLiteral("1234"), false));
            QVERIFY(earlier.setValue(QStringLiteral("ServiceInfoModel"), QStringLiteral("BiometricKey"),
                                     QStringLiteral("key-1"), false));
        }
        // The replacement is not initialized yet and has to be in place before makeModel, so that
        // the model works with it.
        f().storage = std::make_shared<LocalSettingsStorage>(nullptr, f().containerDatabase.database());
        QVERIFY(f().makeModel());

        StderrCapture capture;
        QCOMPARE(f().model->pinCode(), QString());
        QVERIFY(!f().model->isBiometricKeyInstalled());
        // A write is refused as well while the storage is not open, so the stored 1234 survives.
        QVERIFY(!f().model->setPinCode(QStringLiteral("9999")));
        // Using the model this early is an allowed case: it has to answer quietly, without
        // tripping a debug check.
        QCOMPARE(capture.dcheckLines(), QStringList());

        // The same storage object opens under the running model. Had the earlier empty PIN been
        // remembered, the next line would still get an empty string instead of 1234.
        QVERIFY(f().storage->initialize());
        QCOMPARE(f().model->pinCode(), QStringLiteral("1234"));
        QVERIFY(f().model->isPinInstalled());
        QCOMPARE(f().model->getBiometricKey(), QStringLiteral("key-1"));
    }

    // Taken down, the model forgets what it read: a PIN changed meanwhile shows after it comes up.
    void deinitializationForgetsTheSecrets()
    {
        QVERIFY(f().makeModel());
        QVERIFY(f().model->setPinCode(QStringLiteral("1234")));
        f().model->deinitialize();
        // Written straight to storage while the model is down, so no call to the model could
        // refresh its memory. An answer of 1234 below would mean that the old value had survived.
        QVERIFY(f().storage->setValue(QStringLiteral("ServiceInfoModel"), QStringLiteral("ShortPin"),
                                      QStringLiteral("4321"), false));
        QVERIFY(f().model->initialize());
        QCOMPARE(f().model->pinCode(), QStringLiteral("4321"));
    }

    // With every log line of the model on, neither the PIN nor the key is ever printed.
    void secretsNeverLogged()
    {
        QString text;
        {
            // Capturing begins before the model is made, so that the lines of its start are
            // searched too.
            LogCapture capture(QStringLiteral("c.srinf.*=true\nc.other.st=true"));
            QVERIFY(f().makeModel());
            QVERIFY(f().model->setPinCode(QStringLiteral("pin-2468")));
            QVERIFY(f().model->setBiometricKey(QStringLiteral("key-1357")));
            f().model->checkPinCode(QStringLiteral("pin-2468"));
            // With the table gone the next two calls take the failure path, whose log lines must
            // not show the rejected values either.
            QVERIFY(dropSettingsTable());
            QVERIFY(!f().model->setPinCode(QStringLiteral("pin-9753")));
            QVERIFY(!f().model->setBiometricKey(QStringLiteral("key-8642")));
            f().model->didEnterBackground();
            // Copied out because the capture ends with this block.
            text = capture.lines.join(QLatin1Char('\n'));
        }
        // These two lines show that logging was on and that the failure path wrote something.
        // Without them an empty log would pass the search for secrets.
        QVERIFY2(text.contains(QStringLiteral("didEnterBackground")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("setPinCode failed")), qPrintable(text));
        // The digits alone are searched for, so a secret printed without its prefix is found too.
        // The four cover the stored PIN and key and the two rejected ones.
        for (const char *secret : {"2468", "1357", "9753", "8642"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    void repeatAuthorization_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<ReauthorizeReason>("expected");

        // Of the values tried, 21 alone maps to CertificatesExpired. The rows for 20 and -21 rule
        // out a range check and a comparison that ignores the sign.
        QTest::newRow("certificate not found") << 21 << ReauthorizeReason::CertificatesExpired;
        QTest::newRow("zero") << 0 << ReauthorizeReason::UnknownError;
        QTest::newRow("one below") << 20 << ReauthorizeReason::UnknownError;
        QTest::newRow("removed-by-me value") << 1 << ReauthorizeReason::UnknownError;
        QTest::newRow("negative") << -21 << ReauthorizeReason::UnknownError;
    }

    void repeatAuthorization()
    {
        QFETCH(int, reason);
        QFETCH(ReauthorizeReason, expected);
        QVERIFY(f().makeModel());
        QSignalSpy spy(f().model.get(), &ServiceInfoModelInterface::callbackNeedRepeatAuthorization);

        emit f().api->callbackNeedRepeatAuthorization(reason);

        // The signal is expected by the time the emit returns, so nothing waits here.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].value<ReauthorizeReason>(), expected);
    }

    // What the model passes through unchanged, both ways.
    void passedThrough()
    {
        QVERIFY(f().makeModel());
        QSignalSpy voip(f().model.get(), &ServiceInfoModelInterface::callbackSaveAppleVoipTokenResult);
        QSignalSpy firewall(f().model.get(), &ServiceInfoModelInterface::callbackFirewallWarning);
        QSignalSpy version(f().model.get(), &ServiceInfoModelInterface::callbackClientVersionNotSupported);
        QSignalSpy deleted(f().model.get(), &ServiceInfoModelInterface::callbackDeviceDeletedByUser);

        // The second number needs more than 32 bits. Cut down on its way through the model, it
        // would arrive as 7.
        emit f().api->callbackSaveAppleVoipTokenResult(42, 0x4000001000000007);
        emit f().api->callbackFirewallWarning();
        emit f().api->callbackClientVersionNotSupported();
        emit f().api->callbackDeviceDeletedByUser();
        // The marks change after the model has been made, so its getters have to ask the API when
        // called and not keep a copy from the start.
        f().api->testMark = true;
        f().api->serverTextMark = QStringLiteral("mark");
        f().model->requestSaveAppleVoipToken("voip", -5);
        f().model->setIosXCodeVersion(true);
        // The event type arrives as its number, 11, and the second text unchanged. The third text
        // does not reach the API, which records an empty list in its place.
        f().model->addAnalyticsEvent(CoreApi::AnalyticsEventType::ChatCreated, QStringLiteral("{}"),
                                     QStringLiteral("dropped"));

        QCOMPARE(voip.size(), 1);
        QCOMPARE(voip[0], (QVariantList {qulonglong(42), qulonglong(0x4000001000000007)}));
        QCOMPARE(firewall.size(), 1);
        QCOMPARE(version.size(), 1);
        QCOMPARE(deleted.size(), 1);
        QVERIFY(f().model->getTestMark());
        QCOMPARE(f().model->getServerTextMark(), QStringLiteral("mark"));
        // The list holds nothing else, so neither the signals above nor the two getters caused a
        // recorded call.
        QCOMPARE(f().api->calls,
                 (QStringList {QStringLiteral("requestSaveAppleVoipToken voip -5"),
                               QStringLiteral("setIosXCodeVersion 1"), QStringLiteral("addAnalyticsEvent 11 {} []")}));
    }
};

ZORBEL_TEST(TstServiceInfoModelStates)
#include "tst_service_info_model_states.moc"
