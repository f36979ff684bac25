/*
 * Drives the contact service and the contact repository through one signed-in core and turns each
 * asynchronous answer into a value that a test can wait for. Setup builds what the slots share:
 * the second client, his scripted card and the two objects under test. Qt Test runs the slots in
 * the order they are declared, and that order matters here: the search stores Bob's contact id,
 * which adding, blocking, reading avatars and removing then use. The tests that need the id check
 * it first, so a failed search shows up there as a missing id. Blocking is also compared with the
 * state the test service itself reports.
 */
#include "contact_list_probes.h"
#include "presenters/contact_search_presenter.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "signed_in_core.h"
#include "test_registry.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/controllers/api/contacts_generated_interface.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using zorbel::test::op;

namespace contacts_signed_in_test {

const QString kBob = QStringLiteral("bob");
const QString kBobName = QStringLiteral("Bob Builder");
// The two avatars differ in both length and fill, so a comparison of bytes tells which of them was
// returned.
const QByteArray kSmallAvatar(300, 's');
const QByteArray kBigAvatar(4000, 'B');

// One answer of a delegate, kept until the test reads it.
template<typename Value> class Awaited
{
public:
    // The delegate's values as one Value.
    template<typename... Args> Delegate<Args...> delegate()
    {
        // The callback writes through this, so the Awaited must outlive the request. Its QObject
        // member makes it non-copyable, which keeps that address fixed.
        return {&receiver_, [this](Args... values) {
                    ++count_;
                    // Each argument is copied to its decayed type, so a list passed as const
                    // reference is still there after the callback returns. The braces fill Value
                    // in argument order: (7, true) becomes contactId 7 and done true. A later
                    // answer replaces the value and raises the count.
                    value_ = Value {std::decay_t<Args>(values)...};
                }};
    }
    bool wait()
    {
        // Tests the count rather than waiting for a new event, so an answer that came before this
        // call, even from inside the request, returns true at once.
        return QTest::qWaitFor([this] { return count_ > 0; }, SignedInCore::kAnswerMs);
    }
    int count() const { return count_; }
    // Only valid after wait() has returned true; before that the optional is empty.
    const Value &value() const { return *value_; }

private:
    QObject receiver_;
    int count_ = 0;
    std::optional<Value> value_;
};

// The fields stand in the order of the delegate's arguments, because Awaited fills them by
// position.
struct ContactAnswer
{
    qint64 contactId = 0;
    bool done = false;
};

struct AvatarAnswer
{
    qint64 contactId = 0;
    QByteArray bytes;
};

struct IdsAnswer
{
    QList<qint64> ids;
};

} // namespace contacts_signed_in_test

using namespace contacts_signed_in_test;

