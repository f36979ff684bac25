#include "base/int64.h"
#include "contact_list_fixture.h"
#include "models/contactlist/contact_list_model.h"
#include "models/contactlist/filtered_contact_list_model.h"
#include "models/providers/contact_list_meta_info_provider.h"
#include "models/providers/filtered_contact_list_provider.h"
#include "records/contact.h"
#include "repositories/contact_repository.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace contact_list_test {

using Ids = QList<qint64>;

// A contact the core's table holds, for the tables of cases.
struct Person
{
    qint64 id;
    QString name;
    QString company;
};
using People = QList<Person>;

// The contact list and its filter over the fake core, loaded from the people given, every row read
// as a view that scrolled through them would; the filter's timer is stepped by the test.
class LoadedList
{
public:
    explicit LoadedList(const People &people)
    {
        for (const Person &person : people)
            fixture.addContact(person.id, person.name, person.company);
        // The checker asks for more rows itself, so it comes once the core's table is filled.
        tester = std::make_unique<QAbstractItemModelTester>(&contacts,
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        loaded = ContactListFixture::loadFully(contacts) && ContactListFixture::readAllRows(contacts);
        auto stepped = std::make_unique<SteppedTimer>();
        timer = stepped.get();
        filtered.provider()->setTimer(std::move(stepped));
        filtered.setSourceModel(&contacts);
        filteredTester = std::make_unique<QAbstractItemModelTester>(
            &filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    Ids rows() const { return ContactListFixture::contactIds(contacts); }
    Ids shown() const { return ContactListFixture::contactIds(filtered); }

    ContactListFixture fixture;
    ContactListModel contacts;
    FilteredContactListModel filtered;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QAbstractItemModelTester> filteredTester;
    SteppedTimer *timer = nullptr;
    bool loaded = false;
};

// Seven contacts whose names and companies hold the characters a filter may trip over.
const People &filterPeople()
{
    static const People people {
        {1, "Alice"_s, "Acme"_s},       {2, "Bob"_s, "Alpha Inc"_s}, {3, "Carol"_s, QString()},
        {4, "50% off"_s, QString()},    {5, "O'Brien"_s, QString()}, {6, "a_b .*"_s, QString()},
        {7, "<i>Dave</i>"_s, "Zeta"_s},
    };
    return people;
}

} // namespace contact_list_test

Q_DECLARE_METATYPE(contact_list_test::People)

using namespace contact_list_test;

// The user's contact list: loaded once when a view asks, in name order, then following the
// contact repository's additions, removals and changes.
class TstUserContactList : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnceInNameOrder_data()
    {
        QTest::addColumn<People>("people");
        QTest::addColumn<Ids>("order");
        QTest::newRow("none") << People {} << Ids {};
        QTest::newRow("by name without case, then id")
            << People {{1, "bob"_s, {}}, {2, "Alice"_s, {}}, {4, "alice"_s, {}}, {5, "Alice"_s, {}}, {3, "Émile"_s, {}}}
            << Ids {2, 4, 5, 1, 3};
        // The core has no name for 9: it sorts before every named contact.
        QTest::newRow("an empty name first") << People {{8, "Zed"_s, {}}, {9, QString(), {}}} << Ids {9, 8};
        QTest::newRow("markup, right to left and emoji")
            << People {{1, "\u05D3\u05E0\u05D4"_s, {}}, {2, "<b>Al</b>"_s, {}}, {3, "\U0001F600 Joy"_s, {}}}
            << Ids {2, 1, 3};
    }

    void loadsOnceInNameOrder()
    {
        QFETCH(People, people);
        QFETCH(Ids, order);
        ContactListFixture fixture;
        for (const Person &person : people)
            fixture.addContact(person.id, person.name);
        ContactListModel model;
        QCOMPARE(model.objectName(), "ContactListModel"_s);
        QVERIFY(model.canFetchMore(QModelIndex()));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(ContactListFixture::loadFully(model));
        QVERIFY(!model.canFetchMore(QModelIndex()));
        QCOMPARE(ContactListFixture::contactIds(model), order);
        model.fetchMore(QModelIndex());
        fixture.kit().settle();
        QTest::qWait(0);
        QCOMPARE(fixture.kit().contactsManager()->callCount("getContactsList"_s), 1);
    }

    void tenThousandContactsInOrder()
    {
        ContactListFixture fixture;
        for (qint64 id = 1; id <= 10000; ++id)
            fixture.addContact(id, "n%1"_s.arg(10001 - id, 5, 10, QLatin1Char('0')));
        ContactListModel model;
        QVERIFY(ContactListFixture::loadFully(model));
        const Ids ids = ContactListFixture::contactIds(model);
        QCOMPARE(ids.size(), 10000);
        QCOMPARE(ids.first(), 10000);
        QCOMPARE(ids.last(), 1);
    }

    // Bob becomes Aaron: his row moves to the top and is redrawn there.
    void aRenameMovesTheRow()
    {
        LoadedList list({{1, "Alice"_s, {}}, {2, "Bob"_s, {}}, {3, "Carol"_s, {}}});
        QVERIFY(list.loaded);
        QSignalSpy moved(&list.contacts, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&list.contacts, &QAbstractItemModel::dataChanged);
        list.fixture.addContact(2, "Aaron"_s);
        QVERIFY(list.fixture.announceChange(2));
        QTRY_COMPARE(list.rows(), Ids({2, 1, 3}));
        QCOMPARE(moved.size(), 1);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
        QCOMPARE(list.contacts.index(0, 0).data(ContactListModelRoles::NameRole).toString(), "Aaron"_s);
        // A change that keeps the name redraws the row where it is.
        list.fixture.addContact(3, "Carol"_s, "Acme"_s);
        QVERIFY(list.fixture.announceChange(3));
        QTRY_COMPARE(list.contacts.index(2, 0).data(ContactListModelRoles::CompanyNameRole).toString(), "Acme"_s);
        QCOMPARE(moved.size(), 1);
    }

    void contactsJoinAndLeaveTheList()
    {
        LoadedList list({{1, "Alice"_s, {}}, {3, "Carol"_s, {}}});
        QVERIFY(list.loaded);
        // Carol leaves the list: her record's flag turns false.
        list.fixture.addContact(3, "Carol"_s, {}, false);
        QVERIFY(list.fixture.announceChange(3));
        QTRY_COMPARE(list.rows(), Ids({1}));
        // Bob is new to the core's list and takes his place in name order; announced twice, he
        // still has one row.
        list.fixture.addContact(2, "Bob"_s);
        QVERIFY(list.fixture.kit().contactsManager()->emitCallback("callbackContactAdded", {qint64(2)}));
        QTRY_COMPARE(list.rows(), Ids({1, 2}));
        QVERIFY(list.fixture.kit().contactsManager()->emitCallback("callbackContactAdded", {qint64(2)}));
        list.fixture.kit().settle();
        QTest::qWait(0);
        QCOMPARE(list.rows(), Ids({1, 2}));
        // The core removes Alice.
        QVERIFY(list.fixture.kit().contactsManager()->emitCallback("callbackContactRemoved", {qint64(1)}));
        QTRY_COMPARE(list.rows(), Ids({2}));
        // A contact never listed changes: nothing happens to the rows.
        list.fixture.addContact(40, "Eve"_s, {}, false);
        QVERIFY(list.fixture.announceChange(40));
        list.fixture.kit().settle();
        QTest::qWait(0);
        QCOMPARE(list.rows(), Ids({2}));
    }

    // Changes that arrive before the full list are dropped: the list the core answers holds them.
    void changesBeforeTheLoadAreDropped()
    {
        ContactListFixture fixture;
        fixture.addContact(1, "Alice"_s);
        ContactListModel model;
        QSharedPointer<Contact> bob(new Contact(2));
        bob->setDisplayName("Bob"_s);
        bob->setInContactListFlag(true);
        emit fixture.repositories().contacts()->contactAdded(bob);
        emit fixture.repositories().contacts()->contactDataChanged(bob);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(ContactListFixture::loadFully(model));
        QCOMPARE(ContactListFixture::contactIds(model), Ids({1}));
    }

    void withoutARepositoryItNeverLoads()
    {
        ContactListModel model;
        model.fetchMore(QModelIndex());
        QVERIFY(model.canFetchMore(QModelIndex()));
        QVERIFY(!model.isInitialized());
    }
};

// The contact list screens' filter: ignored contacts left out, the local match at once while a
// text is set, then the core's answer for the current text.
class TstFilteredContactListModel : public QObject
{
    Q_OBJECT

private slots:
    void localMatchAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ids>("shown");
        // Contact order: 4 "50% off", 7 "<i>Dave</i>", 6 "a_b .*", 1 "Alice", 2 "Bob", 3 "Carol", 5 "O'Brien".
        QTest::newRow("empty: everyone in order") << QString() << Ids {4, 7, 6, 1, 2, 3, 5};
        QTest::newRow("name or company, any case") << "AL"_s << Ids {1, 2};
        QTest::newRow("one character") << "c"_s << Ids {1, 2, 3};
        QTest::newRow("percent") << "%"_s << Ids {4};
        QTest::newRow("underscore") << "_"_s << Ids {6};
        QTest::newRow("quote") << "'"_s << Ids {5};
        QTest::newRow("regex metacharacters are text") << ".*"_s << Ids {6};
        QTest::newRow("markup is text") << "<i>"_s << Ids {7};
        QTest::newRow("500 characters") << QString(500, QLatin1Char('a')) << Ids {};
    }

