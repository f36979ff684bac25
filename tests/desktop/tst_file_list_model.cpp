/*
 * Drives a list model of one chat's image messages against a fake message repository. Choosing a
 * chat queues a listing request; the test calls its delegate with message ids, runs the event loop
 * and reads the rows back. An id that is not cached becomes a row whose message is requested when
 * it is first read. After that the repository's signals for added and changed messages grow or
 * shrink the list. As a second way in, setMultimedia fills the list with a single item at once.
 */
#include "attachment_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "models/file_list_model.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace file_list_model_test {

using Ids = QList<qint64>;

// Reading the MessageId role does not load an uncached message. The test of the first read relies
// on this, as it calls rowIds and then expects no request.
Ids rowIds(const FileListModel &model)
{
    Ids ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(FileListModel::MessageId).value<Int64>().value();
    return ids;
}

// Chat 3 holding the images 10 and 20 and the file 30, all cached, and a model over it.
class ImageChat
{
public:
    ImageChat()
    {
        messages->addEntry(attachmentEntry(10, 3, MessageEntry::Image, "/.chats/3/a.png"_s));
        messages->addEntry(attachmentEntry(20, 3, MessageEntry::Image, "/.chats/3/b.png"_s));
        messages->addEntry(attachmentEntry(30, 3, MessageEntry::Attachment, "/.chats/3/c.mp4"_s));
    }

    // Answers the model's last listing with the ids for the chat.
    void answer(qint64 chatId, const Ids &ids)
    {
        QVERIFY(!messages->attachmentListings.isEmpty());
        // Taking the request out leaves the queue empty, so any listing found there later is a new
        // one.
        messages->attachmentListings.takeLast().delegate(chatId, 0, 999, ids);
        QCoreApplication::processEvents();
    }

    // Declared before the model, so the repository is there when the model is constructed and
    // outlives it.
    RegisteredMessageRepository messages;
    FileListModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace file_list_model_test

using namespace file_list_model_test;

class TstFileListModel : public QObject
{
    Q_OBJECT

private slots:
    void aChatListsItsImagesInTheGivenOrder()
    {
        ImageChat chat;
        QSignalSpy count(&chat.model, &FileListModel::countChanged);
        chat.model.setChatId(3);
        QCOMPARE(chat.messages->attachmentListings.size(), 1);
        QCOMPARE(chat.messages->attachmentListings.first().chatId, 3);
        QCOMPARE(chat.messages->attachmentListings.first().filter.mimeType, CoreApi::MessageMimeType::ImageMessage);
        chat.answer(3, {20, 10});
        // The ids come back as answered, 20 before 10: the model does not sort them.
        QCOMPARE(rowIds(chat.model), Ids({20, 10}));
        // Two rows arrive with one signal, as the list is filled in one step.
        QCOMPARE(count.size(), 1);
        const QModelIndex first = chat.model.index(0, 0);
        QCOMPARE(first.data(FileListModel::AttachmentName).toString(), "b.png"_s);
        QCOMPARE(first.data(FileListModel::AttachmentUrl).toString(), "/.chats/3/b.png"_s);
        QCOMPARE(first.data(FileListModel::SenderId).value<Int64>().value(), 51);
        QCOMPARE(first.data(FileListModel::DateTime).toDateTime(), QDateTime::fromMSecsSinceEpoch(20000, Qt::UTC));
        QVERIFY(!first.data(FileListModel::Invalid).isValid());
        QVERIFY(!first.data(FileListModel::RoleCount).isValid());
        QCOMPARE(chat.model.roleNames().size(), 5);
        QCOMPARE(chat.model.getRowByMessageId(10), 1);
        QCOMPARE(chat.model.getRowByMessageId(99), -1);
        // Rows 0 and 1 exist, so 2 is just past the end. Rows outside the range give a null
        // pointer.
        QVERIFY(chat.model.getAttachment(2).isNull());
        QVERIFY(chat.model.getAttachment(-1).isNull());

        // The same chat again lists nothing anew.
        chat.model.setChatId(3);
        QCOMPARE(chat.messages->attachmentListings.size(), 0);
    }

