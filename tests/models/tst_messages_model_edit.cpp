/*
 * Runs message edits through the model and compares what the cached record, the stored row, the
 * fake API's sent list and the signal spies hold afterwards. Each case builds its own fixture, so
 * nothing carries over between rows. A message has two numbers here: the sender's number, 101 in
 * most cases, and the id that storage returns for the row; edits from the peer name the first, the
 * model's own calls the second. Spies are created after the set-up steps, so they count just the
 * signals of the step being checked.
 */
#include "test_registry.h"

#include "log_capture.h"
#include "messages_model_fixture.h"
#include "messages_page_recorder.h"

#include <QDataStream>
#include <QtTest>

// Edits through the real storage and its full-text index: the user's own, stored and sent as an
// edit of the message, and the sender's, which replace the stored text.

namespace {

using Type = CoreApi::MessageType;
using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;
using Status = CoreApi::MessageDeliveryStatus;

// The local and the server id of the same chat differ on purpose of the checks: an outgoing edit
// must carry 500 as chatId and 5 as localChatId, so swapping them fails the comparison.
constexpr qint64 kEditChat = 5;
constexpr qint64 kEditServerChat = 500;
const QByteArray kEditRemoved = "com.zorbel.removedmessage";
// An own removal uses both types: this one is what the stored row and the cached record end up
// with, while the one without the suffix goes out to the peer. A received removal keeps the type
// it was sent with.
const QByteArray kEditHidden = "com.zorbel.removedmessagehidden";
const QByteArray kText = "com.zorbel.textmessage";

// A preview as a sender's edit carries it, without a signature: kept, unverified.
QByteArray unsignedPreview(const QString &url)
{
    CoreApi::MessagePreviewInfo preview;
    preview.url = url;
    preview.normalizedUrl = url;
    preview.title = QStringLiteral("Example");
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version is part of the byte format. Pinning it keeps these bytes the same
    // whichever Qt the tests are built with.
    stream.setVersion(QDataStream::Qt_5_4);
    stream << preview;
    return bytes;
}

// The peer's edit of its message 101: the new text, the type and an edit time.
CoreApi::ApiV2::DownloadedMessage peerEdit(const MessagesModelFixture &f, const QByteArray &text,
                                           const QByteArray &mimeType = kText)
{
    CoreApi::ApiV2::DownloadedMessage edit = f.incoming(101, f.peerHash(), 0, text);
    edit.mimeType = mimeType;
    // A fixed time, so that receivedEdit can compare editedDateTime with it exactly instead of
    // allowing for the clock.
    edit.messageTime = QDateTime::fromMSecsSinceEpoch(1700000600000, Qt::UTC);
    return edit;
}

} // namespace

