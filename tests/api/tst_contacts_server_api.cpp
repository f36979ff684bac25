/*
 * Checks the contacts API from both sides: a test makes a request, reads the call recorded by the
 * fixture's connection, emits the connection's answer signal by hand and compares the callbacks,
 * which the fixture logs as text. An answer is matched to its request by the id in the recorded
 * call, so a test fetches that call before it can answer. Block-list and contact-list answers are
 * the exception and are reported under whatever id they bear. Callbacks may arrive through the
 * event loop, hence the waiting comparisons. Each test builds its own fixture, so no pending
 * request carries over to another.
 */
#include "contacts_server_api_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace contacts_test;

namespace {

// Hashes and contact ids appear in the log as lower-case hex, so "k1" reads 6b31.
QString h(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The middle member stays empty here, yet the expected texts of userVCardMatching show a hash for
// each credential, so it has to be filled in between packing and the callback.
Api::VCardCredential credential(qint8 type, const QString &value)
{
    return Api::VCardCredential {value, {}, type};
}

// The fixed "Co" makes a card that was read, such as {Al|Co|}, differ in the log from the empty
// card {||}.
VCard card(const QString &name, const QList<Api::VCardCredential> &credentials)
{
    return VCard {name, QStringLiteral("Co"), QByteArray(), credentials};
}

} // namespace

class TstContactsServerApi : public QObject
{
    Q_OBJECT

private slots:
    // Which credential stands for the user looked up, and what is added when none does.
    void userVCardMatching_data()
    {
        QTest::addColumn<QString>("login"); // empty: looked up by hash
        QTest::addColumn<QList<Api::VCardCredential>>("credentials");
        QTest::addColumn<QString>("expected");

        // The log shows the first 8 hex digits of a credential's hash. The hash is taken of the
        // lower-cased value, so alice, Alice and ALICE all share this one.
        const QString aliceHash = h(sha256("alice")).left(8);
        // The typed login is compared as it stands: "Alice" is not "alice", so an entry is added.
        // The added value is lower-cased, which is why the card ends up with the same credential
        // twice.
        QTest::newRow("typed with capitals: the card's login does not match, the typed one is added")
            << QStringLiteral("Alice") << QList<Api::VCardCredential> {credential(0, QStringLiteral("alice"))}
            << QStringLiteral("{Al|Co|0:alice:%1,0:alice:%1}").arg(aliceHash);
        // Only the card's side is lower-cased for the comparison: its "Alice" becomes "alice" and
        // equals the typed text. Nothing is added and the card keeps its own spelling.
        QTest::newRow("typed in lower case matches")
            << QStringLiteral("alice") << QList<Api::VCardCredential> {credential(0, QStringLiteral("Alice"))}
            << QStringLiteral("{Al|Co|0:Alice:%1}").arg(aliceHash);
        // The first credential has another hash and the second has the one looked up, so the card
        // stays as it came, in the same order.
        QTest::newRow("by hash matches the credential's hash")
            << QString()
            << QList<Api::VCardCredential> {credential(1, QStringLiteral("+1")), credential(0, QStringLiteral("ALICE"))}
            << QStringLiteral("{Al|Co|1:+1:%1,0:ALICE:%2}").arg(h(sha256("+1")).left(8), aliceHash);
        QTest::newRow("no credentials: the searched one is added")
            << QStringLiteral("Alice") << QList<Api::VCardCredential> {}
            << QStringLiteral("{Al|Co|0:alice:%1}").arg(aliceHash);
        // A login can't be recovered from its hash, so the added entry has type 0, no value and
        // only the hash.
        QTest::newRow("by hash without credentials: an empty value under the hash")
            << QString() << QList<Api::VCardCredential> {} << QStringLiteral("{Al|Co|0::%1}").arg(aliceHash);
    }

    void userVCardMatching()
    {
        QFETCH(QString, login);
        QFETCH(QList<Api::VCardCredential>, credentials);
        QFETCH(QString, expected);
        ContactsApiFixture fixture;
        const QByteArray hash = sha256("alice");
        // The login is hashed in lower case before it is sent, so "Alice", "alice" and the bare
        // hash must all put the same bytes on the wire.
        if (login.isEmpty())
            fixture.api->requestGetUserVCardByOriginHashV2(hash);
        else
            fixture.api->requestGetUserVCardV2(login);
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendGetUserVCardV2"), 1);
        // A failed QCOMPARE leaves the function, so this check also guards the at(0) calls below
        // against an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(1).toByteArray(), hash);

        // The answer must bear the id of the recorded call, since the API finds the user, and the
        // login that was typed, through it.
        emit fixture.connection->callbackGetUserVCardResult(
            opaqueOf(sent.at(0)), 0, zorbel::vcard::pack(card(QStringLiteral("Al"), credentials)));
        QTRY_COMPARE(fixture.log,
                     QStringList {QStringLiteral("callbackGetUserVCardResult %1 Ok %2").arg(h(hash), expected)});
    }

