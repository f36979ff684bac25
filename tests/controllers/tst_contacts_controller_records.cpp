// The address-book import, the sorted contact list and the contact records of the contacts API of a
// signed-in core: the work that reaches the caller on UIInterchangeThread or comes from any thread.
#include "contacts_view_model_catcher.h"
#include "contacts_world.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QAtomicInt>
#include <QtTest>

using CoreApi::CredentialType;

namespace {

// Every record it was handed, and whether each came on the expected thread.
class ContactsControllerRecordsRecordCatcher : public CoreApi::GetContactRecordListener
{
public:
    explicit ContactsControllerRecordsRecordCatcher(QThread *expected) : expected_(expected) { }

    void then(const CoreApi::ContactRecordEntity &record, const std::shared_ptr<CoreApi::CancellationToken> &) override
    {
        {
            QMutexLocker locker(&mutex_);
            records_.append(record);
            if (QThread::currentThread() != expected_)
                ++onOtherThreads_;
        }
        count.ref();
    }

    QList<CoreApi::ContactRecordEntity> records()
    {
        QMutexLocker locker(&mutex_);
        return records_;
    }
    int onOtherThreads()
    {
        QMutexLocker locker(&mutex_);
        return onOtherThreads_;
    }

    QAtomicInt count;

private:
    QThread *const expected_;
    QMutex mutex_;
    QList<CoreApi::ContactRecordEntity> records_;
    int onOtherThreads_ = 0;
};

// The answers of an address-book import: success and count.
struct ImportAnswers : Answers<QPair<bool, qint64>>
{
    CoreApi::ImportContactsFromAddressbookDelegate delegate() const
    {
        return Answers::delegate<bool, long long>(
            [](bool success, long long count) { return qMakePair(success, qint64(count)); });
    }
};

} // namespace

