/*
 * Drives the accounts model through a fixture that is rebuilt around every test, then checks two
 * sides of it: the calls posted to the fake connection and the result signals seen by QSignalSpy.
 * The answer tests share one path: call the model, read the request id the fake recorded, emit the
 * fake's answer signal with that id, and compare what the model emits. Table-driven tests take
 * their rows from the slot of the same name ending in _data.
 */
#include "sign_up_model_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

constexpr quint64 kNewKeyCodeWrong = 0x400000020000003BULL;
constexpr quint64 kOldKeyCodeWrong = 0x400000020000003DULL;
// Used in both answer tables, where the same code has different outcomes: InternalServerError when
// setting a key, UnknownError when asking whether two-factor is on.
constexpr quint64 kTwoFactorModelNotConnected = 0x4000001000000011ULL;

} // namespace

// The model's two-factor operations against the fake connection: the secret and its link, the
// combinations of arguments it sends, how it maps the answers, and that only the answer to the
// latest request counts.
class TstTwoFactorModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignUpModelFixture> world_;

private slots:
    // Qt Test runs this before every test function and again before every data row, so no
    // credential, pending request or logged call carries over. Several tests rely on that when
    // they expect an empty call list. A failed check here keeps the test body from running on a
    // null fixture.
    void init()
    {
        world_ = SignUpModelFixture::withStartedModel();
        QVERIFY(world_);
    }

    void cleanup() { world_.reset(); }

    void newSecretsAreFreshBase32WithTheirLink()
    {
        QVERIFY(world_->storage->setCurrentCredTypeAndOrigin(int(CoreApi::CredentialType::Username),
                                                             QStringLiteral("alice")));
        // Twenty-six characters of the base32 alphabet, anchored at both ends, so '=' padding or
        // lower case fails. The secret can therefore go into the link below without
        // percent-encoding.
        const QRegularExpression base32(QStringLiteral("^[A-Z2-7]{26}$"));
        QSet<QString> secrets;
        for (int i = 0; i < 20; ++i) {
            const QPair<QString, QString> made = world_->model->getNew2FASecretKeyAndUrl();
            QVERIFY2(base32.match(made.first).hasMatch(), qPrintable(made.first));
            QCOMPARE(made.second,
                     QStringLiteral("otpauth://totp/alice?secret=") + made.first + QStringLiteral("&issuer=Zorbel"));
            secrets.insert(made.first);
        }
        // A set drops duplicates, so one repeated secret among the 20 would leave a size of 19.
        QCOMPARE(secrets.size(), 20);
        // Making a secret is a local step: nothing goes to the server until setAccount2FAKey is
        // called.
        QCOMPARE(world_->postedCalls(), QStringList());
    }

    void secretWithoutCredentialHasAnEmptyUser()
    {
        const QPair<QString, QString> made = world_->model->getNew2FASecretKeyAndUrl();
        QCOMPARE(made.second,
                 QStringLiteral("otpauth://totp/?secret=") + made.first + QStringLiteral("&issuer=Zorbel"));
    }

    void onlyTheTwoCombinationsAreSent_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<bool>("sent");
        QTest::newRow("switch on") << QStringLiteral("SECRET") << QStringLiteral("123456") << QString() << true;
        QTest::newRow("switch off") << QString() << QString() << QStringLiteral("654321") << true;
        // The extra new code does not block the request, and it is not stripped either: the check
        // on the sent arguments expects "123456" to go out beside the old code.
        QTest::newRow("switch off, stray code ignored")
            << QString() << QStringLiteral("123456") << QStringLiteral("654321") << true;
        QTest::newRow("secret with both codes")
            << QStringLiteral("SECRET") << QStringLiteral("123456") << QStringLiteral("654321") << false;
        QTest::newRow("secret without code") << QStringLiteral("SECRET") << QString() << QString() << false;
        QTest::newRow("secret with old code only")
            << QStringLiteral("SECRET") << QString() << QStringLiteral("654321") << false;
        QTest::newRow("all empty") << QString() << QString() << QString() << false;
        QTest::newRow("code only") << QString() << QStringLiteral("123456") << QString() << false;
    }

    void onlyTheTwoCombinationsAreSent()
    {
        QFETCH(QString, secret);
        QFETCH(QString, code);
        QFETCH(QString, oldCode);
        QFETCH(bool, sent);
        QSignalSpy results(world_->model.get(), &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived);
        world_->model->setAccount2FAKey(secret, code, oldCode);
        if (!sent) {
            // QCOMPARE does not wait, so the refusal must already have been emitted when
            // setAccount2FAKey returns. Comparing the whole list also proves there was exactly one
            // result.
            QCOMPARE(firstArguments<CoreApi::Set2FAKeyResult>(results),
                     QList<CoreApi::Set2FAKeyResult> {CoreApi::Set2FAKeyResult::InvalidParams});
            QCOMPARE(world_->postedCalls(), QStringList());
            return;
        }
        // An accepted request stays silent until an answer arrives; a result here would mean the
        // model reported before the server did.
        QCOMPARE(results.count(), 0);
        const QVariantList request = world_->lastCall(QStringLiteral("sendSetAccount2FAKey"));
        // mid(1) skips the leading request id, which the test cannot predict. The rest must be
        // secret, code and old code in that order, as UTF-8.
        QCOMPARE(request.mid(1),
                 (QVariantList {QVariant::fromValue(secret.toUtf8()), QVariant::fromValue(code.toUtf8()),
                                QVariant::fromValue(oldCode.toUtf8())}));
    }

    void setKeyAnswerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::Set2FAKeyResult>("result");
        QTest::newRow("set") << quint64(0) << CoreApi::Set2FAKeyResult::Ok;
        QTest::newRow("new key code wrong")
            << kNewKeyCodeWrong << CoreApi::Set2FAKeyResult::NewKeyVerificationCodeNotMatch;
        QTest::newRow("old key code wrong")
            << kOldKeyCodeWrong << CoreApi::Set2FAKeyResult::OldKeyVerificationCodeNotMatch;
        QTest::newRow("not connected") << kTwoFactorModelNotConnected << CoreApi::Set2FAKeyResult::InternalServerError;
        // Differs from kOldKeyCodeWrong in a single digit, 5 against 2 in the upper half, while
        // the lower half is the same 3D. A mapping that looked at the low part alone would wrongly
        // report OldKeyVerificationCodeNotMatch.
        QTest::newRow("login's code wrong") << 0x400000050000003DULL << CoreApi::Set2FAKeyResult::InternalServerError;
    }

    void setKeyAnswerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::Set2FAKeyResult, result);
        QSignalSpy results(world_->model.get(), &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived);
        world_->model->setAccount2FAKey(QStringLiteral("SECRET"), QStringLiteral("123456"), QString());
        // The answer has to carry the id of the request just made, since the model drops answers
        // with another id.
        emit world_->fake->callbackSet2FAKeyResultReceived(world_->lastOpaque(QStringLiteral("sendSetAccount2FAKey")),
                                                           code);
        // QTRY_COMPARE keeps the event loop running until the lists match or it times out, so a
        // queued delivery passes as well.
        QTRY_COMPARE(firstArguments<CoreApi::Set2FAKeyResult>(results), QList<CoreApi::Set2FAKeyResult> {result});
    }

    void enabledAnswerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<CoreApi::TwoFAEnabledResult>("result");
        QTest::newRow("on") << quint64(0) << true << CoreApi::TwoFAEnabledResult::Enabled;
        QTest::newRow("off") << quint64(0) << false << CoreApi::TwoFAEnabledResult::Disabled;
        // The flag is true on purpose: a nonzero code must win over it, or a failed query would be
        // shown as Enabled.
        QTest::newRow("refused, whatever it says")
            << 0x4000000200000014ULL << true << CoreApi::TwoFAEnabledResult::UnknownError;
        QTest::newRow("not connected") << kTwoFactorModelNotConnected << false
                                       << CoreApi::TwoFAEnabledResult::UnknownError;
    }

    void enabledAnswerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(bool, enabled);
        QFETCH(CoreApi::TwoFAEnabledResult, result);
        QSignalSpy results(world_->model.get(), &AccountsModelInterface::callbackTwoFAEnabledResultReceived);
        world_->model->twoFAEnabled();
        emit world_->fake->callbackIs2FAEnabledResultReceived(world_->lastOpaque(QStringLiteral("sendIsTwoFAEnabled")),
                                                              code, enabled);
        QTRY_COMPARE(firstArguments<CoreApi::TwoFAEnabledResult>(results), QList<CoreApi::TwoFAEnabledResult> {result});
    }

    void onlyTheLatestRequestsAnswerCounts()
    {
        QSignalSpy setResults(world_->model.get(), &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived);
        QSignalSpy enabledResults(world_->model.get(), &AccountsModelInterface::callbackTwoFAEnabledResultReceived);
        world_->model->setAccount2FAKey(QStringLiteral("SECRET"), QStringLiteral("1"), QString());
        // Read before the second call, because lastOpaque gives the id of the newest request of
        // that name.
        const quint64 firstSet = world_->lastOpaque(QStringLiteral("sendSetAccount2FAKey"));
        world_->model->setAccount2FAKey(QStringLiteral("SECRET"), QStringLiteral("2"), QString());
        const quint64 secondSet = world_->lastOpaque(QStringLiteral("sendSetAccount2FAKey"));
        world_->model->twoFAEnabled();
        const quint64 enabledOpaque = world_->lastOpaque(QStringLiteral("sendIsTwoFAEnabled"));

        // Three answers that must be dropped: a superseded id, then two current ids arriving on
        // the other operation's signal. They must also leave the pending requests intact, as both
        // are still answered properly below.
        emit world_->fake->callbackSet2FAKeyResultReceived(firstSet, kNewKeyCodeWrong);
        emit world_->fake->callbackSet2FAKeyResultReceived(enabledOpaque, kNewKeyCodeWrong);
        emit world_->fake->callbackIs2FAEnabledResultReceived(secondSet, 0, true);
        emit world_->fake->callbackSet2FAKeyResultReceived(secondSet, 0);
        // A repeat for an id already answered with 0; if it counted, the list would hold Ok
        // followed by OldKeyVerificationCodeNotMatch.
        emit world_->fake->callbackSet2FAKeyResultReceived(secondSet, kOldKeyCodeWrong);
        emit world_->fake->callbackIs2FAEnabledResultReceived(enabledOpaque, 0, false);
        // Waits on the answer emitted last, so the earlier ones have had their turn before the
        // exact lists are compared. Had the stray true been accepted, the list would contain
        // Enabled.
        QTRY_COMPARE(enabledResults.count(), 1);
        QCOMPARE(firstArguments<CoreApi::Set2FAKeyResult>(setResults),
                 QList<CoreApi::Set2FAKeyResult> {CoreApi::Set2FAKeyResult::Ok});
        QCOMPARE(firstArguments<CoreApi::TwoFAEnabledResult>(enabledResults),
                 QList<CoreApi::TwoFAEnabledResult> {CoreApi::TwoFAEnabledResult::Disabled});
    }

    // Unlike a bad setAccount2FAKey call, which reports InvalidParams, this one is silent: no
    // request and no result signal, so a caller gets no reply to wait for.
    void codeWithoutAWaitingSignInIsDropped()
    {
        QSignalSpy results(world_->model.get(), &AccountsModelInterface::callbackSubmit2FAValidationCodeResultReceived);
        world_->model->submit2FAValidationCode(QStringLiteral("123456"));
        QCOMPARE(world_->postedCalls(), QStringList());
        QCOMPARE(results.count(), 0);
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included after the class;
// without it the meta-object that Qt Test uses to find the slots would be undefined.
ZORBEL_TEST(TstTwoFactorModel)

#include "tst_two_factor_model.moc"
