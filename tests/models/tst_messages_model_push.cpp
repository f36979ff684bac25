/*
 * Each test writes rows into PushMessages through the fixture's unencrypted database, lets
 * processPushMessages() drain them, then checks the outcome from three sides: the stored row, the
 * model's own lookups and the signals caught by spies. The helpers prepare both ends of a push,
 * the Base64 text in the table and the answer the fake service gives for the decoded bytes. Spies
 * must exist before the call they watch, and cacheModeWasOn() comes last because it switches the
 * fixture online.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QSqlQuery>
#include <QtTest>

// Stored pushes turned into placeholders of their messages: what a push becomes, what is skipped,
// that the push table is always emptied, and the cache mode a stored placeholder starts.

using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

namespace {

// The value has a fractional second, 456 ms, so a placeholder stored with whole seconds would fail
// the exact time comparison.
constexpr qint64 kPushTimeMs = 1700000123456;
// The local and the server id of the chat differ on purpose. Push rows carry 700, while stored
// messages and signals must carry 7, so a missing translation between the two shows up.
constexpr qint64 kGroupChat = 7;
constexpr qint64 kGroupChatOnServer = 700;

// A push row as the platform writes it; a null time leaves the column empty.
bool addPush(MessagesModelFixture &f, qint64 chatId, qint64 messageId, const QVariant &timestampMs, const QString &data)
{
    QSqlQuery insert(f.unencrypted.database());
    insert.prepare(QStringLiteral("INSERT INTO PushMessages(chatId, messageId, timestamp, data) "
                                  "VALUES(:chatId, :messageId, :timestamp, :data)"));
    insert.bindValue(QStringLiteral(":chatId"), chatId);
    insert.bindValue(QStringLiteral(":messageId"), messageId);
    // The time is passed as a QVariant so that a null one binds as SQL NULL, which is not the same
    // as a time of 0.
    insert.bindValue(QStringLiteral(":timestamp"), timestampMs);
    insert.bindValue(QStringLiteral(":data"), data);
    return insert.exec();
}

Api::PushMessageDecrypted decrypted(const QByteArray &senderHash, qint64 senderMessageId, const QByteArray &mimeType,
                                    const QByteArray &data, bool flag = false)
{
    Api::PushMessageDecrypted push;
    push.pushData = senderHash;
    push.pushValue = senderMessageId;
    push.mimeType = mimeType;
    push.content = data;
    // The thumbnail and the attributes are the same for every push built here;
    // pushBecomesAPlaceholder() compares the stored message with these exact values, so change
    // them together.
    push.thumbnail = "thumbnail bytes";
    push.messageAttributes = 1;
    push.decryptionFlag = flag;
    return push;
}

// A payload the fake service decrypts to the given push; its Base64 form, as the table holds it.
QString decryptable(MessagesModelFixture &f, const QByteArray &payload, const Api::PushMessageDecrypted &push)
{
    // The service is keyed by the raw bytes and the table gets the encoded text. The model
    // therefore has to decode the column before it calls the service, or the lookup misses.
    f.api->decryptedPushes.insert(payload, push);
    return QString::fromLatin1(payload.toBase64());
}

int pushRows(MessagesModelFixture &f)
{
    QSqlQuery count(f.unencrypted.database());
    // A query that fails gives -1 rather than 0, so it cannot pass for an emptied table in the
    // checks that expect 0.
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM PushMessages")) && count.next() ? count.value(0).toInt()
                                                                                           : -1;
}

// Whether the model was answering from its local store: going online ends that mode, and says so.
bool cacheModeWasOn(MessagesModelFixture &f)
{
    // Asking changes the answer, since the check itself goes online. Call it once per fixture,
    // after all other checks. The spy is read straight after the state change, so the signal has
    // to arrive during that call.
    QSignalSpy restored(f.model.get(), &UserMessagesModelInterface::onlineMessagesModeRestored);
    f.stateDispatcher->setOnlineState(true);
    return restored.size() == 1;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the suffix _data. Every
// test builds its own fixture, so no rows, decryption answers or online state pass from one run to
// the next.
class TstMessagesModelPush : public QObject
{
    Q_OBJECT

private slots:
    // What each kind of push becomes: a placeholder in its chat, announced as a new message, under
    // the sender's pair so that the downloaded message finds it.
    void pushBecomesAPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QByteArray>("storedType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("links"); // the model detects them in texts only
        const QString text = QStringLiteral("see https://example.com");
        const QByteArray textType("com.zorbel.textmessage");
        const QByteArray imageType("com.zorbel.imagemessage");
        QTest::newRow("text") << textType << false << textType << text << 1;
        // An empty type has to be filled in on storing: the push comes without one, and the
        // message must read back as a text, with its link detected.
        QTest::newRow("no type is a text") << QByteArray() << false << textType << text << 1;
        QTest::newRow("image") << imageType << false << imageType << text << 0;
        // The flag matters for the image and not for the text: here the content is dropped and the
        // text stays empty, while the next row has the same flag and keeps its content as text.
        QTest::newRow("flagged image, thumbnail only") << imageType << true << imageType << QString() << 0;
        QTest::newRow("flagged text keeps its data") << textType << true << textType << text << 1;
    }

    void pushBecomesAPlaceholder()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(bool, flag);
        QFETCH(QByteArray, storedType);
        QFETCH(QString, text);
        QFETCH(int, links);
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        QVERIFY(
            addPush(f, kGroupChatOnServer, 9001, kPushTimeMs,
                    decryptable(f, "payload", decrypted(f.peerHash(), 42, mimeType, "see https://example.com", flag))));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        f.model->processPushMessages();
        // The service must see the decoded bytes, not the Base64 text from the table.
        QCOMPARE(f.api->lastCall(QStringLiteral("processPushMessage")), (QVariantList {QByteArray("payload")}));
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toLongLong(), kGroupChat);
        // The signal carries the local chat id first and the local message id second. The latter
        // is used to find the row, as the test cannot know it beforehand.
        const qint64 id = added.at(0).at(1).toLongLong();
        const auto stored = f.readStored(id);
        QVERIFY(stored);
        QCOMPARE(stored->chatId, kGroupChat);
        QCOMPARE(stored->senderHash, f.peerHash());
        QCOMPARE(stored->senderMessageId, qint64(42));
        QCOMPARE(stored->serverMessageId, qint64(9001));
        QCOMPARE(stored->dateTime.toMSecsSinceEpoch(), kPushTimeMs);
        // The type and the link entities are read through the model, the other fields from the
        // stored row, so both views of the placeholder are covered.
        const auto cached = f.model->getMessageById(id);
        QCOMPARE(cached->content.fileMimeType, storedType);
        QCOMPARE(TextEntity::listFromJson(cached->textEntities).size(), links);
        QCOMPARE(stored->text, text);
        QCOMPARE(stored->attributes, quint64(1));
        QVERIFY(stored->pushFlag1);
        QCOMPARE(stored->pushFlag2, flag);
        // Text rows carry a thumbnail too, but nothing is expected of it there.
        if (storedType != "com.zorbel.textmessage")
            QCOMPARE(stored->content.thumbnail, QByteArray("thumbnail bytes"));
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 42)->id, id);
        QCOMPARE(pushRows(f), 0);
        QVERIFY(cacheModeWasOn(f));
    }

    // Pushes that cannot be used are dropped and removed with the rest; nothing else changes, not
    // even for an empty table.
    void unusablePushesSkippedAndRemoved_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<QVariant>("timestamp");
        QTest::addColumn<QString>("data");
        // The number of service calls tells where a push was dropped: 0 means before decryption, 1
        // means the service was asked and had no answer.
        QTest::addColumn<int>("decryptions");
        const QString payload = QString::fromLatin1(QByteArray("payload").toBase64());
        // A chat id of -1 is a mark for the test, not a value to store: no row is inserted, which
        // gives the empty table.
        QTest::newRow("no push") << qint64(-1) << qint64(0) << QVariant() << QString() << 0;
        QTest::newRow("no chat id") << qint64(0) << qint64(9001) << QVariant(kPushTimeMs) << payload << 0;
        QTest::newRow("no message id") << kGroupChatOnServer << qint64(0) << QVariant(kPushTimeMs) << payload << 0;
        QTest::newRow("no time") << kGroupChatOnServer << qint64(9001) << QVariant() << payload << 0;
        QTest::newRow("no payload") << kGroupChatOnServer << qint64(9001) << QVariant(kPushTimeMs) << QString() << 0;
        // The asterisk is outside the Base64 alphabet. Qt's default decoding skips such
        // characters, so the expected 0 calls hold only if the model decodes strictly.
        QTest::newRow("bad Base64") << kGroupChatOnServer << qint64(9001) << QVariant(kPushTimeMs)
                                    << QStringLiteral("cGF5b*G9hZA==") << 0;
        QTest::newRow("does not decrypt") << kGroupChatOnServer << qint64(9001) << QVariant(kPushTimeMs)
                                          << QString::fromLatin1(QByteArray("other").toBase64()) << 1;
    }

    void unusablePushesSkippedAndRemoved()
    {
        QFETCH(qint64, chatId);
        QFETCH(qint64, messageId);
        QFETCH(QVariant, timestamp);
        QFETCH(QString, data);
        QFETCH(int, decryptions);
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        // The payload shared by several rows would decrypt well. Those rows thus fail for their
        // one missing column and not for want of an answer from the service.
        f.api->decryptedPushes.insert("payload", decrypted(f.peerHash(), 42, "com.zorbel.textmessage", "pushed"));
        if (chatId >= 0)
            QVERIFY(addPush(f, chatId, messageId, timestamp, data));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        f.model->processPushMessages();
        QCOMPARE(f.api->callCount(QStringLiteral("processPushMessage")), decryptions);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QCOMPARE(added.size(), 0);
        QCOMPARE(pushRows(f), 0);
        QVERIFY(!cacheModeWasOn(f));
    }

    // One bad push does not hold up the others.
    void goodPushesAmongBadOnesStored()
    {
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        // A bad row stands before each good one: this one is not Base64, and 9003 decodes but has
        // no answer from the service. A loop that stopped at either would lose message 43.
        QVERIFY(addPush(f, kGroupChatOnServer, 9001, kPushTimeMs, QStringLiteral("%%")));
        QVERIFY(addPush(f, kGroupChatOnServer, 9002, kPushTimeMs,
                        decryptable(f, "first", decrypted(f.peerHash(), 42, "", "one"))));
        QVERIFY(addPush(f, kGroupChatOnServer, 9003, kPushTimeMs, QString::fromLatin1(QByteArray("x").toBase64())));
        QVERIFY(addPush(f, kGroupChatOnServer, 9004, kPushTimeMs,
                        decryptable(f, "second", decrypted(f.peerHash(), 43, "", "two"))));

        f.model->processPushMessages();
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(2));
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 42)->text, QStringLiteral("one"));
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 43)->text, QStringLiteral("two"));
        QCOMPARE(pushRows(f), 0);
    }

    // A push for a message already downloaded changes nothing, and starts no cache mode.
    void pushOfADownloadedMessageChangesNothing()
    {
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        f.model->onMessageReceivedNotify(0, f.incoming(42, f.peerHash(), kGroupChatOnServer, "downloaded"), false);
        const qint64 id = f.model->getMessageBySenderMessageId(f.peerHash(), 42)->id;
        QVERIFY(addPush(f, kGroupChatOnServer, 10042, kPushTimeMs,
                        decryptable(f, "payload", decrypted(f.peerHash(), 42, "", "pushed"))));
        // The spies start after the download, so the signal for the downloaded message itself is
        // not counted.
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        f.model->processPushMessages();
        // The push is still decrypted once, as the sender's pair that marks it as a duplicate is
        // inside the payload.
        QCOMPARE(f.api->callCount(QStringLiteral("processPushMessage")), 1);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        QCOMPARE(added.size() + changed.size(), 0);
        const auto stored = f.readStored(id);
        QCOMPARE(stored->text, QStringLiteral("downloaded"));
        QVERIFY(!stored->pushFlag1);
        QCOMPARE(pushRows(f), 0);
        QVERIFY(!cacheModeWasOn(f));
    }

    // Two pushes of one message leave one placeholder, under the first one's id, with the second's
    // content.
    void secondPushReplacesTheFirstPlaceholder()
    {
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        // Both rows share the server id 9001 and the sender's pair with 42, but have different
        // payloads, so the service can answer "first" and then "again". The result depends on the
        // rows being handled in the order they were inserted.
        QVERIFY(addPush(f, kGroupChatOnServer, 9001, kPushTimeMs,
                        decryptable(f, "first", decrypted(f.peerHash(), 42, "", "first"))));
        QVERIFY(addPush(f, kGroupChatOnServer, 9001, kPushTimeMs,
                        decryptable(f, "again", decrypted(f.peerHash(), 42, "", "again"))));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        f.model->processPushMessages();
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        // The first push is announced as added and the second as changed with the same id, so a
        // listener never sees two messages.
        QCOMPARE(added.size(), 1);
        QCOMPARE(changed.size(), 1);
        const qint64 id = added.at(0).at(1).toLongLong();
        QCOMPARE(changed.at(0).at(1).toLongLong(), id);
        const auto stored = f.readStored(id);
        QCOMPARE(stored->text, QStringLiteral("again"));
        QVERIFY(stored->pushFlag1);
        QVERIFY(cacheModeWasOn(f));
    }

    // The message itself, once downloaded, takes the placeholder's place and id.
    void downloadedMessageReplacesThePlaceholder()
    {
        MessagesModelFixture f;
        f.chats->addChat(kGroupChat, kGroupChatOnServer);
        QVERIFY(addPush(f, kGroupChatOnServer, 10042, kPushTimeMs,
                        decryptable(f, "payload", decrypted(f.peerHash(), 42, "", "pushed"))));
        f.model->processPushMessages();
        // The id is taken before the download to prove later that the row was updated in place.
        // The spies below start only now, which leaves out the placeholder's own added signal.
        const qint64 placeholder = f.model->getMessageBySenderMessageId(f.peerHash(), 42)->id;
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        f.model->onMessageReceivedNotify(0, f.incoming(42, f.peerHash(), kGroupChatOnServer, "downloaded"), false);
        QCOMPARE(added.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(1).toLongLong(), placeholder);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        const auto stored = f.readStored(placeholder);
        QCOMPARE(stored->text, QStringLiteral("downloaded"));
        // A cleared flag is what tells the real message from a placeholder, since the id stays the
        // same.
        QVERIFY(!stored->pushFlag1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition, as done below.
ZORBEL_TEST(TstMessagesModelPush)

#include "tst_messages_model_push.moc"