// The contact service and the contact repository over the real core of a signed-in account against
// the test service, with another user (a headless client) whose card the service gives a name and
// both avatars: that user is found by a search of its login, added, listed with its name, found by
// a filter, blocked and unblocked on the server, its avatars read, and removed again.
class TstContactsSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(core_.bringUp(), qPrintable(core_.failure()));
        bob_ = core_.signedUpClient(kBob);
        QVERIFY2(bob_, qPrintable(core_.failure()));
        // Bob's card as he published it, with a name and a small avatar; the big one beside it.
        QJsonObject bobState;
        for (const QJsonValue &user :
             service().command(op("accounts_state")).value(QStringLiteral("users")).toArray()) {
            // The service lists its accounts together, so Bob's entry is picked by his login.
            if (user.toObject().value(QStringLiteral("credential")).toString() == kBob)
                bobState = user.toObject();
        }
        QVERIFY(!bobState.isEmpty());
        // The published card is parsed and changed rather than built anew, so the credentials
        // Bob's client put there stay in it. Cards travel as hex text inside the JSON.
        zorbel::vcard::VCard card = zorbel::vcard::parse(
            QByteArray::fromHex(bobState.value(QStringLiteral("vcard")).toString().toLatin1()), false);
        QVERIFY(!card.credentials.isEmpty());
        card.name = kBobName;
        card.smallAvatar = kSmallAvatar;
        const QJsonObject scripted = service().command(op("user",
                                                          {{QStringLiteral("login"), kBob},
                                                           {QStringLiteral("vcard"), hex(zorbel::vcard::pack(card))},
                                                           {QStringLiteral("avatar"), hex(kBigAvatar)}}));
        // The server's block list names users by hash, not by contact id, so the hash is kept for
        // the blocking test.
        bobHash_ = scripted.value(QStringLiteral("user_hash")).toString();
        QVERIFY2(!bobHash_.isEmpty(), qPrintable(service().errorText()));

        repository_ = std::make_unique<ContactRepository>(core_.api());
        const auto api = core_.api();
        // The service gets a factory for its contacts manager and a pointer to features_, which
        // therefore has to live longer than the service.
        service_ = std::make_unique<ContactService>([api] { return api->createContactsManager(); }, &features_);
    }

    void cleanupTestCase()
    {
        // The service and the repository go first, while the core and the other client are still
        // up.
        service_.reset();
        repository_.reset();
        // Qt Test calls this slot even when initTestCase has failed, so there may be no client to
        // quit.
        if (bob_)
            bob_->quit();
    }

    void foundByASearchOfTheLogin()
    {
        // The spy is attached before the request, so no emission can slip by between the two.
        QSignalSpy results(repository_.get(), &ContactRepository::contactSearchResult);
        repository_->requestContactSearch(kBob);
        QVERIFY(results.wait(SignedInCore::kAnswerMs));
        QCOMPARE(results.first().at(1).value<CoreApi::SearchContactResult>(), CoreApi::SearchContactResult::Found);
        bobId_ = results.first().at(0).toLongLong();
        QVERIFY(bobId_ > 0);
        QVERIFY(bobId_ != core_.selfContactId());

        Awaited<QPair<qint64, QString>> name;
        // Bob has not been added yet, so this shows that a contact known only from a search
        // already has a display name.
        service_->requestContactDisplayName(bobId_, name.delegate<qint64, const QString &>());
        QVERIFY(name.wait());
        QCOMPARE(name.value().second, kBobName);
    }

    // The core finds the user by his own login too; the contacts dialog's search answers that
    // nobody was found rather than offer him himself.
    void theOwnLoginFindsNobody()
    {
        auto *contacts = new ContactRepository(core_.api());
        QVERIFY(Registry::registerObject<ContactRepository>(contacts));
        // Locals are destroyed in reverse order: the presenter, declared below, is gone before the
        // repository is unregistered.
        const auto unregister = qScopeGuard([] { Registry::unregisterObject<ContactRepository>(); });
        ContactSearchPresenter presenter;
        // The search waits until the repository knows the account's own contact id, without which
        // the answer could not be recognised as the user himself.
        QTRY_COMPARE_WITH_TIMEOUT(contacts->getSelfContact()->getId(), core_.selfContactId(), SignedInCore::kAnswerMs);
        QSignalSpy answered(contacts, &ContactRepository::contactSearchResult);
        presenter.setCredentials(core_.login());
        QVERIFY(answered.wait(SignedInCore::kAnswerMs));
        // The repository still reports the own id; only the presenter, checked next, turns that
        // into nobody found.
        QCOMPARE(answered.first().at(0).toLongLong(), core_.selfContactId());
        QTRY_COMPARE_WITH_TIMEOUT(presenter.searchResult(), QStringLiteral("Contact hasn't been found"),
                                  SignedInCore::kAnswerMs);
        QCOMPARE(presenter.searchResultModel()->rowCount(), 0);
    }

    void addedListedAndFoundByAFilter()
    {
        QVERIFY(bobId_ > 0);
        Awaited<ContactAnswer> added;
        service_->requestAddFoundContact(bobId_, added.delegate<qint64, bool>());
        QVERIFY(added.wait());
        QCOMPARE(added.value().contactId, bobId_);
        QVERIFY(added.value().done);

        Awaited<IdsAnswer> listed;
        service_->requestContactList(listed.delegate<const QList<qint64> &>());
        QVERIFY(listed.wait());
        QVERIFY(listed.value().ids.contains(bobId_));

        QSignalSpy loaded(repository_.get(), &ContactRepository::contactListLoaded);
        repository_->requestContactList();
        QVERIFY(loaded.wait(SignedInCore::kAnswerMs));
        // Both the repository and the service must give the same ids in the same order.
        QCOMPARE(loaded.first().first().value<QList<qint64>>(), listed.value().ids);

        ContactMetaInfoProbe full;
        repository_->load(&full);
        QTRY_VERIFY_WITH_TIMEOUT(full.isLoaded(), SignedInCore::kAnswerMs);
        QList<qint64> rowIds;
        for (const ContactMetaInfoDTO &row : qAsConst(full.rows)) {
            rowIds << row.id;
            if (row.id == bobId_) {
                QCOMPARE(row.name.result, CoreApi::APIResult::Ok);
                QCOMPARE(row.name.value, kBobName);
            }
        }
        // Comparing whole lists also catches missing, repeated or reordered rows, not just a
        // missing Bob.
        QCOMPARE(rowIds, listed.value().ids);

        FilteredContactsProbe filtered;
        // Lower case, and absent from the login "bob", so the match has to come from "Bob Builder"
        // and ignore case.
        filtered.filter = QStringLiteral("builder");
        repository_->load(&filtered);
        QTRY_COMPARE_WITH_TIMEOUT(filtered.answers.size(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(filtered.answers.first().first, filtered.filter);
        QCOMPARE(filtered.answers.first().second, (QList<long long> {bobId_}));
    }

    // The block list comes from the server, and every request made before its answer gets it once.
    void blockedOnTheServerAndUnblocked()
    {
        QVERIFY(bobId_ > 0);
        Awaited<ContactAnswer> blocked;
        service_->setContactBlocked(bobId_, true, blocked.delegate<qint64, bool>());
        QVERIFY(blocked.wait());
        QVERIFY(blocked.value().done);
        // The service's answer alone is not taken as proof; the server's own list is polled until
        // Bob's hash appears.
        QVERIFY2(QTest::qWaitFor([this] { return serverBlockList().contains(bobHash_); }, SignedInCore::kAnswerMs),
                 qPrintable(serverBlockList().join(QLatin1Char(' '))));

        Awaited<IdsAnswer> first;
        Awaited<IdsAnswer> second;
        service_->requestBlockedContactList(first.delegate<const QList<qint64> &>());
        // Sent without returning to the event loop after the first request, so both can be pending
        // together.
        service_->requestBlockedContactList(second.delegate<const QList<qint64> &>());
        QVERIFY(first.wait());
        QVERIFY(second.wait());
        QCOMPARE(first.value().ids, QList<qint64> {bobId_});
        QCOMPARE(second.value().ids, QList<qint64> {bobId_});

        Awaited<ContactAnswer> unblocked;
        service_->setContactBlocked(bobId_, false, unblocked.delegate<qint64, bool>());
        QVERIFY(unblocked.wait());
        QVERIFY(unblocked.value().done);
        QVERIFY(QTest::qWaitFor([this] { return serverBlockList().isEmpty(); }, SignedInCore::kAnswerMs));
        Awaited<IdsAnswer> after;
        service_->requestBlockedContactList(after.delegate<const QList<qint64> &>());
        QVERIFY(after.wait());
        QVERIFY(after.value().ids.isEmpty());
        // A request answered after them shows that the first two were answered once each.
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);
    }

    // The small avatar comes with the card; the big one the core fetches from the server on the
    // first request for it, answering with the small one until then.
    void avatarsBySize()
    {
        QVERIFY(bobId_ > 0);
        QByteArray big;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A fresh Awaited for each round, since the count of a used one would make wait()
                // return at once with the old bytes.
                Awaited<AvatarAnswer> answer;
                service_->requestContactAvatar(bobId_, QSize(512, 512), answer.delegate<qint64, const QByteArray &>());
                // A missing answer ends the polling by returning true; big then lacks the expected
                // bytes and the comparison after the loop fails.
                if (!answer.wait())
                    return true;
                big = answer.value().bytes;
                return big == kBigAvatar;
            },
            SignedInCore::kAnswerMs));
        QCOMPARE(big, kBigAvatar);

        // Asked after the big avatar has arrived, so a small size must still give the 300-byte
        // image.
        Awaited<AvatarAnswer> small;
        service_->requestContactAvatar(bobId_, QSize(40, 40), small.delegate<qint64, const QByteArray &>());
        QVERIFY(small.wait());
        QCOMPARE(small.value().contactId, bobId_);
        QCOMPARE(small.value().bytes, kSmallAvatar);
    }

    // The core judges the own avatar's images against its byte limits.
    void ownAvatarUpdate_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("bigSize");
        QTest::addColumn<int>("smallSize");
        QTest::addColumn<CoreApi::UpdateAvatarResult>("result");
        // Each oversize row has one image too large, while the other has a size that the last row
        // shows to be accepted. The unknown contact uses the accepted sizes too, so only its id
        // can be the cause.
        QTest::newRow("over the big limit") << true << 1049077 << 100 << CoreApi::UpdateAvatarResult::AvatarOversize;
        QTest::newRow("over the small limit") << true << 1000 << 58101 << CoreApi::UpdateAvatarResult::AvatarOversize;
        QTest::newRow("an unknown contact") << false << 1000 << 100 << CoreApi::UpdateAvatarResult::IdNotFound;
        QTest::newRow("within both") << true << 1000 << 100 << CoreApi::UpdateAvatarResult::Ok;
    }

    void ownAvatarUpdate()
    {
        QFETCH(bool, own);
        QFETCH(int, bigSize);
        QFETCH(int, smallSize);
        QFETCH(CoreApi::UpdateAvatarResult, result);
        const qint64 contactId = own ? core_.selfContactId() : 987654321;
        const QByteArray small(smallSize, 'm');
        Awaited<CoreApi::UpdateAvatarResult> updated;
        service_->requestUpdateContactAvatar(contactId, QByteArray(bigSize, 'M'), small,
                                             updated.delegate<CoreApi::UpdateAvatarResult>());
        QVERIFY(updated.wait());
        QCOMPARE(updated.value(), result);
        // A refused update leaves nothing to read back.
        if (result != CoreApi::UpdateAvatarResult::Ok)
            return;
        Awaited<AvatarAnswer> read;
        service_->requestContactAvatar(contactId, QSize(40, 40), read.delegate<qint64, const QByteArray &>());
        QVERIFY(read.wait());
        QCOMPARE(read.value().bytes, small);
    }

    // The test service names no support contact.
    void noSupportContact()
    {
        Awaited<ContactAnswer> support;
        service_->getSupportContactId(support.delegate<qint64, bool>());
        QVERIFY(support.wait());
        // The field starts at 0, so -1 can only have come from the answer: having no support
        // contact is reported, not passed over in silence.
        QCOMPARE(support.value().contactId, -1);
        QVERIFY(!support.value().done);
    }

    // Comes last because the earlier tests need Bob in the contact list.
    void removed()
    {
        QVERIFY(bobId_ > 0);
        Awaited<ContactAnswer> removed;
        service_->requestRemoveContact(bobId_, removed.delegate<qint64, bool>());
        QVERIFY(removed.wait());
        QVERIFY(removed.value().done);
        Awaited<IdsAnswer> listed;
        service_->requestContactList(listed.delegate<const QList<qint64> &>());
        QVERIFY(listed.wait());
        QVERIFY(!listed.value().ids.contains(bobId_));
    }

private:
    zorbel::test::E2eService &service() { return core_.service(); }

    static QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

    // The user hashes the account has blocked on the server, in hex.
    QStringList serverBlockList()
    {
        // Asks the service anew on each call, which is what lets the tests poll it. Other
        // accounts, Bob's among them, are skipped.
        QStringList hashes;
        for (const QJsonValue &user :
             service().command(op("accounts_state")).value(QStringLiteral("users")).toArray()) {
            if (user.toObject().value(QStringLiteral("credential")).toString() != core_.login())
                continue;
            for (const QJsonValue &blocked : user.toObject().value(QStringLiteral("blocked")).toArray())
                hashes << blocked.toString();
        }
        return hashes;
    }

    // Members are destroyed in reverse order, so the service goes before the features it points
    // to, and the core goes last.
    SignedInCore core_;
    std::unique_ptr<zorbel::test::E2eClient> bob_;
    ClientFeatures features_;
    std::unique_ptr<ContactRepository> repository_;
    std::unique_ptr<ContactService> service_;
    QString bobHash_;
    // Stays 0 until the search by login has found Bob.
    qint64 bobId_ = 0;
};

ZORBEL_TEST(TstContactsSignedIn)
#include "tst_contacts_signed_in.moc"
