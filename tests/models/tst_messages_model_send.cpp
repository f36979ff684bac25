/*
 * Sends messages through the model that MessagesModelFixture sets up and checks both ends of the
 * road: the row left in storage and the request that f.api recorded. Most tests add a chat to the
 * fake chat list, adjust the returned entry, call sendChatMessage and read back through readStored
 * and sentMessages. Two call makeMessageData directly and look at the payload bytes, one passes a
 * hand-filled MessageDataInternal to sendChatMessageInternal, and one sends by a contacts signal
 * alone. Chat data must be in place before the send, since the expected attributes and receivers
 * come from it.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QDataStream>
#include <QtTest>

// The outgoing road of a text message: stored with its statuses before the service sees it, then
// handed over with the recorded attributes and destination.

namespace {

using SendResult = UserMessagesModelInterface::SendResult;

// Builds the expected binary part of a payload independently of makeMessageData, so that the
// comparison does not test the encoder against itself. The callback streams the fields in the
// order they should appear.
QByteArray tagged(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version decides how later values are encoded, so it is fixed before the callback writes
    // anything; Qt's default would change with the Qt release.
    stream.setVersion(QDataStream::Qt_5_4);
    write(stream);
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. Each test builds its own fixture, so row counts and recorded
// sends start from nothing.
class TstMessagesModelSend : public QObject
{
    Q_OBJECT

private slots:
    void storesThenSends()
    {
        MessagesModelFixture f;
        // The chat is 5 locally and 500 on the service. The two numbers differ so that a swap of
        // chatId and localChatId in the attributes would show.
        FakeChatInfo::Chat &chat = f.singleChat(5, 500, f.peerHash());
        chat.senderDisplayName = QStringLiteral("Me here");
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.api->timeDelta = 60000;

        qint64 id = 0;
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("hello"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), &id),
                 SendResult::Sent);
        QVERIFY(id > 0);
        QCOMPARE(added.size(), 1);
        // The second argument of the signal is the message id, the same one handed back through
        // the out parameter.
        QCOMPARE(added.at(0).at(1).toLongLong(), id);

        const auto stored = f.readStored(id);
        // QVERIFY leaves the test on failure, so the dereferences below are reached only when the
        // row exists.
        QVERIFY(stored);
        QCOMPARE(stored->text, QStringLiteral("hello"));
        // For an outgoing message the sender's id is the local row id; the service must be given
        // that same number, as checked further down.
        QCOMPARE(stored->senderMessageId, id);
        QCOMPARE(stored->senderHash, f.myHash());
        QCOMPARE(stored->type, CoreApi::MessageType::Sent);
        // Sent as a result means handed to the service, not delivered: the row still says
        // Uploading afterwards.
        QCOMPARE(stored->deliveryStatus, CoreApi::MessageDeliveryStatus::Uploading);
        QCOMPARE(stored->contentState, CoreApi::MessageContentState::Absent);
        // The server's clock is a minute ahead of ours: the message is dated a minute back.
        QVERIFY(qAbs(stored->dateTime.msecsTo(QDateTime::currentDateTime()) - 60000) < 5000);

        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.textmessage"));
        QCOMPARE(sent.attributes.senderDisplayName, QByteArray("Me here"));
        QCOMPARE(sent.attributes.senderMessageId, id);
        QCOMPARE(sent.attributes.chatId, qint64(500));
        QCOMPARE(sent.attributes.localChatId, qint64(5));
        QVERIFY(!sent.attributes.isGroupChat);
        QVERIFY(sent.attributes.secretChat);
        QCOMPARE(sent.destination.senderHash, f.myHash());
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.peerHash()});
        QVERIFY(!sent.destination.noPush);
        QVERIFY(!sent.priority);
        // The text ends with a zero byte in the payload. The length 6 is given explicitly because
        // a QByteArray made from the bare literal would stop at that zero and leave the terminator
        // unchecked.
        QVERIFY(sent.attributes.content.startsWith(QByteArray("hello\0", 6)));
    }

    // A chat whose service id is 0 cannot be sent to, and the refusal must come before any effect:
    // no row, no signal, no request.
    void noServerIdStoresNothing()
    {
        MessagesModelFixture f;
        f.singleChat(5, 0, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        qint64 id = -1;
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("hi"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), &id),
                 SendResult::NotStored);
        // The out parameter keeps the caller's value when nothing was stored, so it means
        // something only after a successful result.
        QCOMPARE(id, qint64(-1));
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QVERIFY(f.api->sentMessages().isEmpty());
        QVERIFY(added.isEmpty());
    }

    void messageData_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<bool>("mention");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("plain") << qint64(0) << false << QByteArray();
        // The reply tail is 17 bytes: one for the tag, eight for the id, then "peer" as a
        // four-byte length and four characters.
        QTest::newRow("reply") << qint64(17) << false
                               << tagged([](QDataStream &s) { s << qint8(1) << qint64(17) << QByteArray("peer"); });
    }

    // Against bytes built by hand.
    void messageData()
    {
        QFETCH(qint64, replyId);
        QFETCH(QByteArray, tail);
        MessagesModelFixture f;
        // Filled beforehand to show that a message without entities leaves the caller's list as it
        // was, neither cleared nor extended.
        QList<QByteArray> mentioned {"stale"};
        const QByteArray data = f.model->makeMessageData(QStringLiteral("héllo"), "peer", replyId, QByteArray(),
                                                         QByteArray(), &mentioned);
        // The accented letter takes two bytes in UTF-8, so the text is 6 bytes and the plain
        // payload 7 with its terminator; the reply row comes to 24.
        QCOMPARE(data, QStringLiteral("héllo").toUtf8() + '\0' + tail);
        QCOMPARE(mentioned, QList<QByteArray> {"stale"});
    }

    // A mention leaves with the contact's login hash in place of the local id.
    void mentionCarriesTheHash()
    {
        MessagesModelFixture f;
        const qint64 peer = f.contacts->getId(f.peerHash());
        QVERIFY(peer > 0);
        // In "hi Bob" the name begins at index 3 and ends before index 6.
        const QByteArray entities
            = TextEntity::listToJson({TextEntity::createContactMention(3, 6, peer)}, TextEntity::Compact);
        QList<QByteArray> mentioned;
        const QByteArray data
            = f.model->makeMessageData(QStringLiteral("hi Bob"), QByteArray(), 0, entities, QByteArray(), &mentioned);
        QCOMPARE(mentioned, QList<QByteArray> {f.peerHash()});
        const messagedata::Decoded decoded = messagedata::decode(data, {});
        QCOMPARE(decoded.text, QStringLiteral("hi Bob"));
        QVERIFY(decoded.hasEntities);
        QVERIFY2(decoded.textEntities.contains(f.peerHash().toHex()), decoded.textEntities.constData());
        // Six characters, the terminator and the tag byte 3 make the 8 bytes compared: the
        // entities follow the text directly when there is no reply.
        QVERIFY(data.startsWith(QByteArray("hi Bob\0\x03", 8)));
    }

    // A reply names the replied message by its sender's id, not by its local one.
    void replyNamesTheSendersId()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        const qint64 replied = f.storeIncoming(5, 17, f.peerHash());
        // If the local id happened to be 17 too, the checks below could not tell which of the two
        // ids was sent.
        QVERIFY(replied > 0 && replied != 17);
        CoreApi::SendOptions options;
        options.replyToMessageId = replied;
        qint64 id = 0;
        QCOMPARE(
            f.model->sendChatMessage(5, QStringLiteral("re"), QStringLiteral("com.zorbel.textmessage"), options, &id),
            SendResult::Sent);
        const messagedata::Decoded decoded = messagedata::decode(f.api->sentMessages().first().attributes.content, {});
        QCOMPARE(decoded.replyMessageId, qint64(17));
        QCOMPARE(decoded.replySenderHash, f.peerHash());
        // The stored row holds the sender's id as well, not the local id given in the options.
        QCOMPARE(f.readStored(id)->replyMessageId, qint64(17));
    }

    void previewAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("generate");
        QTest::addColumn<QByteArray>("previewUrl");
        // The scheme is recognised in any case, and the address is passed on exactly as typed, not
        // lowered.
        QTest::newRow("one link in capitals")
            << QStringLiteral("HTTPS://Example.COM/A") << true << QByteArray("HTTPS://Example.COM/A");
        // A preview address is set only when the link is the whole text; a word before it leaves
        // the field empty even though a preview was asked for.
        QTest::newRow("word before") << QStringLiteral("see https://example.com") << true << QByteArray();
        QTest::newRow("not asked") << QStringLiteral("https://example.com") << false << QByteArray();
    }

    void previewAsked()
    {
        QFETCH(QString, text);
        QFETCH(bool, generate);
        QFETCH(QByteArray, previewUrl);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        CoreApi::SendOptions options;
        options.generatePreview = generate;
        // The id pointer may be null when the caller has no use for the id.
        QCOMPARE(f.model->sendChatMessage(5, text, QStringLiteral("com.zorbel.textmessage"), options, nullptr),
                 SendResult::Sent);
        QCOMPARE(f.api->sentMessages().first().attributes.previewUrl, previewUrl);
    }

    void receiversOfAChat_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<int>("ownHashes");
        QTest::newRow("single chat: own hash removed twice") << false << 0;
        QTest::newRow("private chat: own hash kept") << true << 2;
    }

    void receiversOfAChat()
    {
        QFETCH(bool, isPrivate);
        QFETCH(int, ownHashes);
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.singleChat(5, 500, f.peerHash());
        // The own hash is listed twice on purpose: removing just the first match would leave a
        // count of 1, which neither row accepts.
        chat.members = {f.myHash(), f.peerHash(), f.myHash()};
        chat.isPrivate = isPrivate;
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("x"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), nullptr),
                 SendResult::Sent);
        const QList<QByteArray> receivers = f.api->sentMessages().first().destination.receivers;
        QCOMPARE(receivers.count(f.myHash()), ownHashes);
        QVERIFY(receivers.contains(f.peerHash()));
    }

    void groupChatSendsNoReceivers()
    {
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.chats->addChat(7, 700);
        // The group has members, so the empty receiver list below shows that they are left out,
        // not that there were none.
        chat.members = {f.myHash(), f.peerHash()};
        chat.unencrypted = true;
        QCOMPARE(f.model->sendChatMessage(7, QStringLiteral("x"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), nullptr),
                 SendResult::Sent);
        const auto sent = f.api->sentMessages().first();
        QVERIFY(sent.attributes.isGroupChat);
        QVERIFY(!sent.attributes.secretChat);
        QVERIFY(sent.destination.receivers.isEmpty());
    }

    void stickerStoredWithItsType()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        qint64 sticker = 0;
        qint64 text = 0;
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("s"), QStringLiteral("com.zorbel.stickermessage"),
                                          CoreApi::SendOptions(), &sticker),
                 SendResult::Sent);
        QCOMPARE(f.model->sendChatMessage(5, QStringLiteral("t"), QStringLiteral("com.zorbel.textmessage"),
                                          CoreApi::SendOptions(), &text),
                 SendResult::Sent);
        QCOMPARE(f.readStored(sticker)->content.fileMimeType, QByteArray("com.zorbel.stickermessage"));
        // A text row has no type of its own; the model reads it as a text message.
        QVERIFY(f.readStored(text)->content.fileMimeType.isEmpty());
        QCOMPARE(f.model->getMessageById(text)->content.fileMimeType, QByteArray("com.zorbel.textmessage"));
    }

    // The row and its copied preview land together: a copy that fails leaves nothing behind.
    void forwardedPreviewCopyIsAllOrNothing_data()
    {
        QTest::addColumn<bool>("previewsWritable");
        QTest::newRow("copied") << true;
        QTest::newRow("copy fails") << false;
    }

    void forwardedPreviewCopyIsAllOrNothing()
    {
        QFETCH(bool, previewsWritable);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto source = std::make_shared<LocalMessagesStorageInterface::_Message>();
        source->preview = std::make_shared<CoreApi::MessagePreviewInfo>();
        source->preview->url = QStringLiteral("https://example.com");
        source->preview->normalizedUrl = QStringLiteral("https://example.com/");
        // Without the table the preview copy fails while the Messages table still works, so a row
        // count of 0 shows that the message row was not kept on its own.
        if (!previewsWritable)
            QVERIFY(f.run(QStringLiteral("DROP TABLE MessagePreviews")));
        UserMessagesModel::MessageDataInternal data;
        data.text = QStringLiteral("https://example.com");
        data.mimeType = QStringLiteral("com.zorbel.textmessagewithpreview");
        data.attributes = 1;
        data.sourceMessage = source;
        qint64 id = 0;
        QCOMPARE(f.model->sendChatMessageInternal(5, data, &id),
                 previewsWritable ? SendResult::Sent : SendResult::NotStored);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(previewsWritable ? 1 : 0));
        QCOMPARE(f.api->sentMessages().size(), previewsWritable ? 1 : 0);
        // The failing row records no request, and first() must not be called on an empty list.
        if (previewsWritable) {
            const auto sent = f.api->sentMessages().first();
            QVERIFY(sent.priority);
            // The preview is identified by its normalized address, with the trailing slash, while
            // the stored copy keeps the address as it was in the source.
            QCOMPARE(sent.attributes.previewId, QByteArray("https://example.com/"));
            QVERIFY(!sent.attributes.previewData.isEmpty());
            QCOMPARE(f.readStored(id)->preview->url, QStringLiteral("https://example.com"));
        }
    }

    void profileUpdateGoesToOwnDevices()
    {
        MessagesModelFixture f;
        // The request is checked straight after the emit with no event loop in between, so the
        // model has to react within the signal itself.
        emit f.contacts->callbackMyProfileUpdated();
        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.service.profileupdated.v2"));
        QCOMPARE(sent.attributes.content, f.myHash().toHex());
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.myHash()});
        // The notice carries a positive sender id although it leaves no row in Messages, so such
        // an id cannot be assumed to lead to a stored message.
        QVERIFY(sent.attributes.senderMessageId > 0);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
    }
};

ZORBEL_TEST(TstMessagesModelSend)

#include "tst_messages_model_send.moc"
