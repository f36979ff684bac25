/*
 * Checks what the storage keeps beside a message's own row, such as thumbnails shared by reference
 * count, resizes, previews and statuses, and how it holds together when messages are deleted or an
 * insert fails. The failure tests install a trigger that refuses one particular text and then look
 * at what remains, in a pack or outside one. A pack is a single database transaction that the
 * storage opens and closes, and its own begin and commit calls in between do not end it. Table
 * rows are counted directly, since a row left behind by a deleted message would not show in a
 * read.
 */
#include "fake_errors_reports_api.h"
#include "messages_storage_fixture.h"
#include "test_registry.h"

#include <QtTest>

using Fixture = MessagesStorageFixture;
using CoreApi::MessageDeliveryStatus;

namespace {

// Resizes are read back with a message of this kind; stored with a file message they are not.
const QByteArray kImage = QByteArrayLiteral("com.zorbel.imagemessage");

// Derives the values from the index so that rows in the wrong order or swapped columns are
// noticed. For index 1 and prefix "a" that is 200 by 100, format 1, a path ending in a1, download
// size 1001 and file size 1.
QList<ResizeInfoInternal> resizes(int count, const QString &prefix)
{
    QList<ResizeInfoInternal> result;
    for (int i = 0; i < count; ++i) {
        ResizeInfoInternal resize;
        resize.width = 100 * (i + 1);
        resize.height = 50 * (i + 1);
        resize.format = qint8(i % 2);
        resize.path = QStringLiteral("/.chats/1/.resizes/%1%2").arg(prefix).arg(i);
        resize.state = 0;
        resize.downloadUrl = QByteArrayLiteral("https://files/") + QByteArray::number(i);
        resize.downloadSize = 1000 + i;
        resize.fileSize = i;
        result.append(resize);
    }
    return result;
}

// Gives 0 for a thumbnail that has no row as well as for a count of 0, so a caller who needs to
// know that the row is gone has to count the rows too.
int refCount(Fixture &fixture, qint64 thumbnailId)
{
    const QVariant count
        = fixture.scalar(QStringLiteral("SELECT refCount FROM thumbnails WHERE Id = ?"), {thumbnailId});
    return count.isValid() ? count.toInt() : 0;
}

// Makes the text insert of a message whose text is "poison" fail, after its Messages row went in.
bool refusePoisonedTexts(Fixture &fixture)
{
    // RAISE(ABORT) undoes the failing statement but keeps the open transaction and its earlier
    // statements. The Messages row already written is therefore the storage's to take back, which
    // the tests check.
    return fixture.run(QStringLiteral("CREATE TRIGGER refuse_poison BEFORE INSERT ON MessagesText "
                                      "WHEN NEW.text = 'poison' BEGIN SELECT RAISE(ABORT, 'poisoned text'); END"));
}

} // namespace

// Each test starts on an empty fixture, so the row counts are totals for the whole database.
class TstLocalMessagesStorageContent : public QObject
{
    Q_OBJECT

private slots:
    void contentTakesANewOrAnExistingThumbnail()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        ContentFileInfo content;
        content.contentFileName = QStringLiteral("/.chats/1/photo.jpg");
        content.displayName = QStringLiteral("photo.jpg");
        content.contentFileSize = 2048;
        content.fileMimeType = "com.zorbel.filemessage";
        content.thumbnail = QByteArrayLiteral("thumbnail bytes");
        qint64 first = 0;
        qint64 thumbnailId = 0;
        QVERIFY(storage.addNewMessageWithContent(Fixture::message(1, 1), content, first, thumbnailId, false));
        QVERIFY(thumbnailId > 0);
        QCOMPARE(refCount(fixture, thumbnailId), 1);
        const Fixture::MessagePtr message = fixture.read(first);
        QCOMPARE(message->content.contentFileName, content.contentFileName);
        QCOMPARE(message->content.displayName, content.displayName);
        QCOMPARE(message->content.contentFileSize, 2048);
        QCOMPARE(message->content.fileMimeType, content.fileMimeType);
        QCOMPARE(message->content.thumbnail, content.thumbnail);
        QCOMPARE(message->content.thumbnailId, thumbnailId);