    void anAnswerForAnotherChatIsDropped()
    {
        ImageChat chat;
        chat.model.setChatId(3);
        // Taken out of the queue and kept, so that it can be called after the model has moved on
        // to chat 4.
        auto stale = chat.messages->attachmentListings.takeLast();
        chat.model.setChatId(4);
        // Both ids are cached images, so only the chat id of the answer can keep them out.
        stale.delegate(3, 0, 999, {10, 20});
        QCoreApplication::processEvents();
        QCOMPARE(chat.model.count(), 0);
        chat.answer(4, {});
        QCOMPARE(chat.model.count(), 0);
    }

    void anUncachedIdIsARowLoadedOnItsFirstRead()
    {
        ImageChat chat;
        chat.model.setChatId(3);
        chat.answer(3, {10, 77});
        QCOMPARE(rowIds(chat.model), Ids({10, 77}));
        QVERIFY(chat.messages->messageRequests.isEmpty());
        // The first read gives an entry that is not null but not loaded, and sends the request for
        // id 77.
        auto ghost = chat.model.getAttachment(1);
        QVERIFY(!ghost.isNull());
        QVERIFY(!ghost->isLoaded());
        QCOMPARE(chat.messages->messageRequests.size(), 1);
        QCOMPARE(chat.messages->messageRequests.first().first, 77);
        // The repository's answer replaces the row with its entry.
        chat.messages->addEntry(attachmentEntry(77, 3, MessageEntry::Image, "/.chats/3/z.png"_s));
        QSignalSpy changed(&chat.model, &QAbstractItemModel::dataChanged);
        // The pair holds the id and its callback. The entry was added just before, so findMessage
        // has something to pass.
        chat.messages->messageRequests.takeFirst().second(77, chat.messages->findMessage(77));
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(chat.model.index(1, 0).data(FileListModel::AttachmentName).toString(), "z.png"_s);
        QVERIFY(chat.model.getAttachment(0)->isLoaded());
        QCOMPARE(chat.messages->messageRequests.size(), 0);
    }

    // The numbers 2, 3 and 4 are known filters that are not implemented; 0, 5 and -1 are none at
    // all. The table leaves out 1.
    void onlyTheImageFilterLists_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("warning");
        QTest::newRow("0") << 0 << "Invalid filter type!"_s;
        QTest::newRow("file") << 2 << "Filter type not implemented!"_s;
        QTest::newRow("voice") << 3 << "Filter type not implemented!"_s;
        QTest::newRow("video") << 4 << "Filter type not implemented!"_s;
        QTest::newRow("5") << 5 << "Invalid filter type!"_s;
        QTest::newRow("-1") << -1 << "Invalid filter type!"_s;
    }

    void onlyTheImageFilterLists()
    {
        QFETCH(int, filter);
        QFETCH(QString, warning);
        ImageChat chat;
        chat.model.setChatId(3);
        chat.answer(3, {10, 20});
        LogCapture capture(QStringLiteral("app.fileListModel=true"));
        // Set as a property with a plain number, which lets values outside the known filters reach
        // the model.
        chat.model.setProperty("filter", filter);
        // The two images listed before are cleared; a refused filter does not leave the old rows
        // standing.
        QCOMPARE(chat.model.count(), 0);
        QVERIFY(chat.messages->attachmentListings.isEmpty());
        QCOMPARE(capture.lines.filter(warning).size(), 1);
        QCOMPARE(chat.model.filter(), FileListModel::intToFilter(filter));
        // A new message is not added under these filters either.
        chat.model.onMessageAdded(3, 10);
        QCOMPARE(chat.model.count(), 0);
    }

    void newImagesAreAppendedAndDeletedOnesRemoved()
    {
        ImageChat chat;
        chat.model.setChatId(3);
        chat.answer(3, {10});
        QSignalSpy count(&chat.model, &FileListModel::countChanged);
        // The signal carries ids only, so the entry has to be in the repository before it is
        // announced.
        chat.messages->addEntry(attachmentEntry(40, 3, MessageEntry::Image, "/.chats/3/d.png"_s));
        emit chat.messages->messageAdded(3, 40);
        emit chat.messages->messageAdded(3, 30); // a file
        emit chat.messages->messageAdded(4, 20); // another chat
        emit chat.messages->messageAdded(3, 40); // listed already
        QCOMPARE(rowIds(chat.model), Ids({10, 40}));
        // Four announcements, but one signal: the three that are ignored do not touch the count.
        QCOMPARE(count.size(), 1);

        // The entry for id 10 is replaced by a deleted one. The row goes only when messageChanged
        // tells the model to look again.
        chat.messages->addEntry(textEntry(10, 3, 51, QString(), MessageEntry::Deleted));
        emit chat.messages->messageChanged(10);
        emit chat.messages->messageChanged(99);
        QCOMPARE(rowIds(chat.model), Ids({40}));
        QCOMPARE(count.size(), 2);
    }

