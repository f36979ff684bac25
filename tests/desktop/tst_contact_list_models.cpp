/*
 * Drives the contact list models through their own methods and checks row order, emitted signals,
 * role data and logged refusals. A model starts uninitialized and refuses single-row changes until
 * it has taken one full list; reset() brings it back to that state. Rows carry ids from the start,
 * while contact records are fetched through the registered repository when a row is first read.
 * Tests that need records therefore build a FakeCoreKit first and RegisteredRepositories from it,
 * and the others run the model with no repository at all. Checked keeps Qt's model tester beside
 * the model, so a wrong begin/end signal pair fails a test even where no assertion looks for it.
 */
#include "base/int64.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "models/abstract_contact_list_model.h"
#include "models/chat_admin_list_filter_proxy_model.h"
#include "models/chat_contact_list_model.h"
#include "qmlhost/qml_registration.h"
#include "registered_repositories.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace contact_list_models_test {

using Entries = QList<ContactMetaInformation>;
using Roles = QVector<int>;

// Without the core-side lines: the fake core's thread logs its posted calls, and a capture is filled
// from one thread only.
const QString kContactListModelsModelLog = QStringLiteral("com.zorbel.models.ContactListModel.warning=true\nc.*=false");

// The models' warnings among whatever else the capture holds (the repository's posts log too).
QStringList warnings(const LogCapture &log)
{
    // The refusals compared in these tests share this phrase. A warning worded without it would
    // drop out of the result and go unnoticed by the comparisons.
    return log.lines.filter(QStringLiteral("is ignored"));
}

// Reads the order through index() and contactIdByIndex(), as a view would, so a row count or
// lookup that disagrees with the model's inner list shows up as well.
QList<qint64> idsOf(const AbstractContactListModel &model)
{
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.contactIdByIndex(model.index(row, 0)));
    return ids;
}

// The defaults give a plain user with an empty comment, so member(30) equals {30, Chat::User,
// QString()} and a test about order need name only the id.
Chat::Member member(qint64 id, Chat::ContactRole role = Chat::User, const QString &comment = QString())
{
    return {id, role, comment};
}

// Makes a new object on each call with nothing but the id set. deleteContact(contact(10)) can
// therefore find its row only by id, never by comparing pointers.
QSharedPointer<Contact> contact(qint64 id)
{
    return QSharedPointer<Contact>(new Contact(id));
}

