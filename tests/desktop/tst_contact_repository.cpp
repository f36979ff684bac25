#include "deleted_during_event.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace contact_repository_test {

using CoreApi::APIResult;

FakeContactsManager::ContactRow person(const QString &name, bool inList)
{
    FakeContactsManager::ContactRow row;
    row.displayName = {APIResult::Ok, name};
    row.company = {APIResult::Ok, QString()};
    row.smallAvatarEmpty = {APIResult::Ok, true};
    row.blocked = {APIResult::Ok, false};
    row.inList = {APIResult::Ok, inList};
    row.credentials = {APIResult::Ok, {}};
    return row;
}

// Records the repository's record signals in arrival order, one line each.
class ContactLog
{
public:
    explicit ContactLog(ContactRepository &repository)
    {
        const auto line = [this](const char *name) {
            return [this, name](const QSharedPointer<Contact> &contact) {
                lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(contact ? contact->getId() : -1);
                records << contact;
            };
        };
        QObject::connect(&repository, &ContactRepository::contactDataChanged, &context_, line("changed"));
        QObject::connect(&repository, &ContactRepository::contactAdded, &context_, line("added"));
        QObject::connect(&repository, &ContactRepository::contactRemoved, &context_, line("removed"));
        QObject::connect(&repository, &ContactRepository::contactSearchResult, &context_,
                         [this](qlonglong contactId, CoreApi::SearchContactResult result) {
                             lines << QStringLiteral("search %1 %2").arg(contactId).arg(int(result));
                         });
    }

    QStringList lines;
    QList<QSharedPointer<Contact>> records;

private:
    QObject context_;
};

// Emits a core signal, then a search answer that travels the same queues, and waits for that.
bool emitAndSettle(FakeCoreKit &kit, ContactLog &log, const char *signal, const QVariantList &arguments)
{
    static int marker = 5000;
    ++marker;
    const QString last = QStringLiteral("search %1 0").arg(marker);
    if (!kit.contactsManager()->emitCallback(signal, arguments))
        return false;
    kit.contactsManager()->emitCallback("callbackContactSearchResult",
                                        {qint64(marker), QVariant::fromValue(CoreApi::SearchContactResult(0))});
    if (!QTest::qWaitFor([&] { return log.lines.contains(last); }, 5000))
        return false;
    log.lines.removeAll(last);
    return true;
}

QVariant anyField()
{
    return QVariant::fromValue(CoreApi::ContactChangedField(0));
}

} // namespace contact_repository_test

using namespace contact_repository_test;

