#include "import_test_support.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace CoreApi;
using zorbel::test::E2eClient;
using zorbel::test::accounts::AccountsCore;
using zorbel::test::accounts::Answers;
using zorbel::test::accounts::kAnswerMs;
using zorbel::test::import::importMark;
using zorbel::test::import::StateLog;

namespace {

const QString kLogin = QStringLiteral("ida_import");
const QString kPassword = QStringLiteral("ida's long import secret");
// Well under the wait for messages that do not come: an import that ends sooner knew there were none.
constexpr int kPromptEndMs = ImportAccountDataController::kMessageWatchdogMs / 4;

} // namespace

// An account made elsewhere without a single message signs in on this fresh profile: its import
// ends as soon as the contacts are in, at the product's own wait for messages.
class TstImportAccountDataNothing : public QObject
{
    Q_OBJECT

    AccountsCore core_;

private slots:
    void initTestCase()
    {
        ZORBEL_IMPORT_BRING_UP_WITHOUT_ACCOUNT(core_);
        E2eClient elsewhere(kLogin, core_.fixture().newDirectory(kLogin));
        QVERIFY2(!elsewhere.start(core_.service().port()).isEmpty(), qPrintable(elsewhere.errorText()));
        QCOMPARE(elsewhere.signUp(kLogin, kPassword, 2 * kAnswerMs), int(SignInResult::Ok));
        QVERIFY(elsewhere.quit());
    }

    void anAccountWithoutMessagesEndsItsImportPromptly()
    {
        const auto importer = std::dynamic_pointer_cast<ImportAccountDataController>(
            core_.fixture().core()->getImportAccountDataManager());
        QVERIFY(importer);
        Answers<SignInResult> signedIn;
        core_.onCore([&] { core_.controller()->requestSignIn(kLogin, kPassword, signedIn.posted()); });
        QVERIFY(signedIn.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(importer->getCurrentState(), ImportAccountDataState::NotStarted);
        QVERIFY(core_.waitOnline(true));

        StateLog log(importer.get());
        QElapsedTimer elapsed;
        elapsed.start();
        importer->start();
        QVERIFY2(log.waitFor(ImportAccountDataState::ImportFinished, kPromptEndMs), qPrintable(log.text()));
        QVERIFY2(elapsed.elapsed() < kPromptEndMs, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(log.states.contains(ImportAccountDataState::ImportingMessages), qPrintable(log.text()));
        QCOMPARE(importer->getCurrentMessagesCount(), qint64(100));
        QVERIFY(importMark(core_, ImportAccountDataController::kFinishedKey));
    }
};

ZORBEL_TEST(TstImportAccountDataNothing)
#include "tst_import_account_data_nothing.moc"
