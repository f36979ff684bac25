/*
 * Drives a started model through login-password changes and plays the server's part on the fake
 * connection. The model's request is recorded as a sendChangeLoginPassword call, whose first
 * argument is an id. A test emits the answer with that id and reads the mapped result from the
 * model's own signal. Since the helper reads the id of the latest call, it has to be saved before
 * another request is made.
 */
#include "sign_up_model_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QtTest>

#include <memory>

// The model's login-password change against the fake connection: both passwords go out as their
// SHA-256, equal ones go nowhere, each request gets one answer, and only the answer to the latest
// request counts.
class TstLoginPasswordChange : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignUpModelFixture> world_;

    // Reduces the recorded signals to their first arguments, so that one comparison checks the
    // number, order and values of the results.
    QList<CoreApi::ChangeLoginPasswordResult> results(const QSignalSpy &spy) const
    {
        return firstArguments<CoreApi::ChangeLoginPasswordResult>(spy);
    }

private slots:
    void init()
    {
        // The fixture comes back as a pointer that may be null, so it is checked before a test
        // uses the model.
        world_ = SignUpModelFixture::withStartedModel();
        QVERIFY(world_);
    }

    void cleanup() { world_.reset(); }

    void answerIsMapped_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::ChangeLoginPasswordResult>("result");
        QTest::newRow("changed") << quint64(0) << CoreApi::ChangeLoginPasswordResult::Ok;
        QTest::newRow("old password wrong")
            << 0x4000000200000020ULL << CoreApi::ChangeLoginPasswordResult::WrongOldPassword;
        // This code ends in the same 0x20 as the row above and differs in its upper half,
        // 0x40000005 against 0x40000002. Mapping by the low part alone would wrongly give
        // WrongOldPassword.
        QTest::newRow("login's wrong password")
            << 0x4000000500000020ULL << CoreApi::ChangeLoginPasswordResult::UnknownError;
        QTest::newRow("connection lost") << 0x4000001000000004ULL << CoreApi::ChangeLoginPasswordResult::NetworkError;
        QTest::newRow("no answer") << 0x4000001000000007ULL << CoreApi::ChangeLoginPasswordResult::NetworkError;
        QTest::newRow("not signed in") << 0x4000001000000011ULL << CoreApi::ChangeLoginPasswordResult::NetworkError;
        // The upper half 0x40000010 is shared with the three rows above, yet the result differs,
        // so the upper half alone does not decide either.
        QTest::newRow("same id waiting") << 0x4000001000000001ULL << CoreApi::ChangeLoginPasswordResult::UnknownError;
    }

    void answerIsMapped()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::ChangeLoginPasswordResult, result);
        QSignalSpy spy(world_->model.get(), &AccountsModelInterface::callbackChangeLoginPasswordResult);
        world_->model->requestChangeLoginPassword(QStringLiteral("old pw"), QStringLiteral("New pw"));
        const QVariantList request = world_->lastCall(QStringLiteral("sendChangeLoginPassword"));
        // Argument 1 is the old password's hash and 2 the new one's. The space and the capital
        // letter are part of the hashed bytes, so trimming or changing case before hashing would
        // fail here.
        QCOMPARE(request.value(1).toByteArray(), QCryptographicHash::hash("old pw", QCryptographicHash::Sha256));
        QCOMPARE(request.value(2).toByteArray(), QCryptographicHash::hash("New pw", QCryptographicHash::Sha256));
        // The answer must carry the id of the recorded request, as the model matches answers by
        // it.
        emit world_->fake->callbackChangeLoginPasswordResult(request.value(0).value<quint64>(), code);
        QTRY_COMPARE(results(spy), QList<CoreApi::ChangeLoginPasswordResult> {result});
    }

    void equalPasswordsGoNowhere()
    {
        QSignalSpy spy(world_->model.get(), &AccountsModelInterface::callbackChangeLoginPasswordResult);
        world_->model->requestChangeLoginPassword(QStringLiteral("same"), QStringLiteral("same"));
        // There is no wait here: the refusal has to be signalled before the request returns.
        QCOMPARE(results(spy),
                 QList<CoreApi::ChangeLoginPasswordResult> {CoreApi::ChangeLoginPasswordResult::PasswordsAreTheSame});
        QCOMPARE(world_->postedCalls(), QStringList());

        // Compared exactly: another case is another password.
        world_->model->requestChangeLoginPassword(QStringLiteral("same"), QStringLiteral("Same"));
        // One call in the list also shows that the equal pair above still has sent nothing.
        QCOMPARE(world_->postedCalls(), QStringList {QStringLiteral("sendChangeLoginPassword")});
    }

    void eachRequestHasOneAnswerAndOnlyTheLatestCounts()
    {
        QSignalSpy spy(world_->model.get(), &AccountsModelInterface::callbackChangeLoginPasswordResult);
        world_->model->requestChangeLoginPassword(QStringLiteral("a"), QStringLiteral("b"));
        const quint64 first = world_->lastOpaque(QStringLiteral("sendChangeLoginPassword"));
        emit world_->fake->callbackChangeLoginPasswordResult(first, 0);
        // The first change is finished before the next begins, so it counts as answered and not as
        // replaced.
        QTRY_COMPARE(spy.count(), 1);

        world_->model->requestChangeLoginPassword(QStringLiteral("b"), QStringLiteral("c"));
        const quint64 second = world_->lastOpaque(QStringLiteral("sendChangeLoginPassword"));
        world_->model->requestChangeLoginPassword(QStringLiteral("b"), QStringLiteral("d"));
        const quint64 third = world_->lastOpaque(QStringLiteral("sendChangeLoginPassword"));
        // The second request was replaced by the third, and the first was answered long ago. Both
        // late answers carry code 0, so accepting one would put an extra Ok into the results.
        emit world_->fake->callbackChangeLoginPasswordResult(second, 0);
        emit world_->fake->callbackChangeLoginPasswordResult(first, 0);
        emit world_->fake->callbackChangeLoginPasswordResult(third, 0x4000000200000020ULL);
        // The third request has just had its answer, so this repeat must not turn WrongOldPassword
        // into a success.
        emit world_->fake->callbackChangeLoginPasswordResult(third, 0);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(results(spy),
                 (QList<CoreApi::ChangeLoginPasswordResult> {CoreApi::ChangeLoginPasswordResult::Ok,
                                                             CoreApi::ChangeLoginPasswordResult::WrongOldPassword}));
    }
};

ZORBEL_TEST(TstLoginPasswordChange)

#include "tst_login_password_change.moc"