    void secondLookupOfTheSameUserIsAlreadyRequested()
    {
        ContactsApiFixture fixture;
        fixture.api->requestGetUserVCardV2(QStringLiteral("bob"));
        // The first lookup goes by login and this one by hash, but both come down to
        // sha256("bob"). The second is refused with AlreadyRequested while the first still waits.
        fixture.api->requestGetUserVCardByOriginHashV2(sha256("bob"));
        const QString bob = h(sha256("bob"));
        QTRY_COMPARE(fixture.log,
                     QStringList {QStringLiteral("callbackGetUserVCardResult %1 AlreadyRequested {||}").arg(bob)});
        // A second send could come late, so the calls are counted only after things have settled.
        fixture.settle();
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendGetUserVCardV2")), 1);

        // Answered, the user may be looked up again.
        const quint64 first = opaqueOf(fixture.connection->lastCall(QStringLiteral("sendGetUserVCardV2")));
        // A failed answer ends the wait just as a good one does. If it did not, bob could not be
        // looked up again after a timeout.
        emit fixture.connection->callbackGetUserVCardResult(first, ContactsServerApi::kCodeTimedOut, "x");
        QTRY_COMPARE(fixture.log.size(), 2);
        QCOMPARE(fixture.log.at(1), QStringLiteral("callbackGetUserVCardResult %1 NetworkError {||}").arg(bob));
        fixture.api->requestGetUserVCardV2(QStringLiteral("bob"));
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendGetUserVCardV2"), 2);
        QCOMPARE(sent.size(), 2);
        // A new lookup gets a new id, so a late answer to the first can't be taken for an answer
        // to the second.
        QVERIFY(opaqueOf(sent.at(1)) != first);
    }

    // The code of a user-vCard answer as the caller sees it; an empty card is an unknown user.
    void userVCardResults_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QString>("result");
        // The error rows carry a readable card, while the test expects {||} for every row. This
        // shows that the card is dropped when the code is an error.
        const QByteArray blob = zorbel::vcard::pack(card(QStringLiteral("Al"), {}));
        // QTest requires each value to have exactly the column's type. A plain 0 would be an int
        // and not fit the quint64 column.
        QTest::newRow("empty card with code 0") << quint64(0) << QByteArray() << "NotFound";
        QTest::newRow("not found") << ContactsServerApi::kCodeNotFound << blob << "NotFound";
        QTest::newRow("still waiting") << ContactsServerApi::kCodeAlreadyWaiting << blob << "AlreadyRequested";
        QTest::newRow("rejected") << ContactsServerApi::kCodeRejected << blob << "Rejected";
        // This code and the two after it come from the connection's state and not from a lookup
        // that failed, and all three reach the caller as NetworkError.
        QTest::newRow("not signed in") << ContactsServerApi::kCodeNotSignedIn << blob << "NetworkError";
        QTest::newRow("dropped") << ContactsServerApi::kCodeConnectionDropped << blob << "NetworkError";
        QTest::newRow("timed out") << ContactsServerApi::kCodeTimedOut << blob << "NetworkError";
        // A code without a mapping of its own falls through to UnknownError.
        QTest::newRow("another server code") << quint64(0x4000000200000099ULL) << blob << "UnknownError";
    }

    void userVCardResults()
    {
        QFETCH(quint64, code);
        QFETCH(QByteArray, blob);
        QFETCH(QString, result);
        ContactsApiFixture fixture;
        fixture.api->requestGetUserVCardV2(QStringLiteral("carol"));
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendGetUserVCardV2"), 1);
        QVERIFY(!sent.isEmpty());
        // Sent before the real answer on purpose: an unknown id must neither be reported nor use
        // up the pending lookup. The single log line expected below shows both.
        emit fixture.connection->callbackGetUserVCardResult(opaqueOf(sent.at(0)) + 1000, 0, blob); // unknown id
        emit fixture.connection->callbackGetUserVCardResult(opaqueOf(sent.at(0)), code, blob);
        QTRY_COMPARE(
            fixture.log,
            QStringList {QStringLiteral("callbackGetUserVCardResult %1 %2 {||}").arg(h(sha256("carol")), result)});
    }

