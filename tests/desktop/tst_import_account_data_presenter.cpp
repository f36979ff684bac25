#include "desktop_test_kit.h"
#include "presenters/import_account_data_presenter.h"
#include "registry/registry.h"
#include "services/import_account_data_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace import_account_data_presenter_test {

using CoreApi::ImportAccountDataState;
using Presenter = ImportAccountDataPresenter;

// The real service over the fake import API, in the registry as the application root puts it.
struct ImportKit
{
    explicit ImportKit(ImportAccountDataState state = ImportAccountDataState::NotStarted)
    {
        kit.importManager()->setState(state);
        service = new ImportAccountDataService(kit.apiRoot());
        Registry::registerObject<IImportAccountDataService>(service);
    }
    ~ImportKit()
    {
        kit.settle();
        Registry::unregisterObject<IImportAccountDataService>();
    }

    FakeCoreKit kit;
    QPointer<ImportAccountDataService> service;
};

// The presenter's state and progress after each of its signals, as "state:progress".
QStringList *traceProgress(Presenter &presenter)
{
    auto *words = new QStringList;
    QObject::connect(&presenter, &QObject::destroyed, [words] { delete words; });
    auto add
        = [words, &presenter] { *words << "%1:%2"_s.arg(int(presenter.state())).arg(presenter.currentProgress()); };
    QObject::connect(&presenter, &Presenter::stateChanged, add);
    QObject::connect(&presenter, &Presenter::currentProgressChanged, add);
    return words;
}

} // namespace import_account_data_presenter_test

using namespace import_account_data_presenter_test;

// The import screen's presenter over the service and the fake import API: the core's states, the
// percentages, the start and retry, and the service's stay in the registry.
class TstImportAccountDataPresenter : public QObject
{
    Q_OBJECT

private slots:
    void coreStates_data()
    {
        QTest::addColumn<int>("core");
        QTest::addColumn<int>("state");
        QTest::newRow("connecting") << 0 << int(Presenter::ConnectingToServer);
        QTest::newRow("contacts") << 1 << int(Presenter::ImportingContacts);
        QTest::newRow("messages") << 2 << int(Presenter::ImportingMessages);
        QTest::newRow("finished") << 3 << int(Presenter::ImportFinished);
        QTest::newRow("failed") << 4 << int(Presenter::ErrorState);
        QTest::newRow("not started") << 5 << int(Presenter::Unknown);
        QTest::newRow("above the known states") << 6 << int(Presenter::ErrorState);
        QTest::newRow("negative") << -1 << int(Presenter::ErrorState);
    }
    // From the failed state each core state maps by the table; unknown ones leave it.
    void coreStates()
    {
        QFETCH(int, core);
        ImportKit kit;
        Presenter presenter;
        presenter.setState(Presenter::ErrorState);
        QSignalSpy changes(&presenter, &Presenter::stateChanged);
        emit kit.service->callbackStateChanged(ImportAccountDataState(core));
        QTEST(int(presenter.state()), "state");
        QCOMPARE(changes.count(), presenter.state() == Presenter::ErrorState ? 0 : 1);
    }

    // A typical run: percentages move the phase, the move to messages starts the progress at 0,
    // a repeated percentage says nothing, and out-of-range ones are clamped.
    void percentagesAndPhases()
    {
        ImportKit kit;
        // What a count read asks for is what was last reported, so the reads below change nothing.
        kit.kit.importManager()->setCurrentCounts(100, 60);
        Presenter presenter;
        QStringList *trace = traceProgress(presenter);
        QSignalSpy contactCounts(&presenter, &Presenter::currentContactsCountChanged);
        emit kit.service->callbackStateChanged(ImportAccountDataState::ConnectingToServer);
        emit kit.service->callbackCurrentContactsCountChanged(37);
        emit kit.service->callbackCurrentContactsCountChanged(37);
        QCOMPARE(contactCounts.count(), 1);
        emit kit.service->callbackCurrentContactsCountChanged(250);
        QCOMPARE(presenter.currentContactsCount(), Int64(100));
        emit kit.service->callbackStateChanged(ImportAccountDataState::ImportingMessages);
        emit kit.service->callbackCurrentMessagesCountChanged(-5);
        emit kit.service->callbackCurrentMessagesCountChanged(60);
        emit kit.service->callbackStateChanged(ImportAccountDataState::ImportFinished);
        QCOMPARE(*trace, QStringList({"1:0"_s, "1:37"_s, "2:37"_s, "2:100"_s, "3:100"_s, "3:0"_s, "3:60"_s, "4:60"_s}));
        QCOMPARE(presenter.currentMessagesCount(), Int64(60));
    }