// The class is declared in a .cpp file, so the .moc include at the end of the file is what brings
// in its meta-object code; without it the slots would not link.
class TstMessagesModelEdit : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can record only argument types that the meta-type system knows. The name is
    // spelled out because qint64 is a typedef, and a lookup by name needs the spelling that a
    // signal uses.
    void initTestCase() { qRegisterMetaType<QList<qint64>>("QList<qint64>"); }

    void ownEdit_data()
    {
        // An empty expectedEntity means the row makes no claim about detected entities; empty
        // entities means the caller passed none, and the stored ones are then not compared with
        // them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entities");
        QTest::addColumn<bool>("emptyType");
        QTest::addColumn<QString>("expectedEntity");
        // The caller gives no entities, yet the stored ones must contain InlineUrl: the model
        // finds the link in the text itself.
        QTest::newRow("entities detected")
            << QStringLiteral("see https://example.com now") << QByteArray() << false << QStringLiteral("InlineUrl");
        // The entity covers characters 0 to 3, the word "bold". It is compared with the stored
        // value byte for byte, so the JSON has to be written in the same compact form.
        QTest::newRow("entities given") << QStringLiteral("bold words")
                                        << TextEntity::listToJson({TextEntity::createTextUrl(
                                                                      0, 4, QStringLiteral("https://bold.example"))},
                                                                  TextEntity::Compact)
                                        << false << QString();
        QTest::newRow("empty type is text") << QStringLiteral("plain") << QByteArray() << true << QString();
    }

    // Stored in one go, then sent as an edit of the message on the server, quietly.
    void ownEdit()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entities);
        QFETCH(bool, emptyType);
        QFETCH(QString, expectedEntity);
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        chat.senderDisplayName = QStringLiteral("Me here");
        const qint64 id = f.storeInChat(kEditChat, 101, Type::Sent);
        // Taken before the edit and checked after it through the same pointer, which shows that
        // the model changes the cached record in place. Views holding the record see the new text
        // without asking for it again.
        MessagesModelFixture::MessagePtr message = f.model->getMessageById(id);
        QVERIFY(message);
        // The edit time is the local clock less this delta. With 60000 the stored time lies about
        // a minute behind the current one, so msecsTo gives roughly 60000; the check below
        // subtracts that and allows five seconds for a slow run.
        f.api->timeDelta = 60000;
        QSignalSpy edited(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);

        // The two entry points report success in opposite ways: editMessageInternal returns true,
        // editMessage returns 0 and a non-zero code on refusal. Only the internal one takes a
        // type, and an empty type must end up stored and sent as a plain text message.
        if (emptyType)
            QVERIFY(f.model->editMessageInternal(message, text, entities, QByteArray()));
        else
            QCOMPARE(f.model->editMessage(id, text, entities), 0);

        const auto stored = f.readStored(id);
        QCOMPARE(stored->text, text);
        QVERIFY(stored->edited);
        QVERIFY(qAbs(stored->editedDateTime.msecsTo(QDateTime::currentDateTime()) - 60000) < 5000);
        QCOMPARE(stored->content.fileMimeType, kText);
        if (!entities.isEmpty())
            QCOMPARE(stored->textEntities, entities);
        if (!expectedEntity.isEmpty())
            QVERIFY2(stored->textEntities.contains(expectedEntity.toUtf8()), stored->textEntities.constData());
        QCOMPARE(message->text, text);
        QVERIFY(message->edited);
        QCOMPARE(message->textEntities, stored->textEntities);

        // One edit makes one outgoing message, with no separate send for the detected link.
        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.mimeType, kText);
        QCOMPARE(sent.attributes.senderDisplayName, QByteArray("Me here"));
        // The edit takes no number of its own: it goes out under the number of the message it
        // changes, and editMessageId repeats that number to mark it as an edit.
        QCOMPARE(sent.attributes.senderMessageId, qint64(101));
        QCOMPARE(sent.attributes.editMessageId, qint64(101));
        QCOMPARE(sent.attributes.chatId, kEditServerChat);
        QCOMPARE(sent.attributes.localChatId, kEditChat);
        // Zero means not forwarded; a forwarded message carries 1 here, and notEdited shows that
        // such a message is refused.
        QCOMPARE(sent.attributes.messageAttributes, qint64(0));
        QVERIFY(!sent.attributes.isGroupChat);
        QVERIFY(sent.attributes.secretChat);
        QVERIFY(sent.attributes.previewUrl.isEmpty());
        QCOMPARE(sent.destination.senderHash, f.myHash());
        // The user's own hash is the sender and is not among the receivers.
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.peerHash()});
        QVERIFY(sent.destination.noPush);
        // The content travels encoded, so it is decoded before the comparison rather than matched
        // as raw bytes.
        const messagedata::Decoded decoded = messagedata::decode(sent.attributes.content, {});
        QCOMPARE(decoded.text, text);
        // An edit does not go out with priority, unlike a forwarded text, which does.
        QVERIFY(!sent.priority);

        // The signal's arguments are the local chat id, then the storage id of the message, not
        // the sender's number 101.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.at(0).at(0).toLongLong(), kEditChat);
        QCOMPARE(edited.at(0).at(1).toLongLong(), id);
        // It is the chat's last message.
        QCOMPARE(lastChanged.size(), 1);
        QCOMPARE(lastChanged.at(0).at(1).toLongLong(), id);
    }

    // Stored hidden here, sent as a removal, and not shown as an edit.
    void ownRemoval()
    {
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        const qint64 id = f.storeInChat(kEditChat, 101, Type::Sent);
        MessagesModelFixture::MessagePtr message = f.model->getMessageById(id);
        QSignalSpy edited(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);

        // The caller passes the plain removal type, and the model splits it: hidden for the row
        // and the cached record, unchanged for the outgoing message.
        QVERIFY(f.model->editMessageInternal(message, QStringLiteral("*removed*"), QByteArray("[]"), kEditRemoved));

        QCOMPARE(f.readStored(id)->content.fileMimeType, kEditHidden);
        QCOMPARE(message->content.fileMimeType, kEditHidden);
        QCOMPARE(f.api->sentMessages().size(), 1);
        QCOMPARE(f.api->sentMessages().first().attributes.mimeType, kEditRemoved);
        // The type decides this, not the call: the same editMessageInternal with a text type
        // raises both signals, although the message is the chat's last one in both tests.
        QVERIFY(edited.isEmpty());
        QVERIFY(lastChanged.isEmpty());
    }

    // How the edit's upload ends decides the text: a refusal (the last failed attempt) puts back
    // what the message read before, with the failure on it; a post keeps the edit, and a later
    // failure of the message's uploads changes the text no more; a private note's edit, which no
    // device receives, stays as it is.
    void theEndOfAnEditsUploadDecidesTheText_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<int>("edits");
        QTest::addColumn<QList<int>>("ends");
        QTest::addColumn<bool>("putBack");
        QTest::addColumn<int>("status");
        const int failed = int(Api::ReceiverDeviceError);
        // A marker, not an API result. The loop in the test takes a negative number as a completed
        // upload and hands other numbers to onErrorOccurred, so a result code listed in a row must
        // not be negative.
        const int posted = -1;
        QTest::newRow("refused") << false << false << 1 << QList<int> {failed} << true << int(Status::Error);
        // As the upload queue's writes leave it when they drop the refused upload.
        QTest::newRow("refused, the storage's transaction open")
            << false << true << 1 << QList<int> {failed} << true << int(Status::Error);
        // After "edit 1" and "edit 2" are both stored, one refusal must bring back "message 101",
        // not "edit 1". The text to restore is therefore the one from before the first unposted
        // edit, and a second edit must not overwrite it.
        QTest::newRow("edited twice, refused")
            << false << false << 2 << QList<int> {failed} << true << int(Status::Error);
        QTest::newRow("posted") << false << false << 1 << QList<int> {posted} << false << int(Status::Uploaded);
        // The post settles the edit, so the text from before it is no longer restored. The later
        // failure still shows as status Error while the text stays "edit 1".
        QTest::newRow("posted, then a failure")
            << false << false << 1 << QList<int> {posted, failed} << false << int(Status::Error);
        // This result code is no failure for a private chat: the text stays, and the status
        // becomes Read instead of Error.
        QTest::newRow("private note") << true << false << 1 << QList<int> {int(Api::EmptyOwnCertificatesInPrivateChat)}
                                      << false << int(Status::Read);
    }

    void theEndOfAnEditsUploadDecidesTheText()
    {
        QFETCH(bool, isPrivate);
        QFETCH(bool, inTransaction);
        QFETCH(int, edits);
        QFETCH(QList<int>, ends);
        QFETCH(bool, putBack);
        QFETCH(int, status);
        MessagesModelFixture f;
        // singleChat returns a reference to the chat's data, so the flag is set in the fixture
        // itself, before the message is stored and edited.
        f.singleChat(kEditChat, kEditServerChat, f.peerHash()).isPrivate = isPrivate;
        const qint64 id = f.storeInChat(kEditChat, 101, Type::Sent);
        for (int edit = 1; edit <= edits; ++edit)
            QCOMPARE(f.model->editMessage(id, QStringLiteral("edit %1").arg(edit), QByteArray()), 0);
        const QString edited = QStringLiteral("edit %1").arg(edits);
        // Created after the edits, so that it counts only what the end of the upload announces.
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        // The model's writes then happen inside a transaction that somebody else opened. Putting
        // the text back must work there and leave the transaction open, or the commit below would
        // have nothing to commit and fail.
        if (inTransaction)
            QVERIFY(f.storage->beginTransaction());
        for (const int end : ends) {
            // The upload is named by the sender's number 101 in both callbacks, not by the storage
            // id; the model has to find the row from it.
            if (end < 0)
                f.model->onUploadingComplete(101, QDateTime::currentDateTime());
            else
                f.model->onErrorOccurred(Api::OperationType::Upload, 101, Api::Result(end), f.myHash());
        }
        if (inTransaction)
            QVERIFY(f.storage->commitTransaction());

        const auto record = f.model->getMessageById(id);
        const auto stored = f.readStored(id);
        // Cache and storage are checked alike, since a restore that reached just one of them would
        // show a different text after the record is loaded again.
        for (const auto &[where, message] : {std::pair {"cached", record}, std::pair {"stored", stored}}) {
            QVERIFY2(message, where);
            QCOMPARE(message->text, putBack ? QStringLiteral("message 101") : edited);
            // Putting the text back also clears the edited mark, so a refused edit leaves no trace
            // besides the Error status.
            QCOMPARE(message->edited, !putBack);
            QCOMPARE(message->content.fileMimeType, kText);
            QCOMPARE(message->deliveryStatus, Status(status));
        }
        // Announced, so that its bubble reads the text before the edit again.
        QCOMPARE(changed.size(), putBack ? 1 : 0);
    }

    void notEdited_data()
    {
        QTest::addColumn<int>("kind");
        // Code 1 stands for an id that is not found, 3 for a message that exists but may not be
        // edited.
        QTest::addColumn<int>("result");
        QTest::newRow("unknown id") << 0 << 1;
        QTest::newRow("forwarded") << 1 << 3;
        QTest::newRow("another's message") << 2 << 3;
    }

    void notEdited()
    {
        QFETCH(int, kind);
        QFETCH(int, result);
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        qint64 id = 9999;
        if (kind == 1) {
            id = f.storeInChat(kEditChat, 101, Type::Sent);
            // The mark is set on the cached record alone, not in storage, which works because
            // getMessageById hands out the shared record that editMessage then looks at. The value
            // 1 is the forwarded mark.
            f.model->getMessageById(id)->attributes = 1;
        } else if (kind == 2) {
            id = f.storeInChat(kEditChat, 101, Type::Incoming);
        }
        QSignalSpy edited(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);

        QCOMPARE(f.model->editMessage(id, QStringLiteral("changed"), QByteArray()), result);

        QVERIFY(f.api->sentMessages().isEmpty());
        QVERIFY(edited.isEmpty());
        // With kind 0 there is no row to read: 9999 was never stored, so only the missing send and
        // signal can be checked.
        if (kind != 0) {
            QCOMPARE(f.readStored(id)->text, QStringLiteral("message 101"));
            QVERIFY(!f.readStored(id)->edited);
            QCOMPARE(f.model->getMessageById(id)->text, QStringLiteral("message 101"));
        }
    }

    void receivedEdit_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("previews"); // 0 none, 1 the first, 2 a second one, 3 the first again
        QTest::addColumn<bool>("edited");
        // Separate from edited because a removal sets the stored edited flag but is announced as a
        // plain change, not as an edit.
        QTest::addColumn<bool>("shownAsEdit");
        QTest::newRow("text") << kText << QByteArray("fixed typo") << 0 << true << true;
        QTest::newRow("removal") << kEditRemoved << QByteArray("*removed*") << 0 << true << false;
        QTest::newRow("first preview") << kText << QByteArray("https://example.com") << 1 << false << false;
        QTest::newRow("second preview") << kText << QByteArray("https://example.com") << 2 << true << true;
        QTest::newRow("first preview again") << kText << QByteArray("https://example.com") << 3 << false << false;
        QTest::newRow("first preview, new text")
            << kText << QByteArray("https://example.com, see") << 4 << true << true;
    }

    // A sender's side adds a link preview as an edit: the first one is not the sender's edit.
    void receivedEdit()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, text);
        QFETCH(int, previews);
        QFETCH(bool, edited);
        QFETCH(bool, shownAsEdit);
        MessagesModelFixture f;
        const QList<qint64> ids = f.timeline(kEditChat, kEditServerChat, {101});
        const qint64 id = ids.first();
        // Cached, and so the chat's last message.
        QVERIFY(f.model->getMessageById(id));
        // The message holds a preview already: another one, or the same one that its post carried.
        if (previews >= 2)
            f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>([&] {
                auto first = peerEdit(f, previews == 4 ? QByteArray("https://example.com") : text);
                first.previewData = unsignedPreview(previews == 2 ? QStringLiteral("https://example.com")
                                                                  : QStringLiteral("https://example.com/page"));
                return first;
            }()));
        QSignalSpy editedSpy(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);

        auto edit = peerEdit(f, text, mimeType);
        if (previews > 0)
            edit.previewData = unsignedPreview(QStringLiteral("https://example.com/page"));
        f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(edit));

        const auto message = f.model->getMessageById(id);
        QCOMPARE(message->text, QString::fromUtf8(text));
        QCOMPARE(message->edited, edited);
        // The time is taken over even when the edit only adds the first preview, so a valid
        // editedDateTime does not mean that the message counts as edited; the flag alone tells
        // that.
        QCOMPARE(message->editedDateTime, edit.messageTime);
        // A received removal keeps its type in the record and the row, where the user's own
        // removal would be stored as hidden.
        QCOMPARE(message->content.fileMimeType, mimeType);
        const auto stored = f.readStored(id);
        QCOMPARE(stored->text, QString::fromUtf8(text));
        QCOMPARE(stored->edited, edited);
        QCOMPARE(stored->content.fileMimeType, mimeType);
        if (previews > 0) {
            QVERIFY(stored->preview);
            QCOMPARE(stored->preview->url, QStringLiteral("https://example.com/page"));
        }
        // Exactly one of the two signals comes: callbackMessageEdited for a visible edit,
        // callbackMessageChanged for a removal or a first preview. Listeners that need each update
        // must watch both.
        QCOMPARE(editedSpy.size(), shownAsEdit ? 1 : 0);
        QCOMPARE(changed.size(), shownAsEdit ? 0 : 1);
        // Raised once in either case, even for a removal, which differs from the user's own
        // removal, where the last message is not announced.
        QCOMPARE(lastChanged.size(), 1);
        QCOMPARE(lastChanged.at(0).at(1).toLongLong(), id);
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    void receivedEditIgnored_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("unknown message") << false;
        QTest::newRow("hidden removed message") << true;
    }

    void receivedEditIgnored()
    {
        QFETCH(bool, hidden);
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        // The edit names number 101. In the hidden row that message exists under the hidden type;
        // in the other row only 102 is stored, so 101 cannot be found.
        const qint64 id
            = hidden ? f.storeIncoming(kEditChat, 101, f.peerHash(), kEditHidden) : f.storeInChat(kEditChat, 102);
        QSignalSpy editedSpy(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);
        // The rule switches the category's warnings on and has to be in place before the call, as
        // the check below counts the captured lines.
        LogCapture log(QStringLiteral("c.mesgs.md.warning=true"));

        f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(peerEdit(f, "new")));

        const auto stored = f.readStored(id);
        QVERIFY(stored->text != QStringLiteral("new"));
        QVERIFY(!stored->edited);
        QVERIFY(editedSpy.isEmpty());
        QVERIFY(changed.isEmpty());
        const QStringList warnings
            = log.lines.filter(QStringLiteral("Received chat message edit event, message not found"));
        // A hidden message is found and skipped without a word; only a message that is really
        // absent is logged.
        QCOMPARE(warnings.size(), hidden ? 0 : 1);
    }

    void earlyEditWaitsForItsMessage_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("inPack");
        QTest::newRow("the sender's preview") << true << false;
        QTest::newRow("the sender's preview, the message in a pack") << true << true;
        QTest::newRow("a new text") << false << false;
    }

    // The receive road may hand over an edit before the message close ahead of it is stored (the
    // sender's preview follows its post at once): it is applied once the message is there.
    void earlyEditWaitsForItsMessage()
    {
        QFETCH(bool, preview);
        QFETCH(bool, inPack);
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        const QByteArray link("https://example.com/page");
        auto edit = peerEdit(f, preview ? link : QByteArray("fixed typo"));
        if (preview)
            edit.previewData = unsignedPreview(QString::fromUtf8(link));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy editedSpy(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(edit));
        // An early edit must not create the message itself. Until the post arrives, the lookup by
        // sender and number finds nothing.
        QVERIFY(!f.model->getMessageBySenderMessageId(f.peerHash(), 101));
        // The last argument says that more messages of the pack follow. When it is true, message
        // 102 comes after with false and closes the pack.
        f.model->onMessageReceivedNotify(0, f.incoming(101, f.peerHash(), 0, link), inPack);
        if (inPack)
            f.model->onMessageReceivedNotify(0, f.incoming(102, f.peerHash()), false);

        // The edit is applied some time after the message arrives, hence the wait. The sum covers
        // both outcomes, since a preview is announced as a change and a new text as an edit, and
        // it must reach one, not two.
        QTRY_COMPARE(editedSpy.size() + changed.size(), 1);
        const auto message = f.model->getMessageBySenderMessageId(f.peerHash(), 101);
        QVERIFY(message);
        const auto stored = f.readStored(message->id);
        QCOMPARE(stored->text, QString::fromUtf8(preview ? link : QByteArray("fixed typo")));
        // The rule for a first preview holds for a delayed edit too: the text is the same link as
        // in the post, so the message is not marked edited.
        QCOMPARE(stored->edited, !preview);
        QCOMPARE(message->edited, !preview);
        QCOMPARE(bool(stored->preview), preview);
        QCOMPARE(editedSpy.size(), preview ? 0 : 1);
        // Counts the messages alone, 101 and, in a pack, 102; applying the edit does not add the
        // message a second time.
        QCOMPARE(added.size(), inPack ? 2 : 1);
    }

    void earlyEditKeptOverARestart_data()
    {
        QTest::addColumn<bool>("withAPage");
        QTest::newRow("the message comes live") << false;
        QTest::newRow("the message comes with a page of the history") << true;
    }

    // An edit that came before its message is stored: a restart keeps it, and it is applied when
    // the message comes, by whichever road.
    void earlyEditKeptOverARestart()
    {
        QFETCH(bool, withAPage);
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(peerEdit(f, "fixed typo")));
        QCOMPARE(f.rows(QStringLiteral("EarlyEdits")), qint64(1));
        f.restartModel();
        // A spy is tied to the object it was made with, so it must be created from the model that
        // exists after the restart.
        QSignalSpy editedSpy(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);

        if (withAPage) {
            PageRecorder pages;
            f.model->requestChatMessagesFromLastV2(9, kEditChat, 0, 10, pages.delegate());
            // The answer below is matched by request number 9, so the request has to reach the API
            // before it is answered.
            QTRY_VERIFY(!f.api->pageRequests().isEmpty());
            CoreApi::ApiV2::DownloadedMessage fetched = f.fetched(101);
            // The page brings the message as first posted, "fixd typo". Only the kept edit can
            // turn it into "fixed typo", so the final text proves that the edit was applied.
            fetched.content = f.incoming(101, f.peerHash(), 0, "fixd typo").content;
            f.api->answerPage(9, CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult::Success,
                              {fetched});
        } else {
            f.model->onMessageReceivedNotify(0, f.incoming(101, f.peerHash(), 0, "fixd typo"), false);
        }

        QTRY_COMPARE(editedSpy.size(), 1);
        const auto message = f.model->getMessageBySenderMessageId(f.peerHash(), 101);
        QVERIFY(message);
        QCOMPARE(f.readStored(message->id)->text, QStringLiteral("fixed typo"));
        QVERIFY(f.readStored(message->id)->edited);
        // Applying the edit also removes its row, so it is not applied again and does not count
        // towards the limit on kept edits.
        QCOMPARE(f.rows(QStringLiteral("EarlyEdits")), qint64(0));
    }

    // Edits whose messages never come are bounded: a hundred are kept, the earliest going first,
    // and one kept for a week is dropped at the next one kept.
    void earlyEditsForMessagesThatNeverCome()
    {
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        // Eight days back in milliseconds, past the one-week limit. The LL suffix makes the
        // product 64-bit; 691200000 would still fit in an int, but larger spans would not.
        const qint64 weekAgo = QDateTime::currentMSecsSinceEpoch() - 8LL * 24 * 60 * 60 * 1000;
        QVERIFY(f.storage->keepEarlyEdit(f.peerHash(), 7, QByteArray("old"), weekAgo, 100));
        // The loop sends 101 edits, 1001 to 1101. Keeping the first one drops number 7 for its
        // age; keeping the last one would make 101 rows, so 1001, the earliest, goes and 100
        // remain.
        for (qint64 id = 1001; id <= 1101; ++id) {
            CoreApi::ApiV2::DownloadedMessage edit = peerEdit(f, "never mind");
            // peerEdit numbers its message 101, so each edit needs its own number here to be kept
            // as a separate row.
            edit.metaSenderMessageId = id;
            f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(edit));
        }
        QCOMPARE(f.rows(QStringLiteral("EarlyEdits")), qint64(100));
        QVERIFY(f.storage->takeEarlyEdit(f.peerHash(), 7).isEmpty());
        QVERIFY(f.storage->takeEarlyEdit(f.peerHash(), 1001).isEmpty());
        QVERIFY(!f.storage->takeEarlyEdit(f.peerHash(), 1101).isEmpty());
        // A kept edit that does not read is dropped when its message comes; the message stays as sent.
        QVERIFY(f.storage->keepEarlyEdit(f.peerHash(), 101, QByteArray("\x00\x01"), weekAgo + 1, 100));
        f.model->onMessageReceivedNotify(0, f.incoming(101, f.peerHash(), 0, "as sent"), false);
        QTRY_VERIFY(f.storage->takeEarlyEdit(f.peerHash(), 101).isEmpty());
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 101)->text, QStringLiteral("as sent"));
    }

    // Replies to the edited message, named by its sender's pair, are told; a reply to another
    // sender's message of the same number is not.
    void repliesLearnOfTheEdit()
    {
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        const qint64 id = f.storeInChat(kEditChat, 101, Type::Sent);
        QCOMPARE(f.readStored(id)->senderMessageId, qint64(101));
        // Stores a reply from the peer and returns its storage id, or 0 when storage refuses it.
        // The number also shifts the time by as many seconds, so 201 and 202 get different times.
        const auto storeReply = [&](qint64 senderMessageId, const QByteArray &quotedSender) {
            LocalMessagesStorageInterface::_MessageData data;
            data.chatId = kEditChat;
            data.text = QStringLiteral("reply");
            data.dateTime = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC).addSecs(senderMessageId);
            data.senderHash = f.peerHash();
            data.senderMessageId = senderMessageId;
            data.replyMessageId = 101;
            data.replyMessageSenderHash = quotedSender;
            qint64 replyId = 0;
            return f.storage->addNewMessage(data, replyId, false) ? replyId : 0;
        };
        const qint64 reply = storeReply(201, f.myHash());
        QVERIFY(reply > 0);
        // Both replies quote number 101 and differ only in the quoted sender. Numbers are unique
        // per sender only, so a lookup by number alone would announce this reply as well.
        QVERIFY(storeReply(202, f.peerHash()) > 0);
        QSignalSpy replies(f.model.get(), &UserMessagesModelInterface::callbackMessageReplyContentChanged);

        QCOMPARE(f.model->editMessage(id, QStringLiteral("changed"), QByteArray()), 0);

        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.at(0).at(0).toLongLong(), kEditChat);
        QCOMPARE(replies.at(0).at(1).toLongLong(), reply);
    }

    // The full-text index follows the edit; the type query answers as the storage does.
    void searchesFollowTheStorage()
    {
        MessagesModelFixture f;
        f.singleChat(kEditChat, kEditServerChat, f.peerHash());
        const qint64 id = f.storeInChat(kEditChat, 101, Type::Sent);
        // Written straight to storage, past the model, so the index starts with a known text and
        // nothing is sent.
        QVERIFY(f.storage->updateText(id, QStringLiteral("old wording"), QByteArray(), false));
        const qint64 image = f.storeIncoming(kEditChat, 102, f.peerHash(), "com.zorbel.imagemessage");
        QList<qint64> found;
        QVERIFY(f.model->searchChatMessages(kEditChat, QStringLiteral("wording"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {id});

        QCOMPARE(f.model->editMessage(id, QStringLiteral("new phrasing"), QByteArray()), 0);

        // The result list is an output argument reused between searches; clearing it keeps an
        // earlier hit from being taken for a new one.
        found.clear();
        QVERIFY(f.model->searchChatMessages(kEditChat, QStringLiteral("wording"), 0, 10, found));
        QVERIFY(found.isEmpty());
        // "phras" is only the start of "phrasing", so the index has to match by prefix as well as
        // follow the edit.
        QVERIFY(f.model->searchChatMessages(kEditChat, QStringLiteral("phras"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {id});
        QList<qint64> images;
        QVERIFY(f.model->getChatMessagesWithMimeType(kEditChat, "com.zorbel.imagemessage", 0, 10, images));
        QCOMPARE(images, QList<qint64> {image});
        images.clear();
        // A start id is exclusive: beginning at the image itself leaves it out, while 0 above sets
        // no bound and returns it.
        QVERIFY(f.model->getChatMessagesWithMimeType(kEditChat, "com.zorbel.imagemessage", image, 10, images));
        QVERIFY(images.isEmpty());
    }
};

ZORBEL_TEST(TstMessagesModelEdit)

#include "tst_messages_model_edit.moc"