        // A forwarded file refers to the thumbnail it already has.
        ContentFileInfo forwarded = content;
        // Without bytes but with an id, the storage adds a reference to the existing row instead
        // of storing the picture again. The count goes from 1 to 2, and both messages read the
        // same bytes.
        forwarded.thumbnail.clear();
        forwarded.thumbnailId = thumbnailId;
        Fixture::Data data = Fixture::message(2, 2);
        data.senderMessageId = 600;
        qint64 second = 0;
        qint64 secondThumbnailId = 0;
        QVERIFY(storage.addNewMessageWithContent(data, forwarded, second, secondThumbnailId, false));
        QCOMPARE(secondThumbnailId, thumbnailId);
        QCOMPARE(refCount(fixture, thumbnailId), 2);
        QCOMPARE(fixture.read(second)->content.thumbnail, content.thumbnail);

        // A thumbnail id that names no row stores nothing.
        forwarded.thumbnailId = thumbnailId + 100;
        qint64 third = 0;
        qint64 thirdThumbnailId = -1;
        // The message is refused as a whole: messages and texts stay at two each, and the variable
        // for the thumbnail id keeps its -1.
        QVERIFY(!storage.addNewMessageWithContent(Fixture::message(1, 3), forwarded, third, thirdThumbnailId, false));
        QCOMPARE(thirdThumbnailId, -1);
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 2);
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 2);

        // Deleting gives the references back; the row goes with the last one.
        QVERIFY(storage.deleteMessage(first, QByteArrayLiteral("sender")));
        // The first message was stored without a sender message id, so its own id serves as the
        // key for the delete. The reference left is the one of the message in chat 2.
        QCOMPARE(refCount(fixture, thumbnailId), 1);
        QVERIFY(storage.deleteAllChatMessages(2));
        QCOMPARE(refCount(fixture, thumbnailId), 0);
        QCOMPARE(fixture.rows(QStringLiteral("thumbnails")), 0);
    }

    void resizesAreLoadedForImagesAndReplaced()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        ContentFileInfo image;
        image.fileMimeType = kImage;
        image.resizes = resizes(2, QStringLiteral("a"));
        qint64 id = 0;
        qint64 thumbnailId = 0;
        QVERIFY(storage.addNewMessageWithContent(Fixture::message(1, 1), image, id, thumbnailId, false));
        // The image came with neither thumbnail bytes nor a thumbnail id, so the id handed back is
        // 0.
        QCOMPARE(thumbnailId, 0);
        QCOMPARE(fixture.read(id)->content.resizes, image.resizes);

        // The second argument is the place in the list, counted from 0, so only the resize of 200
        // by 100 gets the new state and path.
        QVERIFY(storage.updateResize(id, 1, CoreApi::MessageResizeState::Present, QStringLiteral("/done")));
        QList<ResizeInfoInternal> expected = image.resizes;
        expected[1].state = int(CoreApi::MessageResizeState::Present);
        expected[1].path = QStringLiteral("/done");
        QCOMPARE(fixture.read(id)->content.resizes, expected);

        const QList<ResizeInfoInternal> replaced = resizes(3, QStringLiteral("b"));
        // Two resizes become three, and none of the old ones may stay. The empty list after that
        // removes them all and is not taken as "no change".
        QVERIFY(storage.updateResizes(id, replaced));
        QCOMPARE(fixture.read(id)->content.resizes, replaced);
        QVERIFY(storage.updateResizes(id, {}));
        QVERIFY(fixture.read(id)->content.resizes.isEmpty());

        // Only image messages carry their resizes.
        ContentFileInfo file = image;
        file.fileMimeType = "com.zorbel.filemessage";
        qint64 fileId = 0;
        QVERIFY(storage.addNewMessageWithContent(Fixture::message(1, 2), file, fileId, thumbnailId, false));
        QVERIFY(fixture.read(fileId)->content.resizes.isEmpty());
    }

    void deletesTakeEverythingOfTheirMessages()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        CoreApi::MessagePreviewInfo preview;
        preview.url = QStringLiteral("https://example.org");
        // Per chat: an image with a preview, a status and a resize, and a plain text; the second
        // chat's text is what must survive.
        QList<qint64> ids;
        // The list of ids ends up as image and text of chat 1, then image and text of chat 2, so
        // ids.at(3) is the text that the search has to find near the end.
        for (qint64 chatId : {1, 2}) {
            ContentFileInfo image;
            image.fileMimeType = kImage;
            image.resizes = resizes(2, QStringLiteral("r"));
            image.thumbnail = QByteArrayLiteral("thumb");
            qint64 id = 0;
            qint64 thumbnailId = 0;
            QVERIFY(storage.addNewMessageWithContent(Fixture::message(chatId, 1, QStringLiteral("image words")), image,
                                                     id, thumbnailId, false));
            QVERIFY(storage.addMessagePreview(id, preview));
            // These messages have no sender message id of their own, so the status goes under the
            // message id. The edit further down makes a status row as well, which gives four rows
            // for the four messages.
            QVERIFY(storage.updateDeliveryStatus(id, QByteArrayLiteral("sender"), Fixture::at(1),
                                                 MessageDeliveryStatus::Delivered));
            ids.append(id);
            const qint64 text = fixture.add(Fixture::message(chatId, 2, QStringLiteral("plain words")));
            QVERIFY(storage.updateEdited(text, QByteArrayLiteral("sender"), Fixture::at(2), true));
            ids.append(text);
        }
        QCOMPARE(fixture.rows(QStringLiteral("MessageStatuses")), 4);

        // Removes the image of chat 1. Messages, texts and statuses go from 4 to 3, previews from
        // 2 to 1, and resizes from 4 to 2, as each image has two. What belongs to chat 2 has to
        // stay.
        QVERIFY(storage.deleteMessage(ids.at(0), QByteArrayLiteral("sender")));
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 3);
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 3);
        QCOMPARE(fixture.rows(QStringLiteral("MessagePreviews")), 1);
        QCOMPARE(fixture.rows(QStringLiteral("MessageResizes")), 2);
        QCOMPARE(fixture.rows(QStringLiteral("MessageStatuses")), 3);
        QCOMPARE(fixture.rows(QStringLiteral("thumbnails")), 1);

        QVERIFY(storage.deleteAllChatMessages(1));
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 2);
        QCOMPARE(fixture.count(QStringLiteral("SELECT COUNT(*) FROM Messages WHERE chatId = 2")), 2);
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 2);
        QCOMPARE(fixture.rows(QStringLiteral("MessageStatuses")), 2);
        QList<qint64> found;
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("words"), 0, 10, found));
        QVERIFY(found.isEmpty());
        // The search covers text messages only.
        QVERIFY(storage.searchChatMessages(2, QStringLiteral("words"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {ids.at(3)});

        QVERIFY(storage.deleteAllChatMessages(2));
        for (const char *table :
             {"Messages", "MessagesText", "MessagePreviews", "MessageResizes", "MessageStatuses", "thumbnails"})
            QCOMPARE(fixture.rows(QString::fromLatin1(table)), 0);
    }

    void aPackKeepsItsMessagesWhenOneFails()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(refusePoisonedTexts(fixture));
        LocalMessagesStorage &storage = fixture.storage();
        QVERIFY(storage.beginProcessingMessagePack());
        // Packs do not nest: a second begin is refused and the first pack stays open. In the same
        // way only the first of the two end calls below succeeds.
        QVERIFY(!storage.beginProcessingMessagePack());
        int refused = 0;
        // The refused text is number 250, inside the bracket from 200 to 299, with messages before
        // and after it. Its failure may cost neither the bracket nor the pack: 499 of the 500
        // remain.
        for (int i = 0; i < 500; ++i) {
            // The model brackets parts of a pack with its own transactions.
            if (i % 100 == 0)
                QVERIFY(storage.beginTransaction());
            qint64 id = 0;
            const QString text = i == 250 ? QStringLiteral("poison") : QStringLiteral("message %1").arg(i);
            if (!storage.addNewMessage(Fixture::message(1, i, text), id, false))
                ++refused;
            if (i % 100 == 99)
                QVERIFY(storage.commitTransaction());
        }
        QVERIFY(storage.endProcessingMessagePack());
        QVERIFY(!storage.endProcessingMessagePack());
        QCOMPARE(refused, 1);
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 499);
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 499);
        // Looks for messages without a text row, which a half undone insert would leave. Equal
        // counts in the two tables would not prove that their rows belong together.
        QCOMPARE(fixture.count(QStringLiteral("SELECT COUNT(*) FROM Messages m LEFT JOIN MessagesText t "
                                              "ON t.messageId = m.id WHERE t.messageId IS NULL")),
                 0);
        // Committed: nothing is left to roll back.
        QVERIFY(!fixture.run(QStringLiteral("ROLLBACK")));
        // SQLite refuses a ROLLBACK when no transaction is open, so the failure above shows that
        // the pack has ended, and this count shows that its messages stayed.
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 499);
    }

    // A pack's texts reach the search index at its end, with what the pack did to them in its
    // order: an edit or a removal inside the pack is what a search finds afterwards, and a refused
    // message has no entry.
    void aPackIndexesItsTextsAsThePackLeftThem()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(refusePoisonedTexts(fixture));
        LocalMessagesStorage &storage = fixture.storage();
        QVERIFY(storage.beginProcessingMessagePack());
        const qint64 kept = fixture.add(Fixture::message(1, 1, QStringLiteral("harbour lights")));
        const qint64 edited = fixture.add(Fixture::message(1, 2, QStringLiteral("harbour fog")));
        const qint64 removed = fixture.add(Fixture::message(1, 3, QStringLiteral("harbour gulls")));
        // The fixture gives 0 for a refused message. It stands between the others, so the work
        // done before and after it in the pack is tested too.
        QCOMPARE(fixture.add(Fixture::message(1, 4, QStringLiteral("poison"))), 0);
        QVERIFY(storage.updateText(edited, QStringLiteral("lighthouse"), QByteArray(), false));
        // Indexing the texts at the end as they were first added would make this message findable
        // again after its removal.
        QVERIFY(storage.deleteMessage(removed, QByteArrayLiteral("sender")));
        const qint64 last = fixture.add(Fixture::message(1, 5, QStringLiteral("harbour tide")));
        QVERIFY(storage.endProcessingMessagePack());

        QList<qint64> found;
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("harbour"), 0, 10, found));
        QCOMPARE(found, (QList<qint64> {kept, last}));
        found.clear();
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("lighthouse"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {edited});
        // Five messages were added; without the refused and the removed one three entries are
        // left: "harbour lights", "lighthouse" and "harbour tide".
        QCOMPARE(fixture.rows(QStringLiteral("MessagesSearch")), 3);
    }

    void transactionsInsideAPackLeaveItOpen()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        QVERIFY(storage.beginProcessingMessagePack());
        QVERIFY(fixture.add(Fixture::message(1, 1)) > 0);
        QVERIFY(storage.beginTransaction());
        QVERIFY(fixture.add(Fixture::message(1, 2)) > 0);
        QVERIFY(storage.commitTransaction());
        // The database's transaction reaches back to the start of the pack, so rolling it back
        // would take the first message along with the second. The storage refuses, and both are
        // still counted below.
        QVERIFY(!storage.rollbackTransaction());
        QVERIFY(storage.isProcessingMessagePack());
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 2);
        // Neither the commit nor the refused rollback ended the pack's transaction.
        QVERIFY(fixture.run(QStringLiteral("ROLLBACK")));
        // The ROLLBACK went straight to the database and succeeds only while a transaction is
        // open. It took both messages, even the one after which commitTransaction() was called.
        // The storage was not told, so this step has to be the last of the test.
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 0);
    }

    void aRefusedMessageIsReported()
    {
        // The test keeps its own pointer to the fake that the fixture gets, so it can read the
        // recorded calls afterwards.
        auto reports = std::make_shared<FakeErrorsReportsApi>();
        Fixture fixture(reports);
        QVERIFY(fixture.initialized());
        QVERIFY(refusePoisonedTexts(fixture));
        Fixture::Data data = Fixture::message(1, 1, QStringLiteral("poison"));
        data.senderMessageId = 808;
        // Differs from the local chat id 1, so the check of argument 4 tells which of the two was
        // reported.
        data.serverChatId = 44;
        qint64 id = 0;
        QVERIFY(!fixture.storage().addNewMessage(data, id, false));
        QCOMPARE(id, 0);
        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 0);
        const QString name = QStringLiteral("reportLocalStorageSqlError");
        // The report need not be there yet when addNewMessage returns. QTRY_COMPARE keeps the
        // event loop running and compares again until the call has come or the time is up.
        QTRY_COMPARE(reports->callsNamed(name).size(), 1);
        const QVariantList report = reports->callsNamed(name).first();
        QCOMPARE(report.at(0).toByteArray(), data.senderHash);
        QCOMPARE(report.at(2).toULongLong(), 808ULL);
        QCOMPARE(report.at(4).toLongLong(), 44);
        // The words given to RAISE in the trigger have to arrive here, so the report carries the
        // database's own error text.
        QVERIFY(report.at(5).toString().contains(QStringLiteral("poisoned text")));
    }
};

ZORBEL_TEST(TstLocalMessagesStorageContent)
#include "tst_local_messages_storage_content.moc"