// A model under Qt's model checks for as long as it lives.
template<typename Model> struct Checked
{
    // Must stay above the tester: members are built in declaration order and destroyed in reverse,
    // so the tester receives a finished model and is gone before the model is.
    Model model;
    // In QtTest mode a broken model rule is reported as a failure of the running test.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace contact_list_models_test

using namespace contact_list_models_test;

// The base of the contact list models: contact order, the one full list, single-row changes and the
// lazy cache of contact records.
class TstContactListModel : public QObject
{
    Q_OBJECT

private slots:
    void anUninitializedModelIgnoresSingleRows()
    {
        // No full list is given, so all three changes must return false, leave the row count at 0
        // and log one warning each. The move's warning carries no id, unlike the other two.
        Checked<AbstractContactListModel> checked;
        LogCapture log(kContactListModelsModelLog);
        QVERIFY(!checked.model.insertContact(5, {5, "Eve"_s}));
        QVERIFY(!checked.model.removeContact(5));
        QVERIFY(!checked.model.moveContact(5, {5, "Ann"_s}));
        QCOMPARE(checked.model.rowCount(), 0);
        QCOMPARE(warnings(log),
                 QStringList({"insertContact contactId#5 signal is ignored in uninitialized state"_s,
                              "removeContact contactId#5 signal is ignored in uninitialized state"_s,
                              "moveContact is ignored in uninitialized state"_s}));
    }

    void theFullListIsSortedAndTakenOnce()
    {
        Checked<AbstractContactListModel> checked;
        AbstractContactListModel &model = checked.model;
        // Names equal but for case sort by id; the comparison is not the locale's.
        QVERIFY(model.onFullContactListLoaded({{9, "alpha"_s}, {3, "bob"_s}, {7, "Alpha"_s}, {1, "Zed"_s}}));
        // "alpha" (9) and "Alpha" (7) count as the same name, so the smaller id goes first: 7, 9,
        // then "bob" (3) and "Zed" (1).
        QCOMPARE(idsOf(model), (QList<qint64> {7, 9, 3, 1}));
        LogCapture log(kContactListModelsModelLog);
        // The second list is refused as a whole, neither merged nor swapped in: id 2 appears
        // nowhere although "Ann" would sort among the present names.
        QVERIFY(!model.onFullContactListLoaded({{2, "Ann"_s}}));
        QCOMPARE(idsOf(model), (QList<qint64> {7, 9, 3, 1}));
        QCOMPARE(warnings(log), QStringList({"onFullContactListLoaded signal is ignored in initialized state"_s}));
    }

    // An empty list is an answer too and must move the model out of its uninitialized state;
    // otherwise a user without contacts could never have a first one added.
    void anEmptyFullListInitializes()
    {
        Checked<AbstractContactListModel> checked;
        QSignalSpy inserted(&checked.model, &QAbstractItemModel::rowsInserted);
        QVERIFY(checked.model.onFullContactListLoaded({}));
        QVERIFY(checked.model.isInitialized());
        // With no rows there is no valid first and last row to announce, so rowsInserted must stay
        // silent.
        QCOMPARE(inserted.count(), 0);
        QVERIFY(checked.model.insertContact(4, {4, "Dan"_s}));
        QCOMPARE(idsOf(checked.model), (QList<qint64> {4}));
    }

    // The places are relative to the list loaded by the test: Ann (1), Bob (5), Cy (9).
    void insertFindsItsPlace_data()
    {
        QTest::addColumn<ContactMetaInformation>("entry");
        QTest::addColumn<int>("row");
        QTest::newRow("first") << ContactMetaInformation {8, "aaron"_s} << 0;
        // "Bob" with id 4 ties with Bob 5 on the name, and 4 < 5 puts it at row 1, pushing the old
        // Bob to row 2. With id 6 the tie falls the other way, and the new row is 2.
        QTest::newRow("same name, smaller id: just before") << ContactMetaInformation {4, "Bob"_s} << 1;
        QTest::newRow("same name, larger id: just after") << ContactMetaInformation {6, "bob"_s} << 2;
        QTest::newRow("last") << ContactMetaInformation {2, "Zoe"_s} << 3;
    }

    void insertFindsItsPlace()
    {
        QFETCH(ContactMetaInformation, entry);
        QFETCH(int, row);
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{1, "Ann"_s}, {5, "Bob"_s}, {9, "Cy"_s}});
        QSignalSpy inserted(&checked.model, &QAbstractItemModel::rowsInserted);
        QVERIFY(checked.model.insertContact(entry.contactId, entry));
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are parent, first and last, so at(1) is the first new row.
        // The lookup by id below must agree with the row that was announced.
        QCOMPARE(inserted.first().at(1).toInt(), row);
        QCOMPARE(checked.model.rowByContactId(entry.contactId), row);
    }

    void removeTakesTheRow()
    {
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{1, "Ann"_s}, {5, "Bob"_s}});
        QVERIFY(checked.model.removeContact(1));
        QCOMPARE(idsOf(checked.model), (QList<qint64> {5}));
        LogCapture log(kContactListModelsModelLog);
        // The model is initialized now, so a second removal fails for another reason than in the
        // uninitialized case: the id has no row, and the warning says so.
        QVERIFY(!checked.model.removeContact(1));
        QCOMPARE(
            warnings(log),
            QStringList({"removeContact contactId#1 signal is ignored due to contact not present in contact list"_s}));
    }

    // Each entry replaces Bob (5), who starts at row 1 between Ann (1) and Cy (9). A change of
    // place is announced as a move and a change of name on the spot as changed data, never both.
    void moveAnnouncesWhatChanged_data()
    {
        QTest::addColumn<ContactMetaInformation>("entry");
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("changes");
        QTest::newRow("unchanged") << ContactMetaInformation {5, "Bob"_s} << QList<qint64> {1, 5, 9} << 0 << 0;
        // "Bea" still falls between "Ann" and "Cy", so the row stays at 1 and only its data is
        // announced.
        QTest::newRow("renamed in place") << ContactMetaInformation {5, "Bea"_s} << QList<qint64> {1, 5, 9} << 0 << 1;
        QTest::newRow("renamed to the end") << ContactMetaInformation {5, "Zed"_s} << QList<qint64> {1, 9, 5} << 1 << 0;
        // "Al" sorts before "Ann" because l comes before n, so row 1 moves to row 0.
        QTest::newRow("renamed to the top") << ContactMetaInformation {5, "Al"_s} << QList<qint64> {5, 1, 9} << 1 << 0;
    }

    void moveAnnouncesWhatChanged()
    {
        QFETCH(ContactMetaInformation, entry);
        QFETCH(QList<qint64>, order);
        QFETCH(int, moves);
        QFETCH(int, changes);
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{1, "Ann"_s}, {5, "Bob"_s}, {9, "Cy"_s}});
        QSignalSpy moved(&checked.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&checked.model, &QAbstractItemModel::dataChanged);
        // True is expected for the unchanged entry as well: the result says that the contact was
        // found and handled, not that a signal went out.
        QVERIFY(checked.model.moveContact(5, entry));
        QCOMPARE(idsOf(checked.model), order);
        QCOMPARE(moved.count(), moves);
        QCOMPARE(changed.count(), changes);
        if (changes == 1) {
            QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
            // An empty role list in dataChanged tells views that any role may have changed, so
            // they read the whole row again.
            QCOMPARE(changed.first().at(2).value<Roles>(), Roles());
        }
    }

    void rowsReadTheRepositorysRecordOnce()
    {
        // Declared before the repositories and the model so that it outlives both; the
        // repositories are built on it.
        FakeCoreKit kit;
        FakeContactsManager::ContactRow row;
        row.displayName = {CoreApi::APIResult::Ok, "Eve"_s};
        row.company = {CoreApi::APIResult::Ok, "Acme"_s};
        kit.contactsManager()->setContact(5, row);
        RegisteredRepositories repositories(kit);
        // No model tester here: it reads every row, and this test is about the first read.
        AbstractContactListModel model;
        // Sorted by name, Eve takes row 0 and "nobody" row 1. The list accepts id 0 like another
        // id; only reading its data is treated differently.
        model.onFullContactListLoaded({{5, "Eve"_s}, {0, "nobody"_s}});
        const QModelIndex eve = model.indexByContactId(5);
        // cachedIndex() turns valid once the row's record has been fetched, which lets the test
        // see the lazy step without causing it. Neither loading the list nor looking up the index
        // may fetch a record.
        QVERIFY(!model.cachedIndex(eve.row()).isValid());
        // Not loaded yet: the ghost's empty values, and its load has begun.
        QCOMPARE(model.data(eve, ContactListModelRoles::NameRole).toString(), QString());
        // One role read is enough to put the record into the cache, even though its values have
        // not arrived yet.
        QVERIFY(model.cachedIndex(eve.row()).isValid());
        const QSharedPointer<Contact> record = repositories.contacts()->findContact(5);
        // The answer comes back through the event loop, so the test has to wait; the same record
        // object then turns from ghost to loaded.
        QTRY_VERIFY(record->isLoaded());
        QCOMPARE(model.data(eve, ContactListModelRoles::NameRole).toString(), "Eve"_s);
        QCOMPARE(model.data(eve, ContactListModelRoles::CompanyNameRole).toString(), "Acme"_s);
        QCOMPARE(model.data(eve, ContactListModelRoles::ContactIdRole).value<Int64>().value(), 5);
        // The model shares the repository's record instead of holding a copy, which is why values
        // loaded later appear without a new fetch.
        QCOMPARE(model.contactByIndex(eve), record);
        // The name was read through data() twice, before and after loading, yet the core was asked
        // for it once.
        QCOMPARE(kit.contactsManager()->callCount("getContactDisplayName"_s), 1);
        // Roles that are not the model's own, such as Qt's standard display role, give an invalid
        // value.
        QVERIFY(!model.data(eve, Qt::DisplayRole).isValid());
        // A row of id 0 shows nothing and is never cached.
        const QModelIndex nobody = model.indexByContactId(0);
        // Walks the role numbers between these two enumerators. A role numbered outside that range
        // would not be covered here.
        for (int role = ContactListModelRoles::ContactIdRole; role <= ContactListModelRoles::CredentialsRole; ++role)
            QVERIFY(!model.data(nobody, role).isValid());
        QVERIFY(!model.cachedIndex(nobody.row()).isValid());
    }

    // The name given with the list serves for sorting and is no fallback for display: with no
    // repository to supply a record, NameRole is invalid although the list entry says "Eve". The
    // failed read must leave no cache entry behind.
    void withoutARepositoryRowsShowNothing()
    {
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{5, "Eve"_s}});
        const QModelIndex eve = checked.model.index(0, 0);
        QVERIFY(!checked.model.data(eve, ContactListModelRoles::NameRole).isValid());
        QVERIFY(!checked.model.cachedIndex(0).isValid());
    }

    void resetForgetsEverything()
    {
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{5, "Eve"_s}});
        // After the reset the model takes a full list again, which it would refuse while
        // initialized. Only id 7 remains, so nothing of the old list is merged in.
        checked.model.reset();
        QVERIFY(!checked.model.isInitialized());
        QVERIFY(checked.model.onFullContactListLoaded({{7, "Al"_s}}));
        QCOMPARE(idsOf(checked.model), (QList<qint64> {7}));
    }

    void theRecordSlotsAddAndRemoveRows()
    {
        Checked<AbstractContactListModel> checked;
        checked.model.onFullContactListLoaded({{5, "Eve"_s}});
        QSharedPointer<Contact> ann(new Contact(3));
        // The slot receives a record without a separate list entry, so the sorting name has to
        // come from the record: "Ann" goes before "Eve", giving 3, 5.
        ann->setDisplayName("Ann"_s);
        checked.model.onAddContact(ann);
        // A null record is passed over without adding a row or crashing; the same holds for the
        // delete slot below.
        checked.model.onAddContact({});
        QCOMPARE(idsOf(checked.model), (QList<qint64> {3, 5}));
        checked.model.onDeleteContact(ann);
        checked.model.onDeleteContact({});
        QCOMPARE(idsOf(checked.model), (QList<qint64> {5}));
    }
};