// The contact repository over the fake core: records and the own record filled from the core,
// the answers that come back after the cache moved on, and the core's contact events.
class TstContactRepository : public QObject
{
    Q_OBJECT

private slots:
    void ghostAtOnceAndLoadedOnce()
    {
        FakeCoreKit kit;
        kit.contactsManager()->setContact(5, person(QStringLiteral("Ann"), true));
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);
        const QSharedPointer<Contact> contact = repository.getContactById(5);
        QVERIFY(contact->isGhost());
        QCOMPARE(repository.getContactById(5), contact);
        QCOMPARE(kit.contactsManager()->callCount(QStringLiteral("getContactDisplayName")), 0);
        repository.load(contact);
        repository.load(contact);
        QTRY_VERIFY(contact->isLoaded());
        QCOMPARE(contact->getDisplayName(), QStringLiteral("Ann"));
        QVERIFY(contact->getInContactListFlag());
        QCOMPARE(log.lines, QStringList({"changed 5"_s}));
        QCOMPARE(kit.contactsManager()->callCount(QStringLiteral("getContactDisplayName")), 1);
    }

    void invalidRequests()
    {
        FakeCoreKit kit;
        ContactRepository repository(kit.apiRoot());
        LogCapture log(QStringLiteral("app.contactRepository=true"));
        QVERIFY(repository.getContactById(0).isNull());
        repository.load(QSharedPointer<Contact>());
        QCOMPARE(log.lines,
                 QStringList({"QSharedPointer<Contact> ContactRepository::getContactById(qint64) Invalid request"_s,
                              "void ContactRepository::load(QSharedPointer<Contact>) Invalid request"_s}));
        QVERIFY(repository.findContact(0).isNull());
    }

    // Without a signed-in account the own id is 0: the own record goes back to ghost, and the next
    // call asks again.
    void selfBeforeAnAccountAsksAgain()
    {
        FakeCoreKit kit;
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);
        const QSharedPointer<Contact> self = repository.getSelfContact();
        QVERIFY(self->isLoading());
        QTRY_VERIFY(self->isGhost());
        QCOMPARE(repository.getSelfContact(), self);
        QTRY_COMPARE(kit.contactsManager()->callCount(QStringLiteral("getContactDisplayName")), 2);
        QTRY_VERIFY(self->isGhost());
        QVERIFY(log.lines.isEmpty());
        repository.clearCache();
        QCOMPARE(repository.getSelfContact(), self);
    }

    // A load's answer goes to the record that asked. While it loads, the cache may let the record
    // go (a thousand other contacts looked up), and then its holder too.
    void anAnswerFillsTheRecordThatAsked_data()
    {
        QTest::addColumn<bool>("evicted");
        QTest::addColumn<bool>("held");
        QTest::newRow("answered") << false << true;
        QTest::newRow("evicted while it loads, then answered") << true << true;
        QTest::newRow("its holder gone before the answer") << true << false;
    }

    void anAnswerFillsTheRecordThatAsked()
    {
        QFETCH(bool, evicted);
        QFETCH(bool, held);
        FakeCoreKit kit;
        kit.contactsManager()->setContact(6, person(QStringLiteral("Bo"), false));
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);
        QSharedPointer<Contact> asked = repository.getContactById(6);
        const QWeakPointer<Contact> watched = asked;
        // The answer is applied on this thread, so nothing of it lands before the loop runs.
        repository.load(asked);
        if (evicted) {
            for (qint64 id = 100; id < 1100; ++id)
                repository.getContactById(id);
        }
        QCOMPARE(repository.findContact(6).isNull(), evicted);
        if (!held)
            asked.reset();
        QCOMPARE(watched.isNull(), !held);

        if (held) {
            QTRY_COMPARE(log.lines, QStringList({"changed 6"_s}));
            QCOMPARE(log.records.first(), asked);
            QVERIFY(asked->isLoaded());
            QCOMPARE(asked->getDisplayName(), QStringLiteral("Bo"));
        } else {
            kit.settle();
            QCoreApplication::sendPostedEvents();
            QVERIFY(log.lines.isEmpty());
        }
        // No record of the id is made for the answer: an evicted one stays out of the cache.
        QCOMPARE(repository.findContact(6), evicted ? QSharedPointer<Contact>() : asked);
        QCOMPARE(kit.contactsManager()->callCount(QStringLiteral("getContactDisplayName")), 1);
    }

    void changedEventsRefetchAndTellAJoin_data()
    {
        QTest::addColumn<bool>("wasInList");
        QTest::addColumn<bool>("nowInList");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("joined") << false << true << QStringList({"changed 7"_s, "added 7"_s});
        QTest::newRow("already in the list") << true << true << QStringList({"changed 7"_s});
        QTest::newRow("not in the list") << false << false << QStringList({"changed 7"_s});
    }

    void changedEventsRefetchAndTellAJoin()
    {
        QFETCH(bool, wasInList);
        QFETCH(bool, nowInList);
        QFETCH(QStringList, expected);
        FakeCoreKit kit;
        kit.contactsManager()->setContact(7, person(QStringLiteral("Cy"), wasInList));
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);
        const QSharedPointer<Contact> contact = repository.getContactById(7);
        repository.load(contact);
        QTRY_VERIFY(contact->isLoaded());
        log.lines.clear();
        kit.contactsManager()->setContact(7, person(QStringLiteral("Cyd"), nowInList));

        QVERIFY(emitAndSettle(kit, log, "callbackContactChanged", {qint64(7), anyField()}));
        QCOMPARE(log.lines, expected);
        QCOMPARE(contact->getDisplayName(), QStringLiteral("Cyd"));
        QCOMPARE(contact->getInContactListFlag(), nowInList);
    }

    void addedAndRemovedEvents()
    {
        FakeCoreKit kit;
        kit.contactsManager()->setContact(8, person(QStringLiteral("Di"), true));
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);

        QVERIFY(emitAndSettle(kit, log, "callbackContactAdded", {qint64(8)}));
        const QSharedPointer<Contact> added = repository.findContact(8);
        QVERIFY(added && added->isLoaded() && added->getInContactListFlag());
        QVERIFY(emitAndSettle(kit, log, "callbackContactRemoved", {qint64(8)}));
        QVERIFY(!added->getInContactListFlag());
        // An uncached id leaves a ghost whose flag nobody touched.
        QVERIFY(emitAndSettle(kit, log, "callbackContactRemoved", {qint64(9)}));
        QVERIFY(emitAndSettle(kit, log, "callbackContactRemoved", {qint64(0)}));
        QCOMPARE(log.lines, QStringList({"added 8"_s, "removed 8"_s, "removed 9"_s}));
        const QSharedPointer<Contact> ghost = repository.findContact(9);
        QVERIFY(ghost && ghost->isGhost());
        QCOMPARE(log.records.last(), ghost);
    }

    // The application deletes its repositories at its end while the core still runs: an event
    // being read on the core's thread holds the deletion off until it is done, and what it posted
    // goes with the repository.
    void anEventBeingReadHoldsOffTheDeletion()
    {
        FakeCoreKit kit;
        kit.contactsManager()->setContact(7, person(QStringLiteral("Cy"), true));
        auto *repository = new ContactRepository(kit.apiRoot());
        QVERIFY(deleteWhileAnEventIsRead(
            *kit.contactsManager(), QStringLiteral("getContactDisplayName"),
            [&kit] {
                return kit.contactsManager()->emitCallback("callbackContactChanged", {qint64(7), anyField()});
            },
            [repository] { delete repository; }));
        // The event's last read.
        QCOMPARE(kit.contactsManager()->callCount(QStringLiteral("getContactKnownCredentials")), 1);
        kit.settle();
        QCoreApplication::sendPostedEvents();
    }

    void displayNameOrYou()
    {
        FakeCoreKit kit;
        kit.contactsManager()->setContact(4, person(QStringLiteral("Eve"), true));
        ContactRepository repository(kit.apiRoot());
        QVERIFY(repository.getContactDisplayNameOrYou(4).isEmpty());
        QVERIFY(repository.findContact(4).isNull());
        const QSharedPointer<Contact> contact = repository.getContactById(4);
        QVERIFY(repository.getContactDisplayNameOrYou(4).isEmpty());
        repository.load(contact);
        QTRY_VERIFY(contact->isLoaded());
        // No account yet, so the own id is 0 and a cached record answers with its own name.
        QCOMPARE(repository.getContactDisplayNameOrYou(4), QStringLiteral("Eve"));
    }

    void searchResultsReachTheGuiThread()
    {
        FakeCoreKit kit;
        ContactRepository repository(kit.apiRoot());
        ContactLog log(repository);
        QVERIFY(kit.contactsManager()->emitCallback(
            "callbackContactSearchResult", {qint64(12), QVariant::fromValue(CoreApi::SearchContactResult(1))}));
        QTRY_COMPARE(log.lines, QStringList({"search 12 1"_s}));
    }
};

ZORBEL_TEST(TstContactRepository)
#include "tst_contact_repository.moc"
