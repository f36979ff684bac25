// The contact lists, the block list and the search of the contacts API of a signed-in core.
#include "contacts_world.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QtTest>

#include <atomic>

using CoreApi::CredentialType;
using CoreApi::SortingOrder;

namespace {

// The lists one block-list continuation was answered with.
struct BlockListAnswers : Answers<QList<qint64>>
{
    CoreApi::BlockedContactsListDelegate delegate() const
    {
        return Answers::delegate<const QList<long long> &>([](const QList<long long> &ids) { return ids; });
    }
};

// Counts the service's answers to the block-list request once the model has handled each (its own
// connection came first and runs on the same thread), so a test knows none is still on its way.
class ServerBlockListAnswers
{
public:
    ServerBlockListAnswers(ContactsServerApiInterface &api, QObject &model)
        : connection_(QObject::connect(&api, &ContactsServerApiInterface::callbackBlockedContactsListReceived, &model,
                                       [this](qulonglong, ContactsServerApiInterface::BlockListResult,
                                              const QList<QByteArray> &) { count_.fetch_add(1); }))
    { }
    ~ServerBlockListAnswers() { QObject::disconnect(connection_); }
    ServerBlockListAnswers(const ServerBlockListAnswers &) = delete;
    ServerBlockListAnswers &operator=(const ServerBlockListAnswers &) = delete;

    int count() const { return count_.load(); }

private:
    std::atomic<int> count_ {0};
    QMetaObject::Connection connection_;
};

} // namespace