    void localMatchAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(Ids, shown);
        LoadedList list(filterPeople());
        QVERIFY(list.loaded);
        QCOMPARE(list.filtered.objectName(), "FilteredContactListModel"_s);
        list.filtered.setFilterString(text);
        QCOMPARE(list.shown(), shown);
        QCOMPARE(list.filtered.filterString(), text);
    }

    // 'al' shows Alice and Bob (his company) at once; the core finds by display name only, so its
    // answer leaves Alice, and ignoring her leaves nobody.
    void theCoresAnswerReplacesTheLocalMatch()
    {
        LoadedList list(filterPeople());
        QVERIFY(list.loaded);
        list.filtered.setFilterString("a"_s);
        list.filtered.setFilterString("al"_s);
        QCOMPARE(list.shown(), Ids({1, 2}));
        QCOMPARE(list.timer->intervals, QList<int>({1250}));
        list.timer->fire();
        QTRY_COMPARE(list.shown(), Ids({1}));
        list.filtered.setIgnoredContactIds({QVariant::fromValue(Int64(1))});
        QCOMPARE(list.shown(), Ids());
        list.filtered.setIgnoredContactIds({});
        // The same text again goes back to the local match and asks nothing new.
        list.filtered.setFilterString("al"_s);
        QCOMPARE(list.shown(), Ids({1, 2}));
        QCOMPARE(list.timer->intervals.size(), 1);
        // An answer without ids leaves the local match in force.
        list.filtered.provider()->handleResult("al"_s, {});
        QCOMPARE(list.shown(), Ids({1, 2}));
    }

    // Only rows a view has read can match before the core answers.
    void unreadRowsWaitForTheCore()
    {
        ContactListFixture fixture;
        fixture.addContact(1, "Alice"_s);
        fixture.addContact(2, "Alan"_s);
        ContactListModel contacts;
        QVERIFY(ContactListFixture::loadFully(contacts));
        FilteredContactListModel filtered;
        filtered.setSourceModel(&contacts);
        QCOMPARE(ContactListFixture::contactIds(filtered), Ids({2, 1}));
        filtered.setFilterString("al"_s);
        QCOMPARE(ContactListFixture::contactIds(filtered), Ids());
        filtered.setVisibleContacts({1, 2});
        QCOMPARE(ContactListFixture::contactIds(filtered), Ids({2, 1}));
    }

    void ignoredIds_data()
    {
        QTest::addColumn<QVariantList>("given");
        QTest::addColumn<Ids>("ignored");
        QTest::addColumn<Ids>("shown");
        const QVariant alice = QVariant::fromValue(Int64(1));
        QTest::newRow("an Int64 and a boolean: that id and 0")
            << QVariantList {alice, QVariant(true)} << Ids {1, 0} << Ids {4, 7, 6, 2, 3, 5};
        QTest::newRow("a string converts") << QVariantList {QVariant("2"_s)} << Ids {2} << Ids {4, 7, 6, 1, 3, 5};
        QTest::newRow("a string that is no number")
            << QVariantList {QVariant("bob"_s)} << Ids {0} << Ids {4, 7, 6, 1, 2, 3, 5};
        QTest::newRow("a null") << QVariantList {QVariant()} << Ids {0} << Ids {4, 7, 6, 1, 2, 3, 5};
        // What the property hands out can be written back.
        QTest::newRow("plain integers") << QVariantList {QVariant(qlonglong(3)), QVariant(5)} << Ids {3, 5}
                                        << Ids {4, 7, 6, 1, 2};
    }

    void ignoredIds()
    {
        QFETCH(QVariantList, given);
        QFETCH(Ids, ignored);
        QFETCH(Ids, shown);
        LoadedList list(filterPeople());
        QVERIFY(list.loaded);
        list.filtered.setIgnoredContactIds(given);
        QCOMPARE(list.shown(), shown);
        Ids read;
        for (const QVariant &value : list.filtered.ignoredContactIds()) {
            QCOMPARE(value.userType(), int(QMetaType::LongLong));
            read << value.toLongLong();
        }
        QCOMPARE(read, ignored);
        list.filtered.setIgnoredContactIds(list.filtered.ignoredContactIds());
        QCOMPARE(list.shown(), shown);
    }

    void onlyAContactListIsASource()
    {
        LoadedList list(filterPeople());
        QVERIFY(list.loaded);
        QStandardItemModel other(3, 1);
        list.filtered.setSourceModel(&other);
        QCOMPARE(list.filtered.contactListModel(), &list.contacts);
        QCOMPARE(list.filtered.sourceModel(), &list.contacts);
        QCOMPARE(list.shown().size(), 7);
        list.filtered.setSourceModel(nullptr);
        QCOMPARE(list.filtered.rowCount(), 0);
        list.filtered.setVisibleContacts({1});
        QCOMPARE(list.filtered.rowCount(), 0);
    }
};

ZORBEL_TEST(TstUserContactList)
ZORBEL_TEST(TstFilteredContactListModel)
#include "tst_contact_list.moc"