    void userAvatar()
    {
        ContactsApiFixture fixture;
        fixture.api->requestGetUserAvatar(QStringLiteral("Dan"));
        // "Dan" is lower-cased before hashing, so this is the same user as in the request above
        // and is refused while that one is pending.
        fixture.api->requestGetUserAvatarByOriginHash(sha256("dan"));
        const QString dan = h(sha256("dan"));
        QTRY_COMPARE(fixture.log,
                     QStringList {QStringLiteral("callbackGetUserAvatarResult %1 AlreadyRequested ").arg(dan)});
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendGetUserAvatar"), 1);
        // An empty avatar is passed on as it came, not turned into NotFound.
        emit fixture.connection->callbackGetUserAvatarResult(opaqueOf(sent.at(0)), 0, QByteArray());
        QTRY_COMPARE(fixture.log.size(), 2);
        // The text ends in a space because the avatar's hex, which would follow it, is empty.
        QCOMPARE(fixture.log.at(1), QStringLiteral("callbackGetUserAvatarResult %1 Ok ").arg(dan));
    }

    void publishOneAtATime()
    {
        ContactsApiFixture fixture;
        const VCard mine = card(QStringLiteral("Me"), {credential(0, QStringLiteral("me"))});
        fixture.api->requestPublishMyVCardV2(mine, "avatar", {sha256("a"), sha256("b")});
        // Only one publish may wait at a time. This one is refused at once, and the single
        // recorded call below must hold the arguments of the first.
        fixture.api->requestPublishMyVCardV2(mine, "avatar", {});
        QTRY_COMPARE(fixture.log, QStringList {QStringLiteral("callbackPublishMyVCardResult AlreadyInProgress")});
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendSetUserVCardV2"), 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(1).toByteArray(), zorbel::vcard::pack(mine));
        QCOMPARE(sent.at(0).at(2).toByteArray(), QByteArray("avatar"));
        QCOMPARE(sent.at(0).at(3).value<QList<QByteArray>>(), (QList<QByteArray> {sha256("a"), sha256("b")}));
        const quint64 id = opaqueOf(sent.at(0));
        QVERIFY(id != 0);

        // Another id leaves the publish waiting.
        emit fixture.connection->callbackSetUserVCardV2Result(id + 1, 0);
        // The refusal is the evidence that the answer with the wrong id did not free the slot.
        fixture.api->requestPublishMyVCardV2(mine, "avatar", {});
        QTRY_COMPARE(fixture.log.size(), 2);
        QCOMPARE(fixture.log.at(1), QStringLiteral("callbackPublishMyVCardResult AlreadyInProgress"));

        // An error also ends the publish. The next request is sent and no longer answered with
        // AlreadyInProgress.
        emit fixture.connection->callbackSetUserVCardV2Result(id, 0x4000001000000013ULL);
        QTRY_COMPARE(fixture.log.size(), 3);
        QCOMPARE(fixture.log.at(2), QStringLiteral("callbackPublishMyVCardResult UnknownError"));
        // The same fixed id each time.
        fixture.api->requestPublishMyVCardV2(mine, QByteArray(), {});
        // Because the id never changes, an answer is told apart only by whether a publish is
        // waiting, which is one reason why two may not run at once.
        QCOMPARE(opaqueOf(fixture.sent(QStringLiteral("sendSetUserVCardV2"), 2).value(1)), id);
        emit fixture.connection->callbackSetUserVCardV2Result(id, ContactsServerApi::kCodeNotSignedIn);
        QTRY_COMPARE(fixture.log.size(), 4);
        QCOMPARE(fixture.log.at(3), QStringLiteral("callbackPublishMyVCardResult NetworkError"));
    }

    void activityBothWays()
    {
        ContactsApiFixture fixture;
        QByteArray receiver = sha256("eve");
        fixture.api->sendMyActivityToUser(receiver, CoreApi::ChatActivity(3));
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendActivityStatus"), 1);
        QCOMPARE(sent.value(0), (QVariantList {receiver, QVariant::fromValue(ushort(3))}));
        // 65535 is the largest ushort. Were it narrowed to a signed 16-bit value on the way, the
        // log would show -1.
        emit fixture.connection->callbackContactActivityStatusChanged(sha256("eve"), 65535);
        QTRY_COMPARE(fixture.log,
                     QStringList {QStringLiteral("callbackUserActivityReceived %1 65535").arg(h(receiver))});
    }

