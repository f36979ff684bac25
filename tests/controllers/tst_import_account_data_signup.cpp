#include "import_test_support.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi;
using zorbel::test::accounts::AccountsCore;
using zorbel::test::accounts::Answers;
using zorbel::test::accounts::kAnswerMs;
using zorbel::test::import::importingFlag;
using zorbel::test::import::importMark;

// An account made on this device has nothing elsewhere to import: it is never offered.
class TstImportAccountDataSignUp : public QObject
{
    Q_OBJECT

    AccountsCore core_;

private slots:
    void initTestCase() { ZORBEL_IMPORT_BRING_UP_WITHOUT_ACCOUNT(core_); }

    void aFreshSignUpIsNeverOffered()
    {
        const auto importer = core_.fixture().core()->getImportAccountDataManager();
        QVERIFY(importer);
        QList<ImportAccountDataState> states;
        connect(importer.get(), &ImportAccountDataManagerGeneratedInterface::callbackStateChanged, this,
                [&states](ImportAccountDataState state) { states.append(state); });
        Answers<NewAccountResult> signedUp;
        core_.onCore([&] {
            core_.controller()->requestNewAccountWithLoginWithoutCaptcha(
                QStringLiteral("hugo_import"), QStringLiteral("hugo's long import secret"), signedUp.posted());
        });
        QVERIFY(signedUp.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(signedUp.values, (QList<std::tuple<NewAccountResult>> {std::make_tuple(NewAccountResult::Ok)}));
        QVERIFY(core_.waitOnline(true));
        core_.fixture().afterContainerOpened();
        QCoreApplication::processEvents();
        QVERIFY(states.isEmpty());
        QCOMPARE(importer->getCurrentState(), ImportAccountDataState::ImportFinished);
        QVERIFY(importMark(core_, ImportAccountDataController::kFinishedKey));
        QVERIFY(!importMark(core_, ImportAccountDataController::kOfferedKey));
        QVERIFY(!importingFlag(core_));
        // Not even a start moves it.
        importer->start();
        QCOMPARE(importer->getCurrentState(), ImportAccountDataState::ImportFinished);
    }
};

ZORBEL_TEST(TstImportAccountDataSignUp)
#include "tst_import_account_data_signup.moc"