// The members of a chat in the presenter's order, with their roles, comments and the own row, and
// the filter that keeps the administrators.
class TstChatContactListModel : public QObject
{
    Q_OBJECT

private slots:
    void membersKeepTheirOrder()
    {
        Checked<ChatContactListModel> checked;
        ChatContactListModel &model = checked.model;
        // 30, 10, 20 is not sorted by id, and the names are not given at all, so any sorting
        // inherited from the base model would show at once.
        model.setMembers({member(30), member(10), member(20)});
        QCOMPARE(idsOf(model), (QList<qint64> {30, 10, 20}));
        QCOMPARE(model.getMemberIndexById(20), 2);
        LogCapture log(kContactListModelsModelLog);
        // The chat model follows the base's rule of one full list and even logs the base's
        // warning, although the list came in through setMembers().
        model.setMembers({member(1)});
        QCOMPARE(idsOf(model), (QList<qint64> {30, 10, 20}));
        QCOMPARE(warnings(log), QStringList({"onFullContactListLoaded signal is ignored in initialized state"_s}));
        // A single new member goes to the end, here row 3, and brings its role and comment along.
        model.addContact(contact(5), Chat::PendingUser, "invited by Ann"_s);
        QCOMPARE(idsOf(model), (QList<qint64> {30, 10, 20, 5}));
        QCOMPARE(model.data(model.index(3, 0), ContactListModelRoles::ChatContactRole).toInt(), int(Chat::PendingUser));
        QCOMPARE(model.data(model.index(3, 0), ContactListModelRoles::CommentRole).toString(), "invited by Ann"_s);
        model.deleteContact(contact(10));
        QCOMPARE(idsOf(model), (QList<qint64> {30, 20, 5}));
        // getMembers() must shrink in step with the rows: once 10 is gone, 20 moves from position
        // 2 to position 1.
        QCOMPARE(model.getMembers().at(1).contactId, 20);
    }