    // The caller's ids go out and come back, whether or not a request was made under them.
    void blockList()
    {
        ContactsApiFixture fixture;
        fixture.api->requestGetBlockedContactsList(7);
        fixture.api->requestAddContactToBlockList(8, "h8");
        fixture.api->requestRemoveContactFromBlockList(9, "h9");
        QCOMPARE(fixture.sent(QStringLiteral("sendGetBlockedContactsList"), 1).value(0), (QVariantList {quint64(7)}));
        QCOMPARE(fixture.sent(QStringLiteral("sendAddContactToBlockList"), 1).value(0),
                 (QVariantList {quint64(8), QByteArray("h8")}));
        QCOMPARE(fixture.sent(QStringLiteral("sendRemoveContactFromBlockList"), 1).value(0),
                 (QVariantList {quint64(9), QByteArray("h9")}));

        // The same code is given to all three kinds of answer, as their mappings differ: only the
        // add turns it into Rejected, the list and the removal report UnknownError.
        const quint64 refused = ContactsServerApi::kCodeBlockRejected;
        emit fixture.connection->callbackBlockedContactsListReceived(7, 0, {"a", "b"});
        // No request was made under 70, 80 or 90. Their answers are reported all the same, since
        // these calls keep no list of pending ids.
        emit fixture.connection->callbackBlockedContactsListReceived(70, refused, {});
        emit fixture.connection->callbackAddContactToBlockListResult(8, refused);
        // Here a missing sign-in becomes UnknownError, unlike the user lookups, where the same
        // code gives NetworkError.
        emit fixture.connection->callbackAddContactToBlockListResult(80, ContactsServerApi::kCodeNotSignedIn);
        emit fixture.connection->callbackRemoveContactFromBlockListResult(9, refused);
        emit fixture.connection->callbackRemoveContactFromBlockListResult(90, 0);
        // The blocked hashes "a" and "b" are logged in hex as 61 and 62.
        QTRY_COMPARE(fixture.log,
                     (QStringList {
                         QStringLiteral("callbackBlockedContactsListReceived 7 Ok [61,62]"),
                         QStringLiteral("callbackBlockedContactsListReceived 70 UnknownError []"),
                         QStringLiteral("callbackAddContactToBlockListResult 8 Rejected"),
                         QStringLiteral("callbackAddContactToBlockListResult 80 UnknownError"),
                         QStringLiteral("callbackRemoveContactFromBlockListResult 9 UnknownError"),
                         QStringLiteral("callbackRemoveContactFromBlockListResult 90 Ok"),
                     }));
    }

    void contactListIsForwardedWhateverItsId()
    {
        ContactsApiFixture fixture;
        fixture.api->requestGetContactList(1234);
        const QList<QVariantList> sent = fixture.sent(QStringLiteral("sendGetContactList"), 1);
        QCOMPARE(sent.value(0).value(1).value<quint64>(), quint64(1234));
        ContactListRecord record;
        record.hash = "c1";
        // The id is 5 off and the next answer uses 1, yet both are reported: a contact list is not
        // matched to a request. The hash "c1" is logged as 6331.
        emit fixture.connection->callbackGetContactListResult(opaqueOf(sent.value(0)) + 5, 0, {record});
        emit fixture.connection->callbackGetContactListResult(1, ContactsServerApi::kCodeTimedOut, {});
        QTRY_COMPARE(fixture.log,
                     (QStringList {QStringLiteral("callbackGetContactListResult [6331] Ok"),
                                   QStringLiteral("callbackGetContactListResult [] NetworkError")}));
    }

