#include "accounts_test_support.h"
#include "core_log_capture.h"
#include "test_registry.h"

#include "core/api/contactsserverapi/vcard.h"

#include <QtTest>

using namespace CoreApi;
using zorbel::test::op;
using zorbel::test::verificationCodeOf;
using zorbel::test::accounts::AccountsCore;
using zorbel::test::accounts::Answers;
using zorbel::test::accounts::kAnswerMs;

namespace {

const QString kNewPhone = QStringLiteral("+14155550101");
// A user the service already has, whose profile carries a name of its own.
const QString kKnownPhone = QStringLiteral("+14155550102");
const QString kKnownName = QStringLiteral("Erin Example");

using VerificationAnswers = Answers<CodeVerificationResult, AccountSignInType>;

QList<std::tuple<CodeVerificationResult, AccountSignInType>> answered(CodeVerificationResult result,
                                                                      AccountSignInType type)
{
    return {std::make_tuple(result, type)};
}

} // namespace

// The sign-ups by phone number with the codes the service sends, and the sign-in type the controller tells from the
// profile the server already holds for the account.
class TstAccountsControllerCodes : public QObject
{
    Q_OBJECT

    AccountsCore core_;
    std::unique_ptr<CoreLogCapture> logs_;
    QStringList codes_;

    // Asks for a sign-up of that number -> the code the service sent for it, empty when none came.
    QString signUpCode(const QString &phone)
    {
        Answers<NewAccountResult, int> asked;
        core_.onCore([&] { core_.controller()->requestNewAccountWithPhone(phone, asked.posted()); });
        if (!asked.waitFor() || std::get<0>(asked.values.first()) != NewAccountResult::Ok)
            return {};
        const QString code = verificationCodeOf(core_.service(), phone);
        codes_ << code;
        return code;
    }

    bool namePublished()
    {
        bool published = false;
        core_.onCore([&] { published = core_.accounts()->isAccountNamePublished(); });
        return published;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(core_.bringUp(), qPrintable(zorbel::test::ServiceCoreFixture::failure()));
        // One core per process: after another class's account the sign-in types cannot be told apart.
        if (namePublished())
            QSKIP("needs the process's core without an account: run the class on its own, as CTest does");
        logs_ = std::make_unique<CoreLogCapture>();
    }

    // A new user: no profile on the server yet, so this is the account's first sign-in.
    void aNewNumbersCodeIsAFirstSignIn()
    {
        const QString code = signUpCode(kNewPhone);
        QVERIFY(!code.isEmpty());
        VerificationAnswers verified;
        core_.onCore([&] { core_.controller()->verifyConfirmationPhoneCodeV2(code, verified.posted()); });
        QVERIFY(verified.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(verified.values, answered(CodeVerificationResult::Ok, AccountSignInType::FirstSignIn));
        // The sign-up ends with the sign-in by the new certificate.
        QVERIFY(core_.waitOnline(true, 2 * kAnswerMs));
    }

    // A wrong code is told as it is, with no sign-in type and the own contact left alone; the right one then signs in
    // an account named before, whose name counts as published.
    void aKnownAccountsCodeIsASecondSignIn()
    {
        zorbel::vcard::VCard card;
        card.name = kKnownName;
        card.credentials.append({kKnownPhone, {}, 1});
        QVERIFY(!core_.service()
                     .command(op("user",
                                 {{QStringLiteral("login"), kKnownPhone},
                                  {QStringLiteral("vcard"), QString::fromLatin1(zorbel::vcard::pack(card).toHex())}}))
                     .isEmpty());
        const QString code = signUpCode(kKnownPhone);
        QVERIFY(!code.isEmpty());
        QVERIFY(!namePublished());

        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        VerificationAnswers refused;
        QString nameBefore;
        QString nameAfter;
        core_.onCore([&] {
            core_.contacts()->getContactDisplayName(core_.contacts()->getMyId(), nameBefore);
            core_.controller()->verifyConfirmationPhoneCodeV2(wrong, refused.posted());
        });
        QVERIFY(refused.waitFor());
        core_.onCore([&] { core_.contacts()->getContactDisplayName(core_.contacts()->getMyId(), nameAfter); });
        QCOMPARE(refused.values, answered(CodeVerificationResult::WrongCode, AccountSignInType::Unknown));
        QCOMPARE(nameAfter, nameBefore);
        QVERIFY(!namePublished());

        VerificationAnswers verified;
        core_.onCore([&] { core_.controller()->verifyConfirmationPhoneCodeV2(code, verified.posted()); });
        QVERIFY(verified.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(verified.values, answered(CodeVerificationResult::Ok, AccountSignInType::SecondSignIn));
        QVERIFY(namePublished());
        core_.onCore([&] { core_.contacts()->getContactDisplayName(core_.contacts()->getMyId(), nameAfter); });
        QCOMPARE(nameAfter, kKnownName);
    }

    void noCodeIsLogged()
    {
        QVERIFY(!logs_->taken().isEmpty());
        const QStringList leaked = logs_->linesHolding(codes_);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { logs_.reset(); }
};

ZORBEL_TEST(TstAccountsControllerCodes)
#include "tst_accounts_controller_codes.moc"