    void beforeItsListNothingIsAdded()
    {
        Checked<ChatContactListModel> checked;
        LogCapture log(kContactListModelsModelLog);
        checked.model.addContact(contact(5), Chat::User, QString());
        // A null contact is dropped before the state is looked at, so the one warning expected
        // below belongs to contact 5.
        checked.model.addContact({}, Chat::User, QString());
        QCOMPARE(checked.model.rowCount(), 0);
        QCOMPARE(warnings(log), QStringList({"insertContact contactId#5 signal is ignored in uninitialized state"_s}));
    }

    void aNewRoleClearsTheComment()
    {
        Checked<ChatContactListModel> checked;
        ChatContactListModel &model = checked.model;
        model.setMembers({member(30), member(10, Chat::PendingUser, "asked"_s)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The pending member's comment "asked" goes in the same step as the role. Both roles are
        // named in a single dataChanged, so a view never shows the new role beside the old
        // comment.
        model.setContactRole(10, Chat::User);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(2).value<Roles>(),
                 (Roles {ContactListModelRoles::ChatContactRole, ContactListModelRoles::CommentRole}));
        QCOMPARE(model.getMembers().at(1), member(10, Chat::User));
        // Three calls that must stay silent: the role is already User, the comment is already
        // empty, and id 99 has no row. The count therefore remains 1.
        model.setContactRole(10, Chat::User);
        model.setContactComment(10, QString());
        model.setContactComment(99, "nobody"_s);
        QCOMPARE(changed.count(), 1);
        // A comment change touches CommentRole alone and leaves the member's role as it was.
        model.setContactComment(30, "new"_s);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(2).value<Roles>(), (Roles {ContactListModelRoles::CommentRole}));
        QCOMPARE(model.data(model.index(0, 0), ContactListModelRoles::CommentRole).toString(), "new"_s);
    }