    void contactVCardAndAvatar()
    {
        ContactsApiFixture fixture;
        fixture.api->requestGetContactAvatar("k1");
        // A pending avatar of the same contact: the vCard request sends and reports nothing.
        fixture.api->requestGetContactVCard("k1");
        fixture.api->requestGetContactVCard("k2");
        const QList<QVariantList> vCards = fixture.sent(QStringLiteral("sendGetContactVCard"), 1);
        const QList<QVariantList> avatars = fixture.sent(QStringLiteral("sendGetContactAvatar"), 1);
        // Gives a wrongly sent vCard request for k1 time to appear before the calls are counted.
        // Only the one for k2 may be there.
        fixture.settle();
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendGetContactVCard")), 1);
        QCOMPARE(vCards.value(0).value(1).toByteArray(), QByteArray("k2"));

        emit fixture.connection->callbackGetContactVCardResult(opaqueOf(vCards.value(0)) + 100, 0, "zz"); // unknown
        // The card is read whatever the code.
        emit fixture.connection->callbackGetContactVCardResult(opaqueOf(vCards.value(0)),
                                                               ContactsServerApi::kCodeNotFound,
                                                               zorbel::vcard::pack(card(QStringLiteral("K"), {})));
        emit fixture.connection->callbackGetContactAvatarResult(opaqueOf(avatars.value(0)), 0, "pic");
        // The first answer removed the id from the pending ones, so this copy counts as unknown
        // and adds no line to the log.
        emit fixture.connection->callbackGetContactAvatarResult(opaqueOf(avatars.value(0)), 0, "pic"); // answered
        // k2 is 6b32, k1 is 6b31 and "pic" is 706963. The contact's card comes with NotFound here,
        // whereas a user lookup would report an empty card with that code.
        QTRY_COMPARE(fixture.log,
                     (QStringList {QStringLiteral("callbackGetContactVCardResult 6b32 NotFound {K|Co|}"),
                                   QStringLiteral("callbackGetContactAvatarResult 6b31 Ok 706963")}));
        // Once answered, the vCard of k1 may be asked for.
        fixture.api->requestGetContactVCard("k1");
        // The first value(1) picks the second recorded call and the second one its contact
        // argument, which follows the id.
        QCOMPARE(fixture.sent(QStringLiteral("sendGetContactVCard"), 2).value(1).value(1).toByteArray(),
                 QByteArray("k1"));
    }

    // Requests made on another thread while answers arrive on the API's thread: every request goes
    // out once and every answer is reported once.
    void requestsFromAnotherThreadMeetAnswers()
    {
        ContactsApiFixture fixture;
        constexpr int kCount = 300;
        // The thread uses the fixture by reference, so it has to be joined before the fixture goes
        // out of scope.
        std::thread caller([&fixture] {
            for (int i = 0; i < kCount; ++i)
                fixture.api->requestGetUserVCardV2(QStringLiteral("user%1").arg(i));
        });
        const QByteArray blob = zorbel::vcard::pack(card(QStringLiteral("U"), {}));
        int answered = 0;
        QElapsedTimer timer;
        timer.start();
        // The time limit turns a lost request into a failed comparison after 20 seconds instead of
        // an endless loop.
        while (answered < kCount && timer.elapsed() < 20000) {
            // Each pass takes the list of calls as it is now. The counter doubles as the index of
            // the next unanswered call, so a call is answered once even though the list grows
            // between passes.
            const QList<QVariantList> sent = fixture.connection->callsNamed(QStringLiteral("sendGetUserVCardV2"));
            for (; answered < sent.size(); ++answered)
                emit fixture.connection->callbackGetUserVCardResult(opaqueOf(sent.at(answered)), 0, blob);
            // This thread has to run its event loop here, or work queued for it would never be
            // done while the loop spins.
            QCoreApplication::processEvents();
        }
        // The join comes before the first check because a failed QCOMPARE returns from the
        // function, and destroying a std::thread that is still joinable ends the program.
        caller.join();
        QCOMPARE(answered, kCount);
        QTRY_COMPARE(fixture.log.size(), kCount);
        // Reaching 300 lines is not enough: an answer reported twice could still add one, so the
        // size is compared again after a pause.
        fixture.settle();
        QCOMPARE(fixture.log.size(), kCount);
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendGetUserVCardV2")), kCount);
        // 300 lines could also hide one user reported twice and another missing. The second word
        // of each line is the user's hash, and 300 different hashes rule that out.
        QSet<QString> users;
        for (const QString &line : qAsConst(fixture.log)) {
            QVERIFY2(line.contains(QStringLiteral(" Ok ")), qPrintable(line));
            users.insert(line.section(QLatin1Char(' '), 1, 1));
        }
        QCOMPARE(users.size(), kCount);
    }
};

ZORBEL_TEST(TstContactsServerApi)
#include "tst_contacts_server_api.moc"
