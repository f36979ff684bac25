/*
 * Runs the container presenter against a live, signed-in core. PresentersOverCore puts a
 * ContainerService over the core's API and offers it through a ScopedClientRoot, so a presenter
 * made afterwards works on that service; signals then travel back from the presenter to the test.
 * The helper has to be built before the presenter and outlive it. Both tests share one core,
 * brought up once in initTestCase, and the password test restarts it to see which password opens
 * the container.
 */
#include "presenters/container_presenter.h"
#include "scoped_client_root.h"
#include "services/container_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/core.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace container_presenter_signed_in_test {

const QString kUserPassword = "Strong1pass"_s;
const QString kBackupPassword = "Backup2pass"_s;

// The container service over the core, handed to the presenters as the root does.
struct PresentersOverCore
{
    explicit PresentersOverCore(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : service([api] { return api->getContainerManager(); }, [api] { return api->createAccountManager(); })
    {
        ClientRoot::Sources sources;
        // The source captures this, so the helper must stay where it was built; a moved or copied
        // one would leave the root asking the old object.
        sources.containerService = [this] { return &service; };
        root = std::make_unique<ScopedClientRoot>(sources);
    }

    // Declared before root so that it is destroyed after it: root holds a source that returns this
    // service's address.
    ContainerService service;
    std::unique_ptr<ScopedClientRoot> root;
};

// The first of the presenter's key signals, as a word.
QString keyOutcome(ContainerPresenter &presenter, const std::function<void()> &request)
{
    QString outcome;
    // Destroyed before outcome on return, which disconnects the lambdas. Without it, a signal
    // arriving after a timeout would write into a dead local.
    QObject context;
    QObject::connect(&presenter, &ContainerPresenter::keysExportSuccess, &context, [&] { outcome = "exported"_s; });
    QObject::connect(&presenter, &ContainerPresenter::keysExportError, &context, [&] { outcome = "export error"_s; });
    QObject::connect(&presenter, &ContainerPresenter::keysImportSuccess, &context, [&] { outcome = "imported"_s; });
    QObject::connect(&presenter, &ContainerPresenter::keysImportError, &context,
                     [&](const QString &error) { outcome = "import error: "_s + error; });
    // Called after the connections are made, so an answer emitted inside the request itself is
    // caught too.
    request();
    if (!QTest::qWaitFor([&] { return !outcome.isEmpty(); }, SignedInCore::kAnswerMs))
        return "no answer"_s;
    return outcome;
}

} // namespace container_presenter_signed_in_test

using namespace container_presenter_signed_in_test;

// The container presenter over the real core of a signed-in account: a password set and the
// container opened with it on the next start, and the keys backed up into a file and back.
class TstContainerPresenterSignedIn : public QObject
{
    Q_OBJECT

private slots:
    // When this fails, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY2(core_.bringUp(), qPrintable(core_.failure())); }

    void keysBackedUpAndImportedBack()
    {
        PresentersOverCore over(core_.api());
        ContainerPresenter presenter;
        QTRY_VERIFY_WITH_TIMEOUT(presenter.ready(), SignedInCore::kAnswerMs);
        const QString path = folder_.filePath("keys.backup"_s);
        const QUrl url = QUrl::fromLocalFile(path);
        QCOMPARE(keyOutcome(presenter, [&] { presenter.exportKeys(url, kBackupPassword); }), "exported"_s);
        // Qt reports the current user's rights beside the owner's. With the user's read and write
        // bits masked off, exactly owner read and write must remain, so a single group, other or
        // execute bit fails the comparison.
        QCOMPARE(QFile(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(keyOutcome(presenter, [&] { presenter.importKeys(url, "Wrong3pass"_s); }),
                 "import error: The password does not match"_s);
        // The same file is accepted after a refused attempt, so a wrong password neither spoils
        // the backup nor blocks the next import.
        QCOMPARE(keyOutcome(presenter, [&] { presenter.importKeys(url, kBackupPassword); }), "imported"_s);
    }

    void aPasswordSetOpensTheContainerOnTheNextStart()
    {
        {
            PresentersOverCore over(core_.api());
            ContainerPresenter presenter;
            QTRY_VERIFY_WITH_TIMEOUT(presenter.ready(), SignedInCore::kAnswerMs);
            QVERIFY(!presenter.hasPassword());
            QSignalSpy set(&presenter, &ContainerPresenter::passwordSet);
            presenter.setPassword(kUserPassword);
            QTRY_COMPARE_WITH_TIMEOUT(set.count(), 1, SignedInCore::kAnswerMs);
            QVERIFY(presenter.hasPassword());
        }
        // The presenter and service of the block above are gone by now. Started without a
        // password, the core must fail to open the container, and openResult tells that refusal
        // from other failures.
        QVERIFY(!core_.restart());
        QCOMPARE(core_.openResult(), int(CoreApi::WrongPass));
        QVERIFY2(core_.restart(kUserPassword), qPrintable(core_.failure()));
        {
            PresentersOverCore over(core_.api());
            ContainerPresenter presenter;
            QTRY_VERIFY_WITH_TIMEOUT(presenter.ready(), SignedInCore::kAnswerMs);
            QVERIFY(presenter.hasPassword());
            // Removed again, the default password opens it once more.
            QSignalSpy unset(&presenter, &ContainerPresenter::passwordUnset);
            presenter.unsetPassword(kUserPassword);
            QTRY_COMPARE_WITH_TIMEOUT(unset.count(), 1, SignedInCore::kAnswerMs);
            QVERIFY(!presenter.hasPassword());
        }
        QVERIFY2(core_.restart(), qPrintable(core_.failure()));
    }

private:
    SignedInCore core_;
    QTemporaryDir folder_;
};

ZORBEL_TEST(TstContainerPresenterSignedIn)
#include "tst_container_presenter_signed_in.moc"
