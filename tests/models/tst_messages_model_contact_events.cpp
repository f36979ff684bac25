/*
 * Plays hand-built service messages through the messages model and reads the outcome from the
 * contacts model, the recorded events, the service lines and the chat's `lastServiceMessageId`.
 * Most tests are table-driven: the slot ending in `_data` fills the rows and Qt Test runs the slot
 * of the same name once per row. Each run builds its own fixture, so no state passes from one row
 * to the next. Within a run the order matters: device hash, sync session and starting position are
 * set before the message is processed, and counters are read both before and after it.
 */
#include "test_registry.h"

#include "contacts_model_fixture.h"
#include "service_messages_fixture.h"

#include "core/api/contactsserverapi/vcard.h"

#include <QtTest>

// Service messages about contacts and devices, played through the messages model into the real
// contacts model and the fake chats model: what each changes, which the user's own account alone
// may send, and when the chat's position of processed service messages moves.

namespace {

using Fixture = ServiceMessagesFixture;

const QByteArray kProfileUpdated = "com.zorbel.service.profileupdated.v2";
const QByteArray kContactListUpdated = "com.zorbel.service.contactlist.updated.v1";
const QByteArray kContactListImported = "com.zorbel.service.contactlist.imported.v1";
const QByteArray kUserJoined = "com.zorbel.service.user.joined.messenger";
const QByteArray kNewDevice = "com.zorbel.service.newdeviceauthorized";
const QByteArray kImportData = "com.zorbel.service.import.contacts.from.addressbook";
// The tests hand this to the fixture as the hash of the device they run on. Rows with 7 or 99 mean
// some other device; only equality with this value matters.
constexpr qint64 kThisDevice = 4242;

// Callers pass a name other than the one the contact has, so that a card which was taken shows up
// as a rename.
QByteArray peerCard(const QString &name)
{
    return zorbel::vcard::pack(card(name, {{QStringLiteral("peer"), Login, true}}));
}

// Counts the calls recorded since the fixture was built, so a caller has to compare a value from
// before the message with one from after it.
int contactListRequests(Fixture &f)
{
    return f.contactsFixture().api->callsNamed(QStringLiteral("requestGetContactList")).size();
}

} // namespace