class TstContactsControllerLists : public ContactsWorldTest
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startWorld();
        if (QTest::currentTestFailed())
            return;
        serverApi_ = world_.member<ContactsServerApiInterface>("contactsServerApi_");
        QVERIFY(serverApi_);
        // Three shown contacts, one hidden and one blocked; the core may hold others.
        world_.onCore([&] {
            const auto add = [&](const QString &login, const QString &name) {
                const qint64 id = world_.controller->addNewRegisteredContact(login);
                world_.controller->updateContactNameStrings(id, name, QString());
                return id;
            };
            b2_ = add(QStringLiteral("list.b"), QStringLiteral("b2 sorted"));
            a1_ = add(QStringLiteral("list.a"), QStringLiteral("A1 sorted"));
            c3_ = add(QStringLiteral("list.c"), QStringLiteral("c3 sorted"));
            hidden_ = add(QStringLiteral("list.hidden"), QStringLiteral("a0 hidden"));
            world_.controller->removeContact(hidden_);
            blocked_ = add(QStringLiteral("list.blocked"), QStringLiteral("a0 blocked"));
            world_.controller->updateContactBlocked(blocked_, true);
        });
        QVERIFY(b2_ > 0 && a1_ > 0 && c3_ > 0 && hidden_ > 0 && blocked_ > 0);
    }

    void theSortedListsOrderByLowerCasedDisplayName()
    {
        QList<qint64> ascending;
        QList<qint64> descending;
        QList<qint64> filteredAscending;
        QList<qint64> filteredDescending;
        world_.onCore([&] {
            ascending = world_.controller->getContactsListSorted(SortingOrder::Ascending);
            descending = world_.controller->getContactsListSorted(SortingOrder::Descending);
            filteredAscending
                = world_.controller->getContactsListFilteredSorted(QStringLiteral("sorted"), SortingOrder::Ascending);
            filteredDescending
                = world_.controller->getContactsListFilteredSorted(QStringLiteral("SORTED"), SortingOrder::Descending);
        });
        const QList<qint64> expected {a1_, b2_, c3_};
        QCOMPARE(filteredAscending, expected);
        QCOMPARE(filteredDescending, (QList<qint64> {c3_, b2_, a1_}));
        const auto ours = [&](const QList<qint64> &list) {
            QList<qint64> kept;
            for (const qint64 id : list) {
                if (expected.contains(id))
                    kept.append(id);
            }
            return kept;
        };
        QCOMPARE(ours(ascending), expected);
        QCOMPARE(ours(descending), (QList<qint64> {c3_, b2_, a1_}));
    }

    void hiddenAndBlockedContactsAreInNoList()
    {
        QList<QList<qint64>> lists;
        world_.onCore([&] {
            lists.append(world_.controller->getContactsList());
            lists.append(world_.controller->getContactsListFiltered(QStringLiteral("a0")));
            lists.append(world_.controller->getContactsListSorted(SortingOrder::Ascending));
            lists.append(
                world_.controller->getContactsListFilteredSorted(QStringLiteral("a0"), SortingOrder::Descending));
        });
        for (const QList<qint64> &list : qAsConst(lists)) {
            QVERIFY(!list.contains(hidden_));
            QVERIFY(!list.contains(blocked_));
        }
        QVERIFY(lists.at(0).contains(a1_));
        QCOMPARE(lists.at(1), QList<qint64>());
    }

    void twoBlockListRequestsBeforeTheAnswerAreBothAnsweredOnce()
    {
        ServerBlockListAnswers server(*serverApi_, *world_.model);
        BlockListAnswers first;
        BlockListAnswers second;
        QList<qint64> heldHere;
        world_.onCore([&] {
            heldHere = world_.controller->getBlockedContactsList(first.delegate());
            world_.controller->getBlockedContactsList(second.delegate());
        });
        QCOMPARE(heldHere, QList<qint64> {blocked_});
        // Both requests went out: the first answer answers both, the second nobody.
        QVERIFY(world_.waitUntil([&] { return server.count() == 2; }));
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);
        // A third request is answered by its own server answer, the earlier ones untouched.
        BlockListAnswers third;
        world_.onCore([&] { world_.controller->getBlockedContactsList(third.delegate()); });
        QVERIFY(world_.waitUntil([&] { return server.count() == 3; }));
        QCOMPARE(third.count(), 1);
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);
        QCOMPARE(first.taken().first(), QList<qint64> {blocked_});
        QCOMPARE(second.taken().first(), QList<qint64> {blocked_});
        QCOMPARE(third.taken().first(), QList<qint64> {blocked_});
    }

    void requestBlockedContactsListAnnouncesEachServerList()
    {
        ServerBlockListAnswers server(*serverApi_, *world_.model);
        ContactsSignals events(*world_.controller);
        const auto announced = [&] { return events.named(QStringLiteral("blocked list")).size(); };
        world_.onCore([&] { world_.controller->requestBlockedContactsList(); });
        QVERIFY(world_.waitUntil([&] { return server.count() == 1; }));
        QCOMPARE(announced(), 1);
        world_.onCore([&] { world_.controller->requestBlockedContactsList(); });
        QVERIFY(world_.waitUntil([&] { return server.count() == 2; }));
        QCOMPARE(announced(), 2);
        QCOMPARE(events.named(QStringLiteral("blocked list")).first().id, 1);
    }

    void bothSearchesKeepTheCredentialOutOfTheLog()
    {
        world_.addUser(QStringLiteral("+15550123"), QStringLiteral("Phone User"));
        ContactsSignals events(*world_.controller);
        LogCapture log(QStringLiteral("*=false\nc.cntcs.cn=true"));
        world_.onCore([&] {
            world_.controller->requestContactSearch(QStringLiteral("+15550123"));
            world_.controller->requestContactSearchV2(QStringLiteral("secret@example.com"), false);
        });
        QVERIFY(world_.waitUntil([&] { return events.named(QStringLiteral("search")).size() == 2; }));
        const QString lines = log.lines.join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("requestContactSearch")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("requestContactSearchV2 false")), qPrintable(lines));
        QVERIFY2(!lines.contains(QStringLiteral("15550123")), qPrintable(lines));
        QVERIFY2(!lines.contains(QStringLiteral("secret")), qPrintable(lines));
    }

    void theOwnCredentialIsNotFoundWhenAskedSo()
    {
        ContactsSignals events(*world_.controller);
        world_.onCore([&] { world_.controller->requestContactSearchV2(ContactsWorld::ownLogin(), true); });
        const ContactsSignals::Emission notFound {QStringLiteral("search"), -1,
                                                  int(CoreApi::SearchContactResult::NotFound)};
        QCOMPARE(events.taken(), QList<ContactsSignals::Emission> {notFound});
    }

    void theGettersAnswerInvalidIdForAnUnknownContact()
    {
        const qint64 unknown = 987654321;
        CoreApi::BoolResult avatarEmpty;
        CoreApi::BoolResult listed;
        CoreApi::StringResult name;
        CoreApi::ByteArrayResult bigAvatar;
        CoreApi::Int64Result support;
        world_.onCore([&] {
            avatarEmpty = world_.controller->isContactSmallAvatarEmpty(unknown);
            listed = world_.controller->inContactsList(unknown);
            name = world_.controller->getContactDisplayName(unknown);
            bigAvatar = world_.controller->getContactBigAvatarV2(unknown);
            support = world_.controller->getSupportContactId();
        });
        QCOMPARE(avatarEmpty, (CoreApi::BoolResult {CoreApi::APIResult::InvalidId, true}));
        QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::InvalidId, false}));
        QCOMPARE(name, (CoreApi::StringResult {CoreApi::APIResult::InvalidId, QString()}));
        QCOMPARE(bigAvatar, (CoreApi::ByteArrayResult {CoreApi::APIResult::InvalidId, QByteArray()}));
        QCOMPARE(support, (CoreApi::Int64Result {CoreApi::APIResult::InvalidId, -1}));
    }

private:
    std::shared_ptr<ContactsServerApiInterface> serverApi_;
    qint64 a1_ = 0;
    qint64 b2_ = 0;
    qint64 c3_ = 0;
    qint64 hidden_ = 0;
    qint64 blocked_ = 0;
};

ZORBEL_TEST(TstContactsControllerLists)
#include "tst_contacts_controller_lists.moc"
