/*
 * Checks which container files the presenter offers for saving and what it hands to a recording
 * file service when one attachment goes to a chosen target. SavingWorld puts that service into the
 * client root and holds the message repository, which a test fills before it creates the
 * presenter. The presenter is given no chat id here, and the messages carry chat id 0 to match.
 */
#include "entries/message_entry.h"
#include "fake_message_repository.h"
#include "presenters/chat_presenter.h"
#include "recording_container_file_service.h"
#include "scoped_client_root.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_presenter_saving_test {

using SaveIds = QList<qint64>;
using CoreApi::APIResult;

// The source function captures this object's address, so a SavingWorld must stay where it was
// built and not be copied or moved.
struct SavingWorld
{
    ClientRoot::Sources sources()
    {
        return {{}, {}, {}, [this] { return static_cast<IContainerFileService *>(&files); }};
    }

    // A message of chat 0 at a second of the minute; an attachment's file is "/.chats/0/f<id>.txt".
    void addMessage(qint64 id, MessageEntry::Type type, int second,
                    CoreApi::MessageContentState state = CoreApi::MessageContentState::Available)
    {
        MessageEntry::GhostDataType ghost;
        ghost.messageId = id;
        ghost.chatId = {APIResult::Ok, 0};
        ghost.type = type;
        ghost.text = {APIResult::Ok, QStringLiteral("text")};
        // The second sets the message's place in time and must stay within 0 to 59, or the QTime
        // is invalid.
        ghost.dateTime = {APIResult::Ok, QDateTime(QDate(2026, 1, 2), QTime(10, 0, second), Qt::UTC)};
        if (type == MessageEntry::Attachment) {
            AttachmentData data;
            data.messageId = id;
            // The space and the "#" are there on purpose: read as URL text, "#" would start a
            // fragment and cut the path short. Id 2 gives "/.chats/0/f2 #.txt".
            data.filePath = {APIResult::Ok, QStringLiteral("/.chats/0/f%1 #.txt").arg(id)};
            data.fileSize = {APIResult::Ok, 10};
            data.contentState = {APIResult::Ok, state};
            data.progress = {APIResult::Ok, 0};
            ghost.attachmentData = data;
        }
        messages->addEntry(QSharedPointer<MessageEntry>(MessageEntry::create(ghost)));
    }

    // Declared before the root that refers to it, so it is built first and destroyed after the
    // root is gone.
    RecordingContainerFileService files;
    ScopedClientRoot root {sources()};
    RegisteredMessageRepository messages;
};

QStringList pathsOf(const QVariantList &urls)
{
    QStringList paths;
    for (const QVariant &url : urls) {
        // Full decoding turns an escaped "%20%23" back into " #", so the expected values can be
        // written as plain paths behind their scheme.
        paths << url.toUrl().scheme() + QLatin1Char(':') + url.toUrl().path(QUrl::FullyDecoded);
    }
    return paths;
}

constexpr qint64 kSaveText = 1;
constexpr qint64 kSaveLaterFile = 2;
constexpr qint64 kSaveEarlierFile = 3;
constexpr qint64 kSaveNotDownloaded = 4;

} // namespace chat_presenter_saving_test

using namespace chat_presenter_saving_test;

// What a message's "Save as..." saves: the container files of the selection's attachments, or of
// the one message, and one attachment onto a chosen file.
class TstChatPresenterSaving : public QObject
{
    Q_OBJECT

private slots:
    void attachmentFiles_data()
    {
        // An empty "picked" means that nothing is selected and the asked message alone decides.
        QTest::addColumn<SaveIds>("picked");
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("error");
        QTest::newRow("one message") << SaveIds {} << kSaveLaterFile << QStringList {"container:/.chats/0/f2 #.txt"_s}
                                     << false;
        // The text in the selection is skipped without an error. It is also the asked message,
        // which fails when nothing is selected, as the last row shows, so the selection takes
        // precedence.
        QTest::newRow("a selection, oldest first, whatever is asked")
            << SaveIds {kSaveLaterFile, kSaveText, kSaveEarlierFile} << kSaveText
            << QStringList {"container:/.chats/0/f2 #.txt"_s, "container:/.chats/0/f3 #.txt"_s} << false;
        // The result is all or nothing: file 2 is downloaded, yet one selected file that is not
        // makes the list empty.
        QTest::newRow("one not downloaded")
            << SaveIds {kSaveLaterFile, kSaveNotDownloaded} << kSaveLaterFile << QStringList {} << true;
        QTest::newRow("a message not cached") << SaveIds {} << qint64(99) << QStringList {} << true;
        QTest::newRow("a text") << SaveIds {} << kSaveText << QStringList {} << true;
    }

