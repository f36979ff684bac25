/*
 * Drives the search result model and the group call model through their public calls, then
 * compares the rows and change notices a view would get. rowIds reads rows back through model
 * indexes, while Notices records structural signals from the moment it is built, so a test sets up
 * its rows before listening or clears the recorded list afterwards. The redraw tests need the fake
 * core and registered repositories, since names come from contact records and changes arrive as
 * the repository's contactDataChanged. The plain row tests use the search model with neither.
 */
#include "fake_core_kit.h"
#include "log_capture.h"
#include "models/contact_search_model.h"
#include "models/group_call_contact_model.h"
#include "registered_repositories.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace contact_search_models_test {

using Ids = QList<qint64>;

QList<qint64> rowIds(const AbstractContactListModel &model)
{
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.contactIdByIndex(model.index(row, 0)));
    return ids;
}

// Every structural notice of a model, in order: "reset", "remove first-last", "insert first-last",
// "move".
class Notices : public QObject
{
public:
    // The recorder is the context of its connections, so they end with it and it may be destroyed
    // before the model.
    explicit Notices(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::modelReset, this, [this] { seen << "reset"_s; });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { seen << "remove %1-%2"_s.arg(first).arg(last); });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { seen << "insert %1-%2"_s.arg(first).arg(last); });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { seen << "move"_s; });
    }
    QStringList seen;
};

} // namespace contact_search_models_test

using namespace contact_search_models_test;

// The rows of a search's result, replaced by each new result as removals and insertions so that a
// view keeps the contacts found again.
class TstContactSearchModel : public QObject
{
    Q_OBJECT

private slots:
    // The notices column covers only the second setSearchResult call; the rows of "before" are set
    // while nobody records.
    void aResultReplacesTheRows_data()
    {
        QTest::addColumn<Ids>("before");
        QTest::addColumn<Ids>("result");
        QTest::addColumn<Ids>("rows");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("first result") << Ids {} << Ids {5, 3, 9} << Ids {5, 3, 9} << QStringList {"reset"_s};
        // 9 leaves row 2 first, then 5 leaves row 0, which keeps 3 as the only row; 7 then goes in
        // at row 1. Removing from the end keeps the lower row numbers valid.
        QTest::newRow("removed walking up, then inserted")
            << Ids {5, 3, 9} << Ids {3, 7} << Ids {3, 7}
            << QStringList {"remove 2-2"_s, "remove 0-0"_s, "insert 1-1"_s};
        // 2, 3 and 4 sit next to each other at rows 1 to 3, so one range covers them.
        QTest::newRow("a run in one notice")
            << Ids {1, 2, 3, 4, 5} << Ids {1, 5} << Ids {1, 5} << QStringList {"remove 1-3"_s};
        // Emptying a filled model is a removal; the reset notice appears here only where there
        // were no rows before.
        QTest::newRow("nothing found") << Ids {5, 3, 9} << Ids {} << Ids {} << QStringList {"remove 0-2"_s};
        // Rows found again keep their old order, so the model shows 1, 2 although the result says
        // 2, 1.
        QTest::newRow("same ids in another order") << Ids {1, 2} << Ids {2, 1} << Ids {1, 2} << QStringList {};
        // Repeated ids and id 0 would make rows the lookups cannot tell apart.
        QTest::newRow("repeated and zero ids")
            << Ids {} << Ids {4, 0, 4, 6, 4} << Ids {4, 6} << QStringList {"reset"_s};
        // 6 is kept and 8 goes in above it, at row 0; the second 8 and the 0 are dropped.
        QTest::newRow("repeated ids into rows")
            << Ids {6} << Ids {8, 6, 8, 0} << Ids {8, 6} << QStringList {"insert 0-0"_s};
    }

    void aResultReplacesTheRows()
    {
        QFETCH(Ids, before);
        QFETCH(Ids, result);
        QFETCH(Ids, rows);
        QFETCH(QStringList, notices);
        ContactSearchModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchResult(before);
        Notices seen(&model);
        model.setSearchResult(result);
        QCOMPARE(rowIds(model), rows);
        QCOMPARE(seen.seen, notices);
    }