    void theOwnRowIsFlagged()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        // Makes 10 the own id; the model learns it through the registered repositories, as nothing
        // is passed to it directly.
        QVERIFY(repositories.signIn(10));
        Checked<ChatContactListModel> checked;
        checked.model.setMembers({member(30), member(10), member(20)});
        QList<int> flags;
        for (int row = 0; row < 3; ++row)
            flags.append(
                checked.model.data(checked.model.index(row, 0), ContactListModelRoles::ContactFlagsRole).toInt());
        QCOMPARE(flags, (QList<int> {0, ChatContactListModel::IsSelfContact, 0}));
    }

    void withoutARepositoryNobodyIsFlagged()
    {
        Checked<ChatContactListModel> checked;
        // Id 0 is among the members on purpose: if a missing own id were taken as 0, that row
        // would wrongly be flagged as the user's own.
        checked.model.setMembers({member(30), member(0)});
        for (int row = 0; row < 2; ++row)
            QCOMPARE(checked.model.data(checked.model.index(row, 0), ContactListModelRoles::ContactFlagsRole).toInt(),
                     0);
    }

    void deleteAllAnnouncesEveryRowOnce()
    {
        Checked<ChatContactListModel> checked;
        ChatContactListModel &model = checked.model;
        model.setMembers({});
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Emptying an empty model must not announce anything, since there is no valid range of
        // rows to name.
        model.deleteAllContacts();
        QCOMPARE(removed.count(), 0);
        model.addContact(contact(1), Chat::User, QString());
        model.addContact(contact(2), Chat::User, QString());
        model.addContact(contact(3), Chat::Admin, QString());
        model.deleteAllContacts();
        // Three rows go in one signal with first 0 and last 2, instead of one signal per row.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(removed.first().at(2).toInt(), 2);
        QVERIFY(model.getMembers().isEmpty());
        // Still initialized: a new list waits for a reset, single members still join.
        model.setMembers({member(7)});
        QCOMPARE(model.rowCount(), 0);
        model.addContact(contact(8), Chat::User, QString());
        QCOMPARE(idsOf(model), (QList<qint64> {8}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // reset() announces itself as a model reset, not as removed rows, and afterwards
        // setMembers() is accepted again.
        model.reset();
        QCOMPARE(resets.count(), 1);
        model.setMembers({member(7)});
        QCOMPARE(idsOf(model), (QList<qint64> {7}));
    }

    void aChangedContactRedrawsItsRow()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        const QSharedPointer<Contact> eve = repositories.addContact(20, "Eve"_s);
        Checked<ChatContactListModel> checked;
        ChatContactListModel &model = checked.model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A call posted before the capture may have passed its log line's check under the old
        // rules: written into the capture from the worker, it would race the reads below.
        kit.settle();
        LogCapture log(kContactListModelsModelLog);
        // The test connects nothing: the model listens to the repository's signal by itself, and
        // in the uninitialized state it answers with a warning.
        emit repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(warnings(log),
                 QStringList({"onContactDataChanged contactId#20 signal is ignored in uninitialized state"_s}));
        model.setMembers({member(30), member(20)});
        // Not read yet: nothing to redraw.
        emit repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(changed.count(), 0);
        // Reading the name fetches the record into the row's cache. From here on a view may be
        // showing its values, so a change has to be announced.
        QCOMPARE(model.data(model.index(1, 0), ContactListModelRoles::NameRole).toString(), "Eve"_s);
        // Moves 20 from row 1 to row 0 after its record was cached. The redraw below must name row
        // 0, so the row has to be looked up when the change arrives and not remembered from the
        // first read.
        model.deleteContact(contact(30));
        emit repositories.contacts()->contactDataChanged(eve);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(2).value<Roles>(), Roles());
    }

    void rolesForQml()
    {
        ChatContactListModel model;
        // QML delegates refer to roles by these strings, so a renamed one breaks them at run time
        // and not when the C++ is built.
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(ContactListModelRoles::ContactIdRole), QByteArray("contactId"));
        QCOMPARE(names.value(ContactListModelRoles::AvatarUrlRole), QByteArray("contactAvatarUrl"));
        QCOMPARE(names.value(ContactListModelRoles::ChatContactRole), QByteArray("chatContactRole"));
        QCOMPARE(names.value(ContactListModelRoles::ContactFlagsRole), QByteArray("contactFlags"));
        QCOMPARE(names.value(ContactListModelRoles::CommentRole), QByteArray("comment"));
        // CredentialsRole exists as a number for C++ callers but has no name, which keeps it out
        // of reach of delegates.
        QVERIFY(!names.contains(ContactListModelRoles::CredentialsRole));
        QCOMPARE(names.size(), 7);
        QCOMPARE(AbstractContactListModel().roleNames().size(), 5);
    }

    void theAdminFilterKeepsAdministrators()
    {
        Checked<ChatContactListModel> checked;
        checked.model.setMembers(
            {member(1, Chat::Admin), member(2, Chat::User), member(3, Chat::Admin), member(4, Chat::PendingUser)});
        ChatAdminListFilterProxyModel admins;
        // Attached before the source model is set, so the tester also watches the proxy while it
        // takes on its source.
        QAbstractItemModelTester tester(&admins, QAbstractItemModelTester::FailureReportingMode::QtTest);
        admins.setSourceModel(&checked.model);
        QCOMPARE(admins.rowCount(), 2);
        // The proxy's rows 0 and 1 stand for source rows 0 and 2, the administrators 1 and 3.
        QCOMPARE(admins.mapToSource(admins.index(0, 0)).row(), 0);
        QCOMPARE(admins.mapToSource(admins.index(1, 0)).row(), 2);
        // The proxy learns of the new role only through the source's dataChanged; without that
        // signal the row would stay hidden. Members 2 and 5 join 1 and 3, which makes four.
        checked.model.setContactRole(2, Chat::Admin);
        checked.model.addContact(contact(5), Chat::Admin, QString());
        QCOMPARE(admins.rowCount(), 4);
    }

    // QML names the roles and the own-row flag, makes the member model and the filter, and cannot
    // make the roles.
    void qmlRows()
    {
        // Has to run before the component text is compiled, or the imports and type names in it
        // would be unknown.
        zorbel::desktop::qml::registerTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.12\nimport com.desktop.project 1.0\nimport com.desktop.models 1.0\n"
                          "QtObject { property int idRole: ContactListModelRoles.ContactIdRole;"
                          " property int self: ChatContactListModel.IsSelfContact;"
                          " property QtObject members: ChatContactListModel {}"
                          " property QtObject admins: ChatAdminListFilterProxyModel { sourceModel: members } }",
                          QUrl());
        // create() hands the object to its caller. Declared after the engine and the component, it
        // is destroyed before them.
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        // Pins the role's number as QML sees it, so renumbering the enumeration fails here.
        QCOMPARE(made->property("idRole").toInt(), 556);
        QCOMPARE(made->property("self").toInt(), 1);
        QVERIFY(qobject_cast<ChatAdminListFilterProxyModel *>(made->property("admins").value<QObject *>()));
        QQmlComponent roles(&engine);
        // Compiling the text is enough to raise the error; create() is not needed for it.
        roles.setData("import com.desktop.project 1.0\nContactListModelRoles {}", QUrl());
        QVERIFY(roles.errorString().contains("Cannot create ContactListModelRoles in QML"_s));
    }
};

// Q_OBJECT classes defined in a .cpp need their generated meta-object code in the same file, hence
// the .moc include after the registrations.
ZORBEL_TEST(TstContactListModel)
ZORBEL_TEST(TstChatContactListModel)
#include "tst_contact_list_models.moc"
