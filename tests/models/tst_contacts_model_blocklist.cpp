#include "contacts_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

using BlockListResult = ContactsServerApiInterface::BlockListResult;

bool blockedOf(ContactsModelFixture &f, qint64 id)
{
    bool blocked = false;
    f.model().isContactBlocked(id, blocked);
    return blocked;
}

bool hiddenOf(ContactsModelFixture &f, qint64 id)
{
    bool hidden = false;
    f.model().isContactHidden(id, hidden);
    return hidden;
}

QList<qint64> blocklistSorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

StoredFlags flags(bool blocked, bool hidden = false)
{
    StoredFlags stored;
    stored.blocked = blocked;
    stored.hidden = hidden;
    return stored;
}

} // namespace

class TstContactsModelBlockList : public QObject
{
    Q_OBJECT

private slots:
    void theServersListIsMergedIn_data()
    {
        QTest::addColumn<GetFromServerResult>("newcomerCard");
        QTest::addColumn<bool>("newcomerListed");
        QTest::newRow("the newcomer's card comes") << GetFromServerResult::Ok << true;
        // Answered all the same, without the newcomer.
        QTest::newRow("no card for the newcomer") << GetFromServerResult::NotFound << false;
        QTest::newRow("the newcomer's card fails") << GetFromServerResult::NetworkError << false;
    }

    void theServersListIsMergedIn()
    {
        QFETCH(GetFromServerResult, newcomerCard);
        QFETCH(bool, newcomerListed);
        ContactsModelFixture f;
        const qint64 ann = f.store({{QStringLiteral("ann"), Login, true}}, QStringLiteral("Ann"), flags(true));
        const qint64 ben = f.store({{QStringLiteral("ben"), Login, true}}, QStringLiteral("Ben"));
        const qint64 cy = f.store({{QStringLiteral("cy"), Login, true}, {QStringLiteral("cy2"), Login, true}},
                                  QStringLiteral("Cy"), flags(true, true));
        const qint64 dee = f.store({{QStringLiteral("dee"), Login, true}}, QStringLiteral("Dee"), flags(true));
        const qint64 eve = f.store({{QStringLiteral("eve"), Login, true}}, QStringLiteral("Eve"));
        QVERIFY(f.initialize());
        f.setOnline(true);
        f.api->clearCalls();
        QSignalSpy added(&f.model(), &ContactsModelInterface::callbackContactAdded);
        QList<QList<qint64>> answers;
        QList<qint64> here;
        f.model().getBlockedContactsList(here, [&](const QList<qint64> &ids) { answers.append(ids); });
        QCOMPARE(blocklistSorted(here), (QList<qint64> {ann, cy, dee}));
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetBlockedContactsList")),
                 QList<QVariantList> {{quint64(0)}});

        const QByteArray newcomer = hashOf(QStringLiteral("newcomer"));
        emit f.api->callbackBlockedContactsListReceived(
            0, BlockListResult::Ok, {hashOf(QStringLiteral("ben")), hashOf(QStringLiteral("ann")), newcomer});
        f.deliver();
        // Blocked there, so blocked here; no longer blocked there, so no longer here, and back in the list.
        QVERIFY(blockedOf(f, ben) && blockedOf(f, ann));
        QCOMPARE(f.stored(ben, QStringLiteral("blocked")).toInt(), 1);
        QVERIFY(!blockedOf(f, cy) && !hiddenOf(f, cy) && !blockedOf(f, dee) && !hiddenOf(f, dee));
        QCOMPARE(f.stored(cy, QStringLiteral("blocked")).toInt(), 0);
        QCOMPARE(f.stored(cy, QStringLiteral("hiddenInContactList")).toInt() & 1, 0);
        QCOMPARE(idsOf(added), QList<qint64> {cy});
        QVERIFY(!blockedOf(f, eve));
        // A newcomer waits, blocked, for its card; the list waits with it.
        const qint64 newcomerId = f.model().getIdAndName(newcomer).first;
        QVERIFY(newcomerId > 0);
        QVERIFY(blockedOf(f, newcomerId));
        QCOMPARE(f.api->callsNamed(QStringLiteral("requestGetUserVCardByOriginHashV2")),
                 QList<QVariantList> {{newcomer}});
        QCOMPARE(f.api->callCount(QStringLiteral("requestAddContactToBlockList")), 0);
        QVERIFY(answers.isEmpty());