    void oneItemOfTheContainer_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("image");
        QTest::newRow("picture") << "holiday.png"_s << true;
        QTest::newRow("clip") << "clip.mp4"_s << false;
    }

    void oneItemOfTheContainer()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, image);
        ImageChat chat;
        QSignalSpy chatId(&chat.model, &FileListModel::chatIdChanged);
        chat.model.setMultimedia(42, -1, fileName);
        // The chat id does become 42, yet setMultimedia does not announce it.
        QCOMPARE(chatId.size(), 0);
        QCOMPARE(chat.model.chatId(), 42);
        // The item is built from its file name and keeps the id -1 it was given, as there is no
        // message behind it.
        QCOMPARE(rowIds(chat.model), Ids({-1}));
        auto entry = chat.model.getAttachment(0);
        QCOMPARE(entry->getFilePath(), "/.chats/42/"_s + fileName);
        QCOMPARE(entry->getFileName(), fileName);
        QVERIFY(entry->isLoaded());
        QCOMPARE(entry->getState(), MessageEntry::ContentAvailable);
        // The type follows the suffix of the name: png gives an image, mp4 does not.
        QCOMPARE(entry->type() == MessageEntry::Image, image);
        QVERIFY(chat.messages->messageRequests.isEmpty());

        // The one-item list of the chat grows by a new image.
        chat.messages->addEntry(attachmentEntry(50, 42, MessageEntry::Image, "/.chats/42/n.png"_s));
        emit chat.messages->messageAdded(42, 50);
        QCOMPARE(rowIds(chat.model), Ids({-1, 50}));
    }

    // The name is appended to the chat's folder, so /.chats/42/../../x.png would lead to /x.png. A
    // name with a folder in it is refused too, although it would stay below the chat's.
    void aNameOutsideTheChatFolderIsRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("up") << "../../x.png"_s;
        QTest::newRow("folder") << "a/b.png"_s;
        QTest::newRow("dots") << ".."_s;
    }

    void aNameOutsideTheChatFolderIsRefused()
    {
        QFETCH(QString, fileName);
        ImageChat chat;
        chat.model.setMultimedia(42, -1, fileName);
        QCOMPARE(chat.model.count(), 0);
    }

    void oneAttachmentMessage()
    {
        ImageChat chat;
        // With an empty name the message is looked up by its id. Message 30 is a file, which this
        // way in accepts although the chat's listing asks for images.
        chat.model.setMultimedia(3, 30, QString());
        QCOMPARE(rowIds(chat.model), Ids({30}));

        LogCapture capture(QStringLiteral("app.fileListModel=true"));
        // The row of message 30 is gone after this call: a refused message clears the list. An
        // image gives the same warning as an unknown id.
        chat.model.setMultimedia(3, 10, QString()); // an image message
        QCOMPARE(chat.model.count(), 0);
        chat.model.setMultimedia(3, 99, QString()); // unknown
        QCOMPARE(chat.model.count(), 0);
        QCOMPARE(capture.lines.filter("Message not found!"_s).size(), 2);
    }

    void withoutARepositoryNothingIsListed()
    {
        LogCapture capture(QStringLiteral("app.fileListModel=true"));
        // No repository is registered in this test. Each of the two calls below has to warn once
        // and leave the list empty.
        FileListModel model;
        model.setMultimedia(3, 30, "a.png"_s);
        model.setChatId(3);
        QCOMPARE(model.count(), 0);
        QCOMPARE(capture.lines.filter("Message repository is not available!"_s).size(), 2);
    }
};

ZORBEL_TEST(TstFileListModel)
#include "tst_file_list_model.moc"