class TstContactsControllerRecords : public ContactsWorldTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startWorld();
        if (QTest::currentTestFailed())
            return;
        interchange_ = world_.core->threadPool()->thread(CoreThreadPool::UIInterchangeThread);
        QVERIFY(interchange_);
    }

    void cleanupTestCase()
    {
        interchange_.reset();
        world_.stop();
    }

    void anImportFromAnotherThreadRunsOnTheCoreAndAnswersOnce()
    {
        const QString book = QStringLiteral("1,+15550101,+1 555 0101,Ann,2,bea@example.com,,Bea");
        // The first import goes to the service, whose cards never come here: it stays in flight.
        ImportAnswers inFlight;
        world_.onCore([&] { world_.controller->sendImportContactsFromAddressbook(2, book, inFlight.delegate()); });
        QCOMPARE(inFlight.taken().size(), 0);

        // The same book again holds nothing new: answered at once, on the core's thread.
        ImportAnswers again;
        {
            LogCapture log(QStringLiteral("*=false\nc.cntcs.cn=true"));
            world_.controller->sendImportContactsFromAddressbook(2, book, again.delegate());
            QVERIFY(world_.waitUntil([&] { return !again.taken().isEmpty(); }));
            const QString first
                = QStringLiteral("ContactsController sendImportContactsFromAddressbook 2 %1").arg(book.size());
            QCOMPARE(log.lines.count(first), 2);
        }
        roundTrip();
        QCOMPARE(again.taken(), (QList<QPair<bool, qint64>> {{true, 0}}));
        // The first result after an import began answers every import then in flight.
        QCOMPARE(inFlight.taken(), (QList<QPair<bool, qint64>> {{true, 0}}));
    }

    void aMalformedAddressBookIsRefusedAtOnceAndSendsNothing_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("book");
        QTest::newRow("fields not a multiple of four") << qint64(1) << "1,+15550102,+1 555 0102";
        QTest::newRow("an empty id") << qint64(1) << ",+15550103,+1 555 0103,Cid";
        QTest::newRow("a count that does not match") << qint64(2) << "4,+15550104,+1 555 0104,Dee";
    }

    void aMalformedAddressBookIsRefusedAtOnceAndSendsNothing()
    {
        QFETCH(qint64, count);
        QFETCH(QString, book);
        ImportAnswers answers;
        QList<QPair<bool, qint64>> duringTheCall;
        LogCapture log(QStringLiteral("*=false\nc.cntcs.cn=true"));
        world_.onCore([&] {
            world_.controller->sendImportContactsFromAddressbook(count, book, answers.delegate());
            duringTheCall = answers.taken();
        });
        QCOMPARE(duringTheCall, (QList<QPair<bool, qint64>> {{false, 0}}));
        // The model reports the entries it sent.
        QCOMPARE(log.lines.count(QStringLiteral("ContactsController sendImportContactsFromAddressbook sent 0")), 1);
        roundTrip();
        QCOMPARE(answers.taken().size(), 1);
    }

    void theSortedListFollowsChangesOnTheInterchangeThread()
    {
        qint64 dora = 0;
        qint64 emil = 0;
        world_.onCore([&] {
            dora = world_.controller->addNewRegisteredContact(QStringLiteral("vm.dora"));
            world_.controller->updateContactNameStrings(dora, QStringLiteral("Dora"), QString());
            emil = world_.controller->addNewRegisteredContact(QStringLiteral("vm.emil"));
            world_.controller->updateContactNameStrings(emil, QStringLiteral("Emil"), QString());
        });
        const auto catcher = std::make_shared<ViewModelCatcher>();
        world_.onCore([&] { world_.controller->requestSortedByNameContactsRecordsDataVM(catcher); });
        QVERIFY(catcher->handed.tryAcquire(1, ContactsWorld::kWaitMs));
        QCOMPARE(catcher->thread, static_cast<QThread *>(interchange_.get()));
        const auto viewModel = catcher->viewModel;
        QCOMPARE(sectionOf(*viewModel, dora), QStringLiteral("D"));
        QCOMPARE(sectionOf(*viewModel, emil), QStringLiteral("E"));

        struct Step
        {
            const char *what;
            std::function<void()> change;
            qint64 id;
            QString sectionBefore;
            QString sectionAfter;
        };
        const QList<Step> steps {
            {"blocked leaves", [&] { world_.controller->updateContactBlocked(dora, true); }, dora, QStringLiteral("D"),
             QStringLiteral("<absent>")},
            {"unblocked returns", [&] { world_.controller->updateContactBlocked(dora, false); }, dora,
             QStringLiteral("<absent>"), QStringLiteral("D")},
            {"renamed moves",
             [&] { world_.controller->updateContactNameStrings(emil, QStringLiteral("Zeno"), QString()); }, emil,
             QStringLiteral("E"), QStringLiteral("Z")},
            {"removed leaves", [&] { world_.controller->removeContact(emil); }, emil, QStringLiteral("Z"),
             QStringLiteral("<absent>")},
            {"added returns", [&] { world_.controller->addNewRegisteredContact(QStringLiteral("vm.emil")); }, emil,
             QStringLiteral("<absent>"), QStringLiteral("Z")},
        };
        for (const Step &step : steps) {
            // With the interchange thread held, the change is read and queued but not applied.
            QSemaphore held;
            QSemaphore gate;
            postCallInThread(interchange_.get(), [&] {
                held.release();
                gate.acquire();
            });
            QVERIFY(held.tryAcquire(1, ContactsWorld::kWaitMs));
            world_.onCore(step.change);
            QVERIFY2(sectionOf(*viewModel, step.id) == step.sectionBefore, step.what);
            gate.release();
            QVERIFY2(world_.waitUntil([&] { return sectionOf(*viewModel, step.id) == step.sectionAfter; }), step.what);
        }

        // A later request gets the same view model without a rebuild.
        const auto again = std::make_shared<ViewModelCatcher>();
        world_.onCore([&] { world_.controller->requestSortedByNameContactsRecordsDataVM(again); });
        QVERIFY(again->handed.tryAcquire(1, ContactsWorld::kWaitMs));
        QCOMPARE(again->viewModel.get(), viewModel.get());
    }

    void aRecordComesOnTheInterchangeThread()
    {
        qint64 id = 0;
        world_.onCore([&] {
            id = world_.controller->addNewContact({{CredentialType::Email, QStringLiteral("fay@example.com")}});
            world_.controller->updateContactNameStrings(id, QStringLiteral("Fay"), QStringLiteral("Fay Ltd"));
            world_.controller->updateContactPhoto(id, QByteArray("fay's avatar"));
        });
        const auto catcher = std::make_shared<ContactsControllerRecordsRecordCatcher>(interchange_.get());
        const auto disposer = world_.controller->requestContactRecordData(id, catcher);
        QVERIFY(disposer);
        QVERIFY(world_.waitUntil([&] { return catcher->count.loadAcquire() == 1; }));
        const CoreApi::ContactRecordEntity record = catcher->records().first();
        QCOMPARE(record.id, id);
        QCOMPARE(record.credentialType, CredentialType::Email);
        QCOMPARE(record.credential, QStringLiteral("fay@example.com"));
        QCOMPARE(record.name, utility::optional<QString>(QStringLiteral("Fay")));
        QCOMPARE(record.displayName, QStringLiteral("Fay"));
        QCOMPARE(record.company, QStringLiteral("Fay Ltd"));
        QCOMPARE(record.smallAvatar, utility::optional<QByteArray>(QByteArray("fay's avatar")));
        QCOMPARE(catcher->onOtherThreads(), 0);
    }

    void aRecordDisposedBeforeItsTaskIsNeverDelivered()
    {
        const qint64 me = world_.myId();
        const auto catcher = std::make_shared<ContactsControllerRecordsRecordCatcher>(interchange_.get());
        world_.onCore([&] {
            // The task is queued behind this call, so it finds the request cancelled.
            world_.controller->requestContactRecordData(me, catcher)->dispose();
        });
        roundTrip();
        QCOMPARE(catcher->count.loadAcquire(), 0);
    }

    void cancellingAllTwiceCancelsTheWaitingRequestsOnce()
    {
        const qint64 me = world_.myId();
        const auto cancelled = std::make_shared<ContactsControllerRecordsRecordCatcher>(interchange_.get());
        std::shared_ptr<CoreApi::Disposer> kept;
        world_.onCore([&] {
            kept = world_.controller->requestContactRecordData(me, cancelled);
            world_.controller->requestContactRecordData(me, cancelled);
            world_.controller->cancelAllContactsRequests();
            world_.controller->cancelAllContactsRequests();
        });
        QCOMPARE(world_.controller->pendingContactRecordRequestCount(), 0);
        const auto later = std::make_shared<ContactsControllerRecordsRecordCatcher>(interchange_.get());
        world_.controller->requestContactRecordData(me, later);
        QVERIFY(world_.waitUntil([&] { return later->count.loadAcquire() == 1; }));
        roundTrip();
        QCOMPARE(cancelled->count.loadAcquire(), 0);
    }

    void finishedRequestsLeaveThePendingListShort()
    {
        const qint64 me = world_.myId();
        const auto catcher = std::make_shared<ContactsControllerRecordsRecordCatcher>(interchange_.get());
        constexpr int kRequests = 10000;
        for (int i = 0; i < kRequests; ++i)
            world_.controller->requestContactRecordData(me, catcher);
        QVERIFY(world_.waitUntil([&] { return catcher->count.loadAcquire() == kRequests; }));
        roundTrip();
        world_.controller->requestContactRecordData(me, catcher);
        QVERIFY2(world_.controller->pendingContactRecordRequestCount() < 10,
                 qPrintable(QString::number(world_.controller->pendingContactRecordRequestCount())));
        QCOMPARE(catcher->onOtherThreads(), 0);
    }

private:
    // Returns once the core's thread and the interchange thread have run what was queued before,
    // and the service has answered a request sent after everything sent before.
    void roundTrip()
    {
        Answers<int> answered;
        world_.onCore([&] {
            world_.controller->getBlockedContactsList(
                answered.delegate<const QList<long long> &>([](const QList<long long> &) { return 1; }));
        });
        QVERIFY(world_.waitUntil([&] { return answered.count() > 0; }));
        postSyncCallInThread(interchange_.get(), [] {});
    }

    std::shared_ptr<CoreThread> interchange_;
};

ZORBEL_TEST(TstContactsControllerRecords)
#include "tst_contacts_controller_records.moc"