    void fiveHundredIdsInOrder()
    {
        Ids many;
        for (qint64 id = 500; id > 0; --id)
            many << id;
        ContactSearchModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The first call holds 500 down to 251, so the second must keep those rows and append 250
        // down to 1.
        model.setSearchResult(many.mid(0, 250));
        model.setSearchResult(many);
        QCOMPARE(rowIds(model), many);
    }

    void aChangedContactRedrawsItsRow()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        const QSharedPointer<Contact> eve = repositories.addContact(20, "Eve"_s);
        ContactSearchModel model;
        QCOMPARE(model.objectName(), "ContactSearchModel"_s);
        QVERIFY(model.isInitialized());
        model.setSearchResult({30, 20});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Not read yet: nothing to redraw.
        emit repositories.contacts()->contactDataChanged(eve);
        emit repositories.contacts()->contactDataChanged({});
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.data(model.index(1, 0), ContactListModelRoles::NameRole).toString(), "Eve"_s);
        // Dropping 30 moves 20 from row 1 to row 0, and the redraw has to name the new row.
        model.setSearchResult({20});
        emit repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(model.roleNames().size(), 5);
    }
};

// The participants of a group call in name order, as each name was known when they joined.
class TstGroupCallContactModel : public QObject
{
    Q_OBJECT

private slots:
    void aLoadingRecordSortsByIdBeforeNamedOnes()
    {
        FakeCoreKit kit;
        // The core knows 99 as Zed; the repository has not loaded it yet.
        FakeContactsManager::ContactRow zed;
        // Only the name is given; 50, added below, has no row in the core at all.
        zed.displayName = {CoreApi::APIResult::Ok, "Zed"_s};
        kit.contactsManager()->setContact(99, zed);
        RegisteredRepositories repositories(kit);
        repositories.addContact(20, "Ann"_s);
        repositories.addContact(30, "bob"_s);
        GroupCallContactModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.isInitialized());
        model.addContact(30);
        model.addContact(99);
        model.addContact(20);
        model.addContact(50);
        // 50 and 99 have no name yet and come first, ordered by id; Ann and bob follow by name.
        QCOMPARE(rowIds(model), (Ids {50, 99, 20, 30}));
        // A name that arrives later redraws the row but does not move it.
        QTRY_VERIFY(repositories.contacts()->findContact(99)->isLoaded());
        QCOMPARE(model.data(model.index(1, 0), ContactListModelRoles::NameRole).toString(), "Zed"_s);
        QCOMPARE(rowIds(model), (Ids {50, 99, 20, 30}));
        // The row must be found by id: 99 still stands at row 1, while its present name, Zed,
        // would sort last.
        QVERIFY(model.removeContact(99));
        QCOMPARE(rowIds(model), (Ids {50, 20, 30}));
    }

    void removeAllAnnouncesEveryRowOnce()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        GroupCallContactModel model;
        Notices seen(&model);
        model.removeAllContacts();
        // An empty model has no row range to announce, so the call must stay silent.
        QCOMPARE(seen.seen, QStringList());
        model.addContact(4);
        model.addContact(3);
        // Forgets the two insertions, leaving only what the removal announces.
        seen.seen.clear();
        model.removeAllContacts();
        QCOMPARE(seen.seen, QStringList {"remove 0-1"_s});
        QCOMPARE(model.rowCount(), 0);
        model.addContact(7);
        QCOMPARE(rowIds(model), (Ids {7}));
    }

    void aChangedContactRedrawsItsRow()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        const QSharedPointer<Contact> eve = repositories.addContact(20, "Eve"_s);
        GroupCallContactModel model;
        model.addContact(20);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.data(model.index(0, 0), ContactListModelRoles::NameRole).toString(), "Eve"_s);
        emit repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(changed.count(), 1);
    }

    void withoutARepositoryNothingJoins()
    {
        // Opened before the model is built, so that warnings from its constructor are counted
        // along with those from addContact.
        LogCapture log("default.warning=true"_s);
        GroupCallContactModel model;
        model.addContact(5);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(log.lines.filter("Contact repository is not accessible"_s).size(), 2);
    }
};

ZORBEL_TEST(TstContactSearchModel)
ZORBEL_TEST(TstGroupCallContactModel)
#include "tst_contact_search_models.moc"
