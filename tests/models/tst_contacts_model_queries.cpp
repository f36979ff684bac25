#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {
// -1 absent, 0 false, 1 true.
utility::optional<bool> condition(int value)
{
    if (value < 0)
        return {};
    return value == 1;
}

QStringList namesOf(ContactsModel &model, const QList<qint64> &ids)
{
    QStringList names;
    for (const qint64 id : ids) {
        QString name;
        model.getContactDisplayName(id, name);
        names.append(name);
    }
    return names;
}

} // namespace

class TstContactsModelQueries : public QObject
{
    Q_OBJECT

private slots:
    // An empty original stands for a credential known by its hash only.
    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("originals");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("the name") << QStringLiteral("Alice") << QStringList {QStringLiteral("alice")}
                                  << QStringLiteral("Alice");
        QTest::newRow("the first original there is")
            << QString() << QStringList {QString(), QStringLiteral("+79123456789")} << QStringLiteral("+79123456789");
        QTest::newRow("no original") << QString() << QStringList {QString(), QString()} << QString();
    }

    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, originals);
        QFETCH(QString, displayName);
        ContactsModelFixture f;
        const qint64 id = f.store({}, name);
        for (int i = 0; i < originals.size(); ++i) {
            const QString &original = originals.at(i);
            QVERIFY(f.addCredential(id, original.isEmpty() ? QByteArray(32, char('0' + i)) : hashOf(original),
                                    original.isEmpty() ? QVariant() : QVariant(original), Phone, true));
        }
        QVERIFY(f.initialize());
        QString shown = QStringLiteral("untouched");
        QCOMPARE(f.model().getContactDisplayName(id, shown), LookupResult::Found);
        QCOMPARE(shown, displayName);
        CoreApi::ContactInfo info;
        QCOMPARE(f.model().getContactInfo(id, info), LookupResult::Found);
        QCOMPARE(info.displayName, displayName);
        QCOMPARE(info.notLoaded, displayName.isEmpty() ? 1 : 0);
    }

    void queryByHash_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("authorized");
        QTest::addColumn<int>("needUpdate");
        QTest::addColumn<bool>("found");
        // The other contact is visible, not authorized and up to date.
        QTest::newRow("no condition") << false << -1 << -1 << -1 << true;
        QTest::newRow("all conditions met") << false << 0 << 0 << 0 << true;
        QTest::newRow("hidden asked, visible contact") << false << 1 << -1 << -1 << false;
        QTest::newRow("authorized asked") << false << -1 << 1 << -1 << false;
        QTest::newRow("needing an update asked") << false << -1 << -1 << 1 << false;
        QTest::newRow("own contact whatever is asked") << true << 0 << 1 << 0 << true;
    }

    void queryByHash()
    {
        QFETCH(bool, own);
        QFETCH(int, hidden);
        QFETCH(int, authorized);
        QFETCH(int, needUpdate);
        QFETCH(bool, found);
        ContactsModelFixture f;
        const qint64 other = f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        StoredFlags hiddenFlags;
        hiddenFlags.hidden = true;
        const qint64 self = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"), hiddenFlags);
        f.account->selfContactId = self;
        QVERIFY(f.initialize());
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = hashOf(own ? QStringLiteral("me") : QStringLiteral("bob"));
        query.hidden = condition(hidden);
        query.authorized = condition(authorized);
        query.needUpdate = condition(needUpdate);
        const auto result = f.model().getIdQuery(query);
        QCOMPARE(bool(result), found);
        if (found)
            QCOMPARE(*result, own ? self : other);
    }

    void unknownHashesAddNothing()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = hashOf(QStringLiteral("nobody"));
        QVERIFY(!f.model().getIdQuery(query));
        QCOMPARE(f.model().getIdAndName(query.hash), qMakePair(qint64(0), QString()));
        QVERIFY(!f.model().isContactBlocked(query.hash));
        // Nobody is known by an empty hash, so none is added under it.
        QCOMPARE(f.model().getId(QByteArray()), 0);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 0);
    }

    void getIdAddsAnUnknownUserOnce()
    {
        ContactsModelFixture f;
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        const QByteArray hash = hashOf(QStringLiteral("carol"));
        const qint64 id = f.model().getId(hash);
        QVERIFY(id > 0);
        QCOMPARE(f.model().getId(hash), id);
        QCOMPARE(f.container.rows(QStringLiteral("Contacts")), 1);
        QCOMPARE(changed.count(), 1);
        bool hidden = false;
        bool needUpdate = false;
        QCOMPARE(f.model().isContactHidden(id, hidden), LookupResult::Found);
        QCOMPARE(f.model().isContactNeedUpdate(id, needUpdate), LookupResult::Found);
        QVERIFY(hidden && needUpdate);
        QCOMPARE(f.model().getIdAndName(hash), qMakePair(id, QStringLiteral("Not Loaded")));
        // Its card is asked for once the core is online.
        f.setOnline(true);
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardByOriginHashV2")),
                 QList<QVariantList> {QVariantList {hash}});
    }

    void contactHash_data()
    {
        QTest::addColumn<QList<bool>>("registered");
        QTest::addColumn<LookupResult>("result");
        QTest::addColumn<QString>("owner");
        QTest::newRow("the registered credential")
            << QList<bool> {false, true} << LookupResult::Found << QStringLiteral("b");
        QTest::newRow("the first registered") << QList<bool> {true, true} << LookupResult::Found << QStringLiteral("a");
        QTest::newRow("none registered") << QList<bool> {false, false} << LookupResult::NoRegisteredCredential
                                         << QString();
        QTest::newRow("unknown contact") << QList<bool> {} << LookupResult::Unknown << QString();
    }

    void contactHash()
    {
        QFETCH(QList<bool>, registered);
        QFETCH(LookupResult, result);
        QFETCH(QString, owner);
        ContactsModelFixture f;
        const qint64 id = registered.isEmpty()
            ? 99
            : f.store({{QStringLiteral("a"), Login, registered.at(0)}, {QStringLiteral("b"), Login, registered.at(1)}});
        QVERIFY(f.initialize());
        QByteArray hash = "untouched";
        QCOMPARE(f.model().getContactHash(id, hash), result);
        QCOMPARE(hash, owner.isEmpty() ? QByteArray("untouched") : hashOf(owner));
        // The hash the other services send under is the first credential's, registered or not.
        if (!registered.isEmpty())
            QCOMPARE(f.model().getHash(id), hashOf(QStringLiteral("a")));
    }

    void theListsLeaveOutHiddenAndBlockedContacts()
    {
        ContactsModelFixture f;
        StoredFlags blocked;
        blocked.blocked = true;
        StoredFlags hidden;
        hidden.hidden = true;
        const qint64 shown = f.store({{QStringLiteral("a"), Login, true}}, QStringLiteral("A"));
        f.store({{QStringLiteral("b"), Login, true}}, QStringLiteral("B"), blocked);
        f.store({{QStringLiteral("c"), Login, true}}, QStringLiteral("C"), hidden);
        QVERIFY(f.initialize());
        QList<qint64> ids {-5};
        f.model().getContactsList(ids);
        QCOMPARE(ids, (QList<qint64> {-5, shown}));
        // Blocked contacts stay in the count; hidden ones do not.
        QCOMPARE(f.model().getVisibleContactsCount(), 2);
    }

    void sortedList_data()
    {
        QTest::addColumn<CoreApi::SortingOrder>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        const QStringList all {QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")};
        QTest::newRow("ascending, case ignored") << CoreApi::SortingOrder::Ascending << QString() << all;
        QTest::newRow("descending") << CoreApi::SortingOrder::Descending << QString()
                                    << QStringList {all.at(2), all.at(1), all.at(0)};
        QTest::newRow("by name") << CoreApi::SortingOrder::Ascending << QStringLiteral("O")
                                 << QStringList {all.at(1), all.at(2)};
        QTest::newRow("by company") << CoreApi::SortingOrder::Ascending << QStringLiteral("acme")
                                    << QStringList {all.at(0)};
        QTest::newRow("by phone") << CoreApi::SortingOrder::Ascending << QStringLiteral("555")
                                  << QStringList {all.at(2)};
        QTest::newRow("nothing") << CoreApi::SortingOrder::Ascending << QStringLiteral("zed") << QStringList();
    }

    void sortedList()
    {
        QFETCH(CoreApi::SortingOrder, order);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        ContactsModelFixture f;
        // Stored out of order, so no storage or hash order can pass for the sorted one.
        const qint64 carol = f.store({{QStringLiteral("+15551234567"), Phone, true}}, QStringLiteral("carol"));
        const qint64 alice = f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("alice"));
        f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        StoredFlags hidden;
        hidden.hidden = true;
        f.store({{QStringLiteral("ann"), Login, true}}, QStringLiteral("ann"), hidden);
        f.contacts->updateContactNameStrings(alice, QStringLiteral("alice"), QStringLiteral("ACME"));
        Q_UNUSED(carol);
        QVERIFY(f.initialize());
        QList<qint64> ids;
        f.model().getContactsListSorted(ids, order, filter);
        QCOMPARE(namesOf(f.model(), ids), names);
    }

    // The sort compares the first units of each lower-cased name before the names: names that
    // share them, end before them or differ only past them come out as QString's less-than orders
    // them, either way round.
    void sortedListOrdersAsQStringDoes()
    {
        const QStringList names {QStringLiteral("abcdz"),
                                 QStringLiteral("ab"),
                                 QStringLiteral("ABCDA"),
                                 QStringLiteral("abc"),
                                 QStringLiteral("abcd"),
                                 QStringLiteral("b"),
                                 QStringLiteral("\u00e4x"),
                                 QStringLiteral("aBcDb"),
                                 QString::fromUtf8("\xf0\x9f\x98\x80"
                                                   "a"),
                                 QStringLiteral("a")};
        ContactsModelFixture f;
        int login = 0;
        for (const QString &name : names)
            f.store({{QStringLiteral("user%1").arg(++login), Login, true}}, name);
        QVERIFY(f.initialize());
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
        QList<qint64> ids;
        f.model().getContactsListSorted(ids, CoreApi::SortingOrder::Ascending, QString());
        QCOMPARE(namesOf(f.model(), ids), expected);
        ids.clear();
        f.model().getContactsListSorted(ids, CoreApi::SortingOrder::Descending, QString());
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(namesOf(f.model(), ids), expected);
    }

    // Names equal after lower-casing come out in either order, so the lists compare lower-cased. An
    // empty name stands for a contact whose display name is empty: no name, and a credential known
    // by its hash only.
    void sortedListOrdersAsLowerCasedNamesDo_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("equal but for case")
            << QStringList {QStringLiteral("Ann"), QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("ANN"),
                            QStringLiteral("Bob")};
        QTest::newRow("empty display names")
            << QStringList {QStringLiteral("b"), QString(), QStringLiteral("A"), QString()};
        QTest::newRow("alike for eight units and past them")
            << QStringList {QStringLiteral("abcdefghz"), QStringLiteral("ABCDEFGHA"),  QStringLiteral("abcdefgh"),
                            QStringLiteral("abcdefg"),   QStringLiteral("Abcdefghij"), QStringLiteral("abcdefgi")};
        QTest::newRow("non-ASCII") << QStringList {QStringLiteral("\u00c4x"), QStringLiteral("\u00e4a"),
                                                   QStringLiteral("zz"),      QString::fromUtf8("\xf0\x9f\x98\x80"),
                                                   QStringLiteral("\ufffd"),  QStringLiteral("\u00c9"),
                                                   QStringLiteral("e")};
    }

    void sortedListOrdersAsLowerCasedNamesDo()
    {
        QFETCH(QStringList, names);
        ContactsModelFixture f;
        char user = 0;
        for (const QString &name : names) {
            ++user;
            if (!name.isEmpty()) {
                f.store({{QStringLiteral("user%1").arg(int(user)), Login, true}}, name);
                continue;
            }
            const qint64 id = f.store({});
            QVERIFY(f.addCredential(id, QByteArray(32, user), QVariant(), Phone, true));
        }
        QVERIFY(f.initialize());
        const auto lowered = [](const QStringList &texts) {
            QStringList result;
            for (const QString &text : texts)
                result.append(text.toLower());
            return result;
        };
        QStringList expected = lowered(names);
        std::sort(expected.begin(), expected.end());
        for (const auto order : {CoreApi::SortingOrder::Ascending, CoreApi::SortingOrder::Descending}) {
            QList<qint64> ids;
            f.model().getContactsListSorted(ids, order, QString());
            QCOMPARE(lowered(namesOf(f.model(), ids)), expected);
            std::reverse(expected.begin(), expected.end());
        }
    }

    void sortedListSortsTheCallersIdsAlong_data()
    {
        QTest::addColumn<CoreApi::SortingOrder>("order");
        QTest::addColumn<QStringList>("names");
        // The unknown id sorts as an empty name; carol is in the list twice, once from the caller.
        const QStringList ascending {QString(), QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol"),
                                     QStringLiteral("carol")};
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QTest::newRow("ascending") << CoreApi::SortingOrder::Ascending << ascending;
        QTest::newRow("descending") << CoreApi::SortingOrder::Descending << descending;
    }

    void sortedListSortsTheCallersIdsAlong()
    {
        QFETCH(CoreApi::SortingOrder, order);
        QFETCH(QStringList, names);
        ContactsModelFixture f;
        const qint64 carol = f.store({{QStringLiteral("carol"), Login, true}}, QStringLiteral("carol"));
        f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("alice"));
        f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("Bob"));
        QVERIFY(f.initialize());
        const qint64 unknown = -5;
        QList<qint64> ids {carol, unknown};
        f.model().getContactsListSorted(ids, order, QString());
        QCOMPARE(namesOf(f.model(), ids), names);
        QCOMPARE(ids.indexOf(unknown), names.indexOf(QString()));
    }

    // Each list after the first follows the display name as it is then, whichever way it changed.
    void sortedListFollowsDisplayNameChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        const QString bob = QStringLiteral("bob");
        const QString carol = QStringLiteral("carol");
        QTest::newRow("renamed") << QStringLiteral("rename") << QStringList {QStringLiteral("alice"), bob, carol}
                                 << QStringList {bob, carol, QStringLiteral("zed")};
        QTest::newRow("name cleared, the phone number shown")
            << QStringLiteral("clear") << QStringList {bob, carol, QStringLiteral("dora")}
            << QStringList {QStringLiteral("+15550001"), bob, carol};
        QTest::newRow("the credential's original filled in")
            << QStringLiteral("original") << QStringList {QString(), bob, carol}
            << QStringList {bob, carol, QStringLiteral("zoe")};
    }

    void sortedListFollowsDisplayNameChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        ContactsModelFixture f;
        f.store({{QStringLiteral("carol"), Login, true}}, QStringLiteral("carol"));
        f.store({{QStringLiteral("bob"), Login, true}}, QStringLiteral("bob"));
        const QByteArray hiddenHash(32, 'z');
        const qint64 subject = change == QLatin1String("original")
            ? f.store({})
            : f.store({{QStringLiteral("+15550001"), Phone, true}},
                      change == QLatin1String("rename") ? QStringLiteral("alice") : QStringLiteral("dora"));
        if (change == QLatin1String("original"))
            QVERIFY(f.addCredential(subject, hiddenHash, QVariant(), Phone, true));
        QVERIFY(f.initialize());
        QList<qint64> ids;
        f.model().getContactsListSorted(ids, CoreApi::SortingOrder::Ascending, QString());
        QCOMPARE(namesOf(f.model(), ids), before);
        if (change == QLatin1String("rename")) {
            QCOMPARE(f.model().updateContactNameStrings(subject, QStringLiteral("zed"), QString(), false),
                     UpdateResult::Done);
        } else if (change == QLatin1String("clear")) {
            QCOMPARE(f.model().updateContactNameStrings(subject, QString(), QString(), false), UpdateResult::Done);
        } else {
            bool changed = false;
            QCOMPARE(f.model().updateCredentialOriginal(subject, hiddenHash, QStringLiteral("zoe"), changed),
                     CredentialOriginalResult::Known);
            QVERIFY(changed);
        }
        ids.clear();
        f.model().getContactsListSorted(ids, CoreApi::SortingOrder::Ascending, QString());
        QCOMPARE(namesOf(f.model(), ids), after);
    }

    void filteredList_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name, case ignored") << QStringLiteral("DOR") << QStringList {QStringLiteral("Dora")};
        QTest::newRow("company") << QStringLiteral("initech") << QStringList {QStringLiteral("Eve")};
        // Normalizes to 912345, which only Dora's phone number holds.
        QTest::newRow("phone as typed") << QStringLiteral("8 (912) 345") << QStringList {QStringLiteral("Dora")};
        QTest::newRow("nothing") << QStringLiteral("zed") << QStringList();
    }

    void filteredList()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        ContactsModelFixture f;
        f.store({{QStringLiteral("+79123456789"), Phone, true}}, QStringLiteral("Dora"));
        const qint64 eve = f.store({{QStringLiteral("eve"), Login, true}}, QStringLiteral("Eve"));
        f.contacts->updateContactNameStrings(eve, QStringLiteral("Eve"), QStringLiteral("Initech"));
        StoredFlags blocked;
        blocked.blocked = true;
        f.store({{QStringLiteral("+79123450000"), Phone, true}}, QStringLiteral("Dorian"), blocked);
        QVERIFY(f.initialize());
        QList<qint64> ids;
        f.model().getContactsListFiltered(filter, ids);
        QCOMPARE(namesOf(f.model(), ids), names);
    }

    // The salted inputs are Python's: the login hash of "alice" with each of its four
    // little-endian 64-bit words XORed with the salt (struct.pack_into('<Q', ...)).
    void unsaltedHash_data()
    {
        QTest::addColumn<qint64>("salt");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("found");
        const QByteArray plain = "2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90";
        QTest::newRow("salt 0, the hash itself") << qint64(0) << plain << true;
        QTest::newRow("salted") << qint64(0x0102030405060708)
                                << QByteArray("23df00cc7b0d02ae1218c5378ba461a82e9025cddf8cae4e9ba877de1c6e6c91")
                                << true;
        QTest::newRow("negative salt") << qint64(-7)
                                       << QByteArray("d227f93680f1ff50e3e03ccd70589c56df68dc37247053b06a508e24e792916f")
                                       << true;
        QTest::newRow("not salted under a salt") << qint64(-7) << plain << false;
        QTest::newRow("shorter than a hash") << qint64(0) << plain.left(62) << false;
    }

    void unsaltedHash()
    {
        QFETCH(qint64, salt);
        QFETCH(QByteArray, input);
        QFETCH(bool, found);
        ContactsModelFixture f;
        const qint64 alice = f.store({{QStringLiteral("alice"), Login, true}}, QStringLiteral("Alice"));
        f.account->salt = salt;
        QVERIFY(f.initialize());
        qint64 id = -1;
        QCOMPARE(f.model().getContactIdBySaltedHash(QByteArray::fromHex(input), id),
                 found ? LookupResult::Found : LookupResult::Unknown);
        QCOMPARE(id, found ? alice : -1);
    }

    void ownIdentity()
    {
        ContactsModelFixture f;
        const qint64 self = f.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
        f.account->selfDeviceHash = 0x1234;
        QVERIFY(f.initialize());
        // Not known yet: no hash to send under.
        QCOMPARE(f.model().getMyHash(), QByteArray());
        f.account->selfContactId = self;
        QCOMPARE(f.model().getMyId(), self);
        QCOMPARE(f.model().getMyHash(), hashOf(QStringLiteral("me")));
        QCOMPARE(f.model().getMyDeviceHash(), qint64(0x1234));
    }
};

ZORBEL_TEST(TstContactsModelQueries)
#include "tst_contacts_model_queries.moc"