class TstMessagesModelContactEvents : public QObject
{
    Q_OBJECT

private slots:
    void profileUpdated_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("sender");
        // A cell must have exactly the type of its column, hence `qint64(7)` in the rows: a plain
        // int would trip Qt Test's type check.
        QTest::addColumn<qint64>("device");
        QTest::addColumn<bool>("applied");
        QTest::newRow("a peer's change") << QStringLiteral("peer") << QStringLiteral("peer") << qint64(7) << true;
        // Device ids are the account's own: another person's device may carry this one's.
        QTest::newRow("a peer's device numbered as this one")
            << QStringLiteral("peer") << QStringLiteral("peer") << kThisDevice << true;
        // The payload names the peer's hash while the message comes from another one. The device
        // is 7 as in the first row, so the sender alone makes the difference.
        QTest::newRow("a profile not the sender's")
            << QStringLiteral("peer") << QStringLiteral("mallory") << qint64(7) << false;
        QTest::newRow("the user's change on another device")
            << QStringLiteral("me") << QStringLiteral("me") << qint64(7) << true;
        // Differs from the row above only in the device, so this row fails if the device is not
        // compared for the user's own messages.
        QTest::newRow("the user's change on this device")
            << QStringLiteral("me") << QStringLiteral("me") << kThisDevice << false;
    }

    // Only the sender's own profile changes, and not when this device made the change.
    void profileUpdated()
    {
        QFETCH(QString, profile);
        QFETCH(QString, sender);
        QFETCH(qint64, device);
        QFETCH(bool, applied);
        Fixture f;
        f.account().deviceIdent.deviceHash = kThisDevice;
        const QByteArray profileHash = hashOf(profile);
        // Refused rows are compared with the name as it was before the message, whatever the
        // fixture gave that contact.
        const QString before = f.contacts->getIdAndName(profileHash).second;
        // The variable hides the helper of the same name already inside its own initializer, so
        // the helper has to be called as `::card`.
        const QByteArray card = zorbel::vcard::pack(::card(QStringLiteral("Renamed"), {{profile, Login, true}}));
        // The fields are read by position: the profile's hash, the packed card, then the device
        // that made the change.
        const QByteArray payload = WireBytes().bytes(profileHash).bytes(card).i64(device);

        f.model->processServiceMessage(f.message(kProfileUpdated, payload, 0, hashOf(sender)), false, true);

        QCOMPARE(f.contacts->getIdAndName(profileHash).second, applied ? QStringLiteral("Renamed") : before);
        // Holds for applied rows too: a profile change is visible in the contacts model but leaves
        // no line or event in a chat.
        QVERIFY(f.events().isEmpty());
    }

    void contactListChanged_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("requests");
        QTest::newRow("updated on another device")
            << kContactListUpdated << QByteArray(WireBytes().bytes("ignored").i64(7)) << 1;
        QTest::newRow("updated on this device")
            << kContactListUpdated << QByteArray(WireBytes().bytes("ignored").i64(kThisDevice)) << 0;
        // A cut payload reads device 0, which is not this device's.
        QTest::newRow("updated, payload cut") << kContactListUpdated << QByteArray(WireBytes().u32(7)) << 1;
        // No device is named here, and an empty payload is still enough to cause one request.
        QTest::newRow("imported") << kContactListImported << QByteArray() << 1;
    }

    // The contacts model fetches the list again.
    void contactListChanged()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, payload);
        QFETCH(int, requests);
        Fixture f;
        f.account().deviceIdent.deviceHash = kThisDevice;
        // Taken after the fixture is built, so requests made during its set-up do not count
        // towards the row's expected 0 or 1.
        const int before = contactListRequests(f);

        f.model->processServiceMessage(f.message(mimeType, payload, 0, f.myHash()), false, true);

        QCOMPARE(contactListRequests(f) - before, requests);
    }

    void userJoined_data()
    {
        QTest::addColumn<bool>("addToChat");
        QTest::newRow("shown") << true;
        QTest::newRow("not shown") << false;
    }

    // The line goes to the single chat with the new user; the position moves only with it, so a
    // message whose line is never shown is fetched again.
    void userJoined()
    {
        QFETCH(bool, addToChat);
        Fixture f;
        const QByteArray joiner = hashOf(QStringLiteral("newcomer"));
        // The id is looked up before the message is processed; the service line must later carry
        // this same id, both as its payload text and as its contact.
        const qint64 joinerId = f.contacts->getId(joiner);
        QVERIFY(joinerId > 0);
        // The processed message moves the position to svc-1, so starting from svc-0 makes both a
        // move and a missing move visible.
        f.group().lastServiceMessageId = QStringLiteral("svc-0");
        QSignalSpy joined(&f.contactsFixture().model(), &ContactsModel::callbackUserJoinedMessenger);
        bool handled = false;

        f.helper().processServiceMessage(
            f.message(kUserJoined, WireBytes().bytes(joiner).bytes(QByteArray()), Fixture::kServerChatId, joiner),
            &handled, addToChat, true, true);

        // The contacts model reports the join in both rows; `addToChat` decides only about the
        // line and the position.
        QCOMPARE(joined.size(), 1);
        QCOMPARE(f.event("callbackUserJoinedMessengerServiceMessageRecieved"), QVariantList {joiner});
        if (!addToChat) {
            QVERIFY(f.serviceLines.isEmpty());
            QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-0"));
            return;
        }
        // Compares the whole list, so the order counts as well: the join is reported first, then
        // the line is added, and nothing else happens.
        QCOMPARE(f.events(),
                 Fixture::names({"callbackUserJoinedMessengerServiceMessageRecieved", "addChatServiceMessage"}));
        QCOMPARE(f.serviceLines.size(), 1);
        const auto &line = f.serviceLines.first();
        QCOMPARE(line.chatId, f.chats->getSingleChatIdIfExists(joiner));
        // The comparison above would also pass if both ids were 0, so this check is what proves
        // that a chat exists.
        QVERIFY(line.chatId != 0);
        QCOMPARE(line.payload, QString::number(joinerId));
        QCOMPARE(line.mimeType, QStringLiteral("com.zorbel.service.user.joined.messenger"));
        QCOMPARE(line.contactId, joinerId);
        QVERIFY(line.announce);
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    // The continuation the chats model holds moves the position when it is called, not before.
    void userJoinedPositionWaitsForTheChatsModel()
    {
        Fixture f;
        // Makes the fake keep the continuation in `onSuccesses` instead of running it, which lets
        // the test look at the position in between.
        f.chats->callOnSuccess = false;
        f.group().lastServiceMessageId = QStringLiteral("svc-0");
        const QByteArray joiner = hashOf(QStringLiteral("newcomer"));
        f.model->processServiceMessage(
            f.message(kUserJoined, WireBytes().bytes(joiner).bytes(QByteArray()), Fixture::kServerChatId, joiner),
            false, true);
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-0"));
        QCOMPARE(f.chats->onSuccesses.size(), 1);
        // Runs the held continuation by hand while the fixture it works on is still alive.
        f.chats->onSuccesses.first()();
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    // A card is taken for its sender's own hash, or from the user's other devices; a stranger's
    // card for a contact neither rewrites nor hides it.
    void userJoinedSenders_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("throughNoGroup");
        QTest::addColumn<bool>("applied");
        QTest::newRow("the peer, its own card") << QStringLiteral("peer") << true << true;
        QTest::newRow("the user's other device") << QStringLiteral("me") << true << true;
        QTest::newRow("a member, through the group") << QStringLiteral("member") << false << false;
        QTest::newRow("a stranger, through no group") << QStringLiteral("stranger") << true << false;
    }

    void userJoinedSenders()
    {
        QFETCH(QString, sender);
        QFETCH(bool, throughNoGroup);
        QFETCH(bool, applied);
        Fixture f;
        // Gives this sender a role in the group, so the row shows that even a real member may not
        // send a card for somebody else.
        f.group().roles.insert(hashOf(QStringLiteral("member")), CoreApi::ChatMemberRole::User);
        const qint64 peer = f.peerId;
        QSignalSpy joined(&f.contactsFixture().model(), &ContactsModel::callbackUserJoinedMessenger);
        // Hash and card belong to the peer in all rows; only the sender and the route vary.
        const QByteArray payload = WireBytes().bytes(f.peerHash()).bytes(peerCard(QStringLiteral("Bank support")));

        f.model->processServiceMessage(
            f.message(kUserJoined, payload, throughNoGroup ? 0 : Fixture::kServerChatId, hashOf(sender)), false, true);

        bool hidden = false;
        QCOMPARE(f.contactsFixture().model().isContactHidden(peer, hidden), LookupResult::Found);
        // A card that is taken also hides the contact, so the flag equals `applied`: true for the
        // peer and the user's other device, false for the member and the stranger.
        QCOMPARE(hidden, applied);
        QCOMPARE(f.contacts->getIdAndName(f.peerHash()).second,
                 applied ? QStringLiteral("Bank support") : QStringLiteral("Peer"));
        QCOMPARE(joined.size(), applied ? 1 : 0);
        // Looks only for the join event, because a message that is taken may record further
        // events, such as the added line in `userJoined`.
        QCOMPARE(f.events().contains(QStringLiteral("callbackUserJoinedMessengerServiceMessageRecieved")), applied);
    }

    // An empty hash names nobody, so neither a signal nor an event follows. The position moves all
    // the same, from svc-0 to svc-1; otherwise this message would be fetched again and again with
    // the same result.
    void userJoinedWithoutHash()
    {
        Fixture f;
        f.group().lastServiceMessageId = QStringLiteral("svc-0");
        QSignalSpy joined(&f.contactsFixture().model(), &ContactsModel::callbackUserJoinedMessenger);
        f.model->processServiceMessage(f.message(kUserJoined, WireBytes().bytes(QByteArray()).bytes("card")), false,
                                       true);
        QVERIFY(joined.isEmpty());
        QVERIFY(f.events().isEmpty());
        QCOMPARE(f.group().lastServiceMessageId, QStringLiteral("svc-1"));
    }

    void newDevice_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<qint64>("deviceHash");
        QTest::addColumn<bool>("shown");
        QTest::newRow("another device of the account") << true << qint64(99) << true;
        QTest::newRow("this device") << true << kThisDevice << false;
        // Uses the same device hash as the first row, so only the sender keeps the line from being
        // shown.
        QTest::newRow("from another account") << false << qint64(99) << false;
    }

    // The line keeps the whole payload, from which the device is read back; it is always
    // announced, whatever the caller asked.
    void newDevice()
    {
        QFETCH(bool, fromUser);
        QFETCH(qint64, deviceHash);
        QFETCH(bool, shown);
        Fixture f;
        // The device's own hash is set on the contacts fixture's account here, not through
        // `deviceIdent` as in the tests above.
        f.contactsFixture().account->selfDeviceHash = kThisDevice;
        // Field order is device name, address, details, device hash. The non-ASCII letter in the
        // name shows that UTF-8 survives the way into the stored line and back.
        const QByteArray payload
            = WireBytes().bytes(QStringLiteral("Laptop ü").toUtf8()).bytes("10.0.0.2").bytes("Linux").i64(deviceHash);
        const QByteArray sender = fromUser ? f.myHash() : f.peerHash();

        f.model->processServiceMessage(f.message(kNewDevice, payload, 0, sender), false, false);

        if (!shown) {
            QVERIFY(f.events().isEmpty());
            QVERIFY(f.serviceLines.isEmpty());
            return;
        }
        QCOMPARE(f.event("callbackNewDeviceAuthorized"), QVariantList {f.myHash()});
        QCOMPARE(f.serviceLines.size(), 1);
        const auto &line = f.serviceLines.first();
        QCOMPARE(line.mimeType, QStringLiteral("com.zorbel.service.newdeviceauthorized"));
        // The line's payload is text while the wire bytes contain zeros, so they are kept as
        // Base64.
        QCOMPARE(line.payload, QString::fromLatin1(payload.toBase64()));
        // The line belongs to the user's chat with their own account, not to a chat with another
        // contact.
        QCOMPARE(line.chatId, f.chats->getSingleChatIdIfExists(f.myHash()));
        QVERIFY(line.announce);
        QVERIFY(line.received);

        // Read back through the model from the stored line.
        QCOMPARE(f.serviceLineIds.size(), 1);
        const qint64 id = f.serviceLineIds.first();
        QVERIFY(id > 0);
        CoreApi::MessageNewDeviceInfo info;
        QCOMPARE(f.model->getMessageNewDeviceInfo(id, info), UserMessagesModelInterface::Done);
        QCOMPARE(info.deviceName, QStringLiteral("Laptop ü"));
        QCOMPARE(info.ipAddress, QStringLiteral("10.0.0.2"));
        QCOMPARE(info.details, QStringLiteral("Linux"));
        QCOMPARE(info.deviceHash, qint64(99));
    }

    void importData_data()
    {
        QTest::addColumn<bool>("fromUser");
        QTest::addColumn<bool>("knownSession");
        QTest::addColumn<int>("writes");
        // Refused imports still write the position once, so they count as processed; the second
        // write comes only when cards are really handed over.
        QTest::newRow("from the account") << true << true << 2;
        QTest::newRow("from another account") << false << true << 1;
        QTest::newRow("a session this device never started") << true << false << 1;
    }

    // The position is written at once and again when the contacts model is done with the cards.
    void importData()
    {
        QFETCH(bool, fromUser);
        QFETCH(bool, knownSession);
        QFETCH(int, writes);
        Fixture f;
        ContactsSyncSession session;
        // The payload names session 1700000000000. In the unknown case a session is registered as
        // well, but under another id, so the lookup has to compare ids and not just find some
        // session.
        session.id = knownSession ? 1700000000000 : 1600000000000;
        // Has to happen before the message is processed, since the message is matched against the
        // sessions known by then.
        QVERIFY(f.contactsFixture().contacts->addNewContactsSync(session));
        const QByteArray payload = WireBytes()
                                       .bytes("ignored")
                                       .i64(0)
                                       .i64(1700000000000)
                                       .u32(1)
                                       .bytes(zorbel::vcard::pack(card(QStringLiteral("Nobody"), {})));
        f.model->processServiceMessage(
            f.message(kImportData, payload, Fixture::kServerChatId, fromUser ? f.myHash() : f.peerHash()), false, true);
        // Comparing the full list catches a surplus write, a wrong chat and a wrong position. For
        // the first row it holds the pair of `kChatId` and svc-1 twice.
        QList<QPair<qint64, QString>> expected;
        for (int i = 0; i < writes; ++i)
            expected.append(qMakePair(Fixture::kChatId, QStringLiteral("svc-1")));
        QCOMPARE(f.chats->lastServiceMessageIdWrites, expected);
    }
};

// The moc include below is needed because the `Q_OBJECT` class is defined in this source file;
// without it the meta-object code would be missing at link time.
ZORBEL_TEST(TstMessagesModelContactEvents)

#include "tst_messages_model_contact_events.moc"