    // A count read asks the core once per phase; its answer moves the phase too.
    void countReadsAskOncePerState()
    {
        ImportKit kit;
        kit.kit.importManager()->setCurrentCounts(42, 0);
        Presenter presenter;
        QCOMPARE(presenter.currentContactsCount(), Int64(0));
        QCOMPARE(presenter.currentContactsCount(), Int64(0));
        kit.kit.settle();
        QCOMPARE(kit.kit.importManager()->callCount("getCurrentContactsCount"_s), 1);
        QTRY_COMPARE(presenter.state(), Presenter::ImportingContacts);
        QCOMPARE(presenter.currentProgress(), 42);
        QCOMPARE(presenter.currentContactsCount(), Int64(42));
        QCOMPARE(presenter.currentContactsCount(), Int64(42));
        kit.kit.settle();
        QCOMPARE(kit.kit.importManager()->callCount("getCurrentContactsCount"_s), 2);
    }

    // Start runs only an import not started; otherwise the screen is told it is over.
    void startAndRetry_data()
    {
        QTest::addColumn<int>("core");
        QTest::addColumn<bool>("canImport");
        QTest::newRow("not started") << 5 << true;
        QTest::newRow("finished") << 3 << false;
        QTest::newRow("importing") << 1 << false;
    }
    void startAndRetry()
    {
        QFETCH(int, core);
        QFETCH(bool, canImport);
        ImportKit kit {ImportAccountDataState(core)};
        Presenter presenter;
        QCOMPARE(presenter.canImport(), canImport);
        QCOMPARE(presenter.totalContactsCount(), Int64(100));
        presenter.start();
        presenter.retry();
        presenter.abort();
        kit.kit.settle();
        QCOMPARE(kit.kit.importManager()->callCount("start"_s), canImport ? 1 : 0);
        QCOMPARE(presenter.state(), canImport ? Presenter::Unknown : Presenter::ImportFinished);
        QCOMPARE(kit.kit.importManager()->callCount("retry"_s), 1);
        QCOMPARE(kit.kit.importManager()->callCount("abort"_s), 1);
    }

    // A screen that goes while the import runs leaves the service to the next one; after the end
    // the service leaves with it, and a later screen has none and moves on.
    void theServiceLeavesAfterTheImportOnly()
    {
        ImportKit kit;
        auto first = std::make_unique<Presenter>();
        emit kit.service->callbackStateChanged(ImportAccountDataState::ImportingContacts);
        first.reset();
        QVERIFY(kit.service);

        auto second = std::make_unique<Presenter>();
        QVERIFY(second->canImport());
        emit kit.service->callbackStateChanged(ImportAccountDataState::ImportFinished);
        second.reset();
        QVERIFY(!kit.service);
        QVERIFY(!Registry::hasObject(typeid(IImportAccountDataService)));

        QTest::ignoreMessage(QtCriticalMsg,
                             "ImportAccountDataPresenter cannot get ImportAccountDataService from registry!");
        Presenter third;
        QTest::ignoreMessage(QtWarningMsg, "cannot import, no importService!");
        QVERIFY(!third.canImport());
        third.start();
        QCOMPARE(third.state(), Presenter::ImportFinished);
        QCOMPARE(third.totalMessagesCount(), Int64(0));
    }
};

ZORBEL_TEST(TstImportAccountDataPresenter)

#include "tst_import_account_data_presenter.moc"