        f.api->answerUserVCard(newcomer, newcomerCard,
                               card(QStringLiteral("Newcomer"), {{QStringLiteral("newcomer")}}));
        f.deliver();
        QList<qint64> expected {ben, ann};
        if (newcomerListed)
            expected.append(newcomerId);
        QCOMPARE(answers, QList<QList<qint64>> {expected});
    }

    void anEmptyServerListUnblocksEveryone()
    {
        ContactsModelFixture f;
        const qint64 fay = f.store({{QStringLiteral("fay"), Login, true}}, QStringLiteral("Fay"), flags(true));
        QVERIFY(f.initialize());
        QList<QList<qint64>> answers;
        QList<qint64> here;
        f.model().getBlockedContactsList(here, [&](const QList<qint64> &ids) { answers.append(ids); });
        QCOMPARE(here, QList<qint64> {fay});
        // A failed answer changes nothing and is not passed on.
        emit f.api->callbackBlockedContactsListReceived(0, BlockListResult::UnknownError, {});
        f.deliver();
        QVERIFY(answers.isEmpty());
        QVERIFY(blockedOf(f, fay));

        emit f.api->callbackBlockedContactsListReceived(0, BlockListResult::Ok, {});
        f.deliver();
        QCOMPARE(answers, QList<QList<qint64>> {QList<qint64>()});
        QVERIFY(!blockedOf(f, fay));
        QCOMPARE(f.stored(fay, QStringLiteral("blocked")).toInt(), 0);
    }

    void aRefusedStorageChangesNothing()
    {
        ContactsModelFixture f;
        const qint64 gus = f.store({{QStringLiteral("gus"), Login, true}}, QStringLiteral("Gus"));
        QVERIFY(f.initialize());
        f.api->clearCalls();
        QVERIFY(f.container.run(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE OF blocked ON Contacts BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QCOMPARE(f.model().updateContactBlocked(gus, true, false), UpdateResult::StorageFailed);
        QVERIFY(!blockedOf(f, gus));
        QVERIFY(f.api->callNames().isEmpty());
        QCOMPARE(f.model().updateContactBlocked(gus + 100, true, false), UpdateResult::Unknown);
    }

    void aRefusedRequestPutsTheFlagBack_data()
    {
        QTest::addColumn<bool>("block");
        QTest::addColumn<BlockListResult>("answer");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("block accepted") << true << BlockListResult::Ok << true;
        QTest::newRow("block refused") << true << BlockListResult::Rejected << false;
        QTest::newRow("unblock accepted") << false << BlockListResult::Ok << false;
        QTest::newRow("unblock failed") << false << BlockListResult::UnknownError << true;
    }

    void aRefusedRequestPutsTheFlagBack()
    {
        QFETCH(bool, block);
        QFETCH(BlockListResult, answer);
        QFETCH(bool, blocked);
        ContactsModelFixture f;
        const qint64 hal = f.store({{QStringLiteral("hal"), Login, true}}, QStringLiteral("Hal"), flags(!block));
        const qint64 ida = f.store({{QStringLiteral("ida"), Login, true}}, QStringLiteral("Ida"), flags(!block));
        QVERIFY(f.initialize());
        QSignalSpy changed(&f.model(), &ContactsModelInterface::callbackContactChanged);
        QCOMPARE(f.model().updateContactBlocked(hal, block, false), UpdateResult::Done);
        QCOMPARE(f.model().updateContactBlocked(ida, block, false), UpdateResult::Done);
        const QString request = block ? QStringLiteral("requestAddContactToBlockList")
                                      : QStringLiteral("requestRemoveContactFromBlockList");
        const QList<QVariantList> sent = f.api->callsNamed(request);
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent.at(0).at(0) != sent.at(1).at(0));
        // The answer to hal's request, whichever opaque came back first.
        const quint64 halOpaque = sent.at(0).at(0).toULongLong();
        if (block)
            emit f.api->callbackAddContactToBlockListResult(halOpaque, answer);
        else
            emit f.api->callbackRemoveContactFromBlockListResult(halOpaque, answer);
        f.deliver();
        QCOMPARE(blockedOf(f, hal), blocked);
        QCOMPARE(f.stored(hal, QStringLiteral("blocked")).toBool(), blocked);
        QCOMPARE(blockedOf(f, ida), block);
        QCOMPARE(idsOf(changed), blocked == block ? QList<qint64> {} : QList<qint64> {hal});
        if (!changed.isEmpty())
            QCOMPARE(secondArguments<CoreApi::ContactChangedField>(changed),
                     QList<int> {int(CoreApi::ContactChangedField::Blocked)});
    }
};

ZORBEL_TEST(TstContactsModelBlockList)
#include "tst_contacts_model_blocklist.moc"