    void attachmentFiles()
    {
        QFETCH(SaveIds, picked);
        QFETCH(qint64, asked);
        QFETCH(QStringList, files);
        QFETCH(bool, error);
        SavingWorld world;
        // The seconds rise with the ids, so message 2 is dated before message 3, and the expected
        // list has f2 ahead of f3.
        world.addMessage(kSaveText, MessageEntry::Text, 1);
        world.addMessage(kSaveLaterFile, MessageEntry::Attachment, 2);
        world.addMessage(kSaveEarlierFile, MessageEntry::Attachment, 3);
        world.addMessage(kSaveNotDownloaded, MessageEntry::Attachment, 4,
                         CoreApi::MessageContentState::AvailableForDownload);
        ChatPresenter presenter;
        for (qint64 id : picked)
            presenter.addSelectedMessage(id);
        // Watching starts after the selection is made, so only errors from getAttachmentFiles are
        // counted.
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        QCOMPARE(pathsOf(presenter.getAttachmentFiles(asked)), files);
        QCOMPARE(errors.size(), error ? 1 : 0);
        if (error) {
            QCOMPARE(errors.first().first().toString(), "Unable to obtain the list of downloaded files."_s);
            // A failure also clears the selection, which the row with two picked messages proves;
            // after a success the selection stays as it was.
            QVERIFY(presenter.selectedMessages().isEmpty());
        } else {
            QCOMPARE(presenter.selectedMessages().size(), picked.size());
        }
    }

    // A downloaded attachment goes onto the chosen file; anything else asks nothing.
    void saveToAChosenFile()
    {
        SavingWorld world;
        world.addMessage(kSaveLaterFile, MessageEntry::Attachment, 2);
        world.addMessage(kSaveNotDownloaded, MessageEntry::Attachment, 4,
                         CoreApi::MessageContentState::AvailableForDownload);
        ChatPresenter presenter;
        // The two calls are refused for different reasons: the first message is not downloaded,
        // the second has a target that is not a local file.
        presenter.handleAttachmentSaveToClicked(kSaveNotDownloaded, QUrl::fromLocalFile("/tmp/x.txt"_s));
        presenter.handleAttachmentSaveToClicked(kSaveLaterFile, QUrl("https://example.org/x"_s));
        QVERIFY(world.files.fileExports.isEmpty());
        presenter.handleAttachmentSaveToClicked(kSaveLaterFile, QUrl::fromLocalFile("/tmp/out/mine.txt"_s));
        // The count covers the two refused calls as well, so exactly one export may exist by now.
        QCOMPARE(world.files.fileExports.size(), 1);
        QCOMPARE(world.files.fileExports.first().messageId, kSaveLaterFile);
        QCOMPARE(world.files.fileExports.first().containerPath, "/.chats/0/f2 #.txt"_s);
        // The chosen target is split into folder and name: "/tmp/out/mine.txt" gives "/tmp/out"
        // and "mine.txt", and the container file's own name is not used for the copy.
        QCOMPARE(world.files.fileExports.first().directory, "/tmp/out"_s);
        QCOMPARE(world.files.fileExports.first().fileName, "mine.txt"_s);
    }
};

ZORBEL_TEST(TstChatPresenterSaving)
#include "tst_chat_presenter_saving.moc"
