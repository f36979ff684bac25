/*
 * Checks how a MessageRepository builds, loads and updates the entries of file, image, voice and
 * captcha messages. Rows go into the fake chats area, the repository turns them into cached
 * entries, and later loads or core callbacks make it read the rows again and announce what
 * changed. Callbacks carry ids rather than content, so a test must change the row before it sends
 * one. Captcha pictures and voice durations come from a chat service instead, whose delegates the
 * test stores and calls itself. Where nothing should happen, the worker and the event queue are
 * emptied before the log is checked.
 */
#include "entries/attachment_message_entry.h"
#include "entries/captcha_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/text_message_entry.h"
#include "entries/voice_message_entry.h"
#include "log_capture.h"
#include "message_repository_probes.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>

namespace message_repository_files_test {

using CoreApi::APIResult;
using Mime = CoreApi::MessageMimeType;
using CoreState = CoreApi::MessageContentState;
using FileRow = FakeMessagesChatsManager::MessageRow;

// Gives a row in chat 3 with a size of 10240. An empty path is replaced by one made from the id,
// so id 6 gets /.chats/3/file6.bin; a test that needs a certain path or a bare file name has to
// pass it.
FileRow fileRow(qint64 id, Mime mime, CoreState state = CoreState::Available, const QString &path = QString())
{
    const QString where = path.isEmpty() ? QStringLiteral("/.chats/3/file%1.bin").arg(id) : path;
    return FakeMessagesChatsManager::file(id, 3, mime, where, 10240, state);
}

// The 320 by 200 set here is what theThreeKindsFromGatheredData later expects as the size of the
// image entry.
CoreApi::ResizeInfo storedResize(const QString &path)
{
    CoreApi::ResizeInfo info;
    info.width = 320;
    info.height = 200;
    info.path = path;
    info.state = 2;
    return info;
}

// The container path an image message URL names.
QString shownPath(const QUrl &url)
{
    // Gives an empty string when the URL has no filePath item, so a URL that shows no file
    // compares equal to QString(). Full decoding turns escaped characters back, which allows a
    // comparison with the plain path.
    return QUrlQuery(url).queryItemValue(QStringLiteral("filePath"), QUrl::FullyDecoded);
}

// Lets the core's worker finish what it runs now and the GUI thread take what that posted: a
// read asked for before has been answered, or dropped, by then.
void drainCoreAndGui(FakeMessagesChatsManager &chats)
{
    // The empty call gets its turn after the work queued before it, and the test waits for it. It
    // has to come first, because sendPostedEvents delivers what is already queued and does not
    // wait for more.
    postSyncCall(&chats, [] {});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// A chat service whose captcha requests the test answers.
class CaptchaChatService : public SilentChatService
{
public:
    // Only stores the delegate, so the entry stays in loading until the test calls it with a
    // result of its choice.
    void requestCaptchaData(qint64 id, CaptchaDataDelegate answer) override { asked.append({id, answer}); }
    QList<QPair<qint64, CaptchaDataDelegate>> asked;
};

// A chat service whose voice durations the test answers.
class DurationChatService : public SilentChatService
{
public:
    void requestVoiceMessageDurationAndLevels(const QString &fileName,
                                              Delegate<long long, const QByteArray &> answer) override
    {
        asked.append({fileName, answer});
    }
    // Each delegate is kept with the path it was asked for. It can be called long after the
    // request, even once the repository has dropped the entry from its cache.
    QList<QPair<QString, Delegate<long long, const QByteArray &>>> asked;
};

} // namespace message_repository_files_test

using namespace message_repository_files_test;

// The message repository's file side over the fake chats area: the three file kinds from gathered
// data, a voice message's second step and the replies it refreshes, the captcha's answer, the
// content and progress events, the resize refresh and the thumbnail and attachment reads.
class TstMessageRepositoryFiles : public QObject
{
    Q_OBJECT

private slots:
    // A voice message that plays keeps its state and progress when its chat's last-message notice
    // brings the entry afresh; the player's next answers then reach the new one. Its length and
    // levels stay too, and the older entry is not loaded for the handover.
    void aPlayingVoiceMessageKeepsItsPlaybackInAFreshEntry()
    {
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        // Keeps the old entry alive after the cache has replaced it. The raw pointer playing is
        // used until the end of the test, and comparing it with fresh means something only while
        // the old object still exists.
        const QSharedPointer<MessageEntry> before = core.added(repository, fileRow(7, Mime::VoiceMessage));
        auto *playing = dynamic_cast<VoiceMessageEntry *>(before.data());
        QVERIFY(playing);
        playing->updateState(VoiceMessageEntry::Playing);
        playing->updatePlaybackProgress(0.25f);
        // Each byte is one level: 0x05 gives 5 and 0x7f gives 127, the list expected from the
        // fresh entry.
        playing->updateDurationAndLevels(2980, QByteArray("\x05\x7f", 2));
        QVERIFY(core.emitAndSettle(repository, "callbackLastMessageChanged", {qint64(3), qint64(7)}));
        auto *fresh = dynamic_cast<VoiceMessageEntry *>(repository.findMessage(7).data());
        QVERIFY(fresh && fresh != playing);
        QCOMPARE(playing->state(), int(Loadable::NotLoaded));
        QCOMPARE(fresh->playbackState(), VoiceMessageEntry::Playing);
        QCOMPARE(fresh->playbackProgress(), 0.25f);
        QCOMPARE(fresh->duration(), 2980LL);
        QCOMPARE(fresh->levels(), (QVariantList {5, 127}));
    }

    void theThreeKindsFromGatheredData()
    {
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        // The full picture is not on this computer, so the entry has to show the stored resize:
        // its path turns up in the image URL and its 320 by 200 becomes the size.
        FileRow image = fileRow(6, Mime::ImageMessage, CoreState::AvailableForDownload);
        image.resizes = {APIResult::Ok, {storedResize("/.chats/3/small.png"_s)}};
        image.thumbnail = {APIResult::Ok, QByteArray(100, 't')};
        const auto file
            = core.added(repository, fileRow(5, Mime::FileMessage, CoreState::Available, "/.chats/3/a.pdf"_s));
        const auto picture = core.added(repository, image);
        const auto voice = core.added(repository, fileRow(7, Mime::VoiceMessage));
        QVERIFY(file && picture && voice);
        QVERIFY(dynamic_cast<AttachmentMessageEntry *>(file.data()) && file->type() == MessageEntry::Attachment);
        QCOMPARE(dynamic_cast<AttachmentMessageEntry *>(file.data())->getFileName(), "a.pdf"_s);
        QVERIFY(file->isLoaded() && picture->isLoaded());
        // File and image entries are complete with the data gathered when they are added. A voice
        // entry is not, and waits for requestLoadEntry.
        QCOMPARE(voice->state(), int(Loadable::NotLoaded));
        auto *shown = dynamic_cast<ImageMessageEntry *>(picture.data());
        QVERIFY(shown);
        QCOMPARE(shown->size(), QSize(320, 200));
        QCOMPARE(shown->thumbnailUrl().toString(), "image://provider/thumbnail?id=6"_s);
        QCOMPARE(shownPath(shown->imageUrl()), "/.chats/3/small.png"_s);
        QVERIFY(dynamic_cast<VoiceMessageEntry *>(voice.data()));
        // Gathered once each; only the voice message's first use reads again.
        QCOMPARE(core.chats->callCount("getMessageInfo"_s), 3);
        // The resizes are read for the image alone, not for the file or the voice message.
        QCOMPARE(core.chats->callCount("getImageMessageResizes"_s), 1);
    }

    // The voice message's second step, then every cached reply to it and nothing else.
    void aVoiceLoadRefreshesItsReplies()
    {
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        QVERIFY(core.added(repository, fileRow(7, Mime::VoiceMessage, CoreState::AvailableForDownload)));
        // The last argument is the id of the message replied to. Messages 8 and 10 reply to 7 and
        // must be announced with it; 9 replies to 4 and must stay silent.
        QVERIFY(core.added(repository, FakeMessagesChatsManager::text(8, 3, "re"_s, 7)));
        QVERIFY(core.added(repository, FakeMessagesChatsManager::text(9, 3, "other"_s, 4)));
        QVERIFY(core.added(repository, FakeMessagesChatsManager::text(10, 3, "again"_s, 7)));
        // Replaced after the entry was built and before it is loaded. The entry still knows the
        // old state and has no voice URL, so the path found after the load shows that the load
        // read the row again.
        core.chats->setMessage(fileRow(7, Mime::VoiceMessage, CoreState::Available, "/.chats/3/note.ogg"_s));
        MessageSignalLog log(repository);
        auto *voice = dynamic_cast<VoiceMessageEntry *>(repository.findMessage(7).data());
        QVERIFY(voice);
        QVERIFY(voice->voiceUrl().isEmpty());
        repository.requestLoadEntry(7);
        // The state changes to Loading before requestLoadEntry returns; only the step to Loaded
        // needs the event loop.
        QCOMPARE(voice->state(), int(Loadable::Loading));
        QTRY_COMPARE(voice->state(), int(Loadable::Loaded));
        QCOMPARE(log.lines.first(), "changed 7"_s);
        // The voice message has to come first, but the order among its replies is left open, hence
        // the sort. It is a text sort, which puts "changed 10" before "changed 8".
        QStringList replies = log.lines.mid(1);
        replies.sort();
        QCOMPARE(replies, QStringList({"changed 10"_s, "changed 8"_s}));
        QCOMPARE(voice->voiceUrl().path(), "/.chats/3/note.ogg"_s);

        // A second delivery for the loaded entry is dropped, and so is one for an id not cached.
        log.lines.clear();
        AttachmentData late;
        late.messageId = 7;
        late.filePath = {APIResult::Ok, "/elsewhere.ogg"_s};
        // Called directly on this thread instead of through a request, so the log can be checked
        // right after it.
        repository.handleAttachmentDataResult(late);
        late.messageId = 70;
        repository.handleAttachmentDataResult(late);
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(voice->getFilePath(), "/.chats/3/note.ogg"_s);
    }

    void aVoiceEntryIsAnnouncedAgainWithItsDuration_data()
    {
        QTest::addColumn<bool>("leavesTheCache");
        QTest::newRow("cached") << false;
        QTest::newRow("gone from the cache before the answer") << true;
    }

    // Loaded, the voice entry asks the chat service for the decoded path of its file and is
    // announced; the answer goes into the entry, held by the answer even once the cache let it go,
    // and announces it a second time.
    void aVoiceEntryIsAnnouncedAgainWithItsDuration()
    {
        QFETCH(bool, leavesTheCache);
        MessagesCore core;
        // Declared before the client root and the repository, so it is destroyed after both and
        // the pointer handed to the root stays valid for as long as they may use it.
        DurationChatService chatService;
        ScopedClientRoot root({[&chatService] { return &chatService; }, {}, {}, {}});
        MessageRepository repository(core.kit.apiRoot());
        // Read as a URL, this path would break: # starts a fragment, ? starts a query and %20
        // turns into a space. The service has to get the very same characters, as a plain path.
        const QString path = "/.chats/3/voice note #1%20?.ogg"_s;
        QVERIFY(core.added(repository, fileRow(7, Mime::VoiceMessage, CoreState::Available, path)));
        // The test's own hold on the entry, needed for the checks at the end when the cache has
        // been cleared.
        const QSharedPointer<MessageEntry> entry = repository.findMessage(7);
        MessageSignalLog log(repository);
        repository.requestLoadEntry(7);
        QTRY_COMPARE(entry->state(), int(Loadable::Loaded));
        QCOMPARE(log.lines, QStringList {"changed 7"_s});
        QCOMPARE(chatService.asked.size(), 1);
        QCOMPARE(chatService.asked.first().first, path);
        if (leavesTheCache)
            repository.clearCache();
        // Levels are signed bytes: 0xfb is 251, which reads as 251 - 256 = -5, next to 5 and 127.
        const QByteArray levels("\x05\xfb\x7f", 3);
        chatService.asked.first().second(3010, levels);
        QTRY_COMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines.last(), "changed 7"_s);
        auto *voice = dynamic_cast<VoiceMessageEntry *>(entry.data());
        QCOMPARE(voice->duration(), 3010LL);
        QCOMPARE(voice->levels(), (QVariantList {5, -5, 127}));
        // Filling in the duration announces the entry but must not ask for it again; otherwise
        // each answer would set off the next request.
        QCOMPARE(chatService.asked.size(), 1);
    }

    void aVoiceFileIsReadAgainOnlyWhenItArrives_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("pathBefore");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("pathAfter");
        QTest::addColumn<QStringList>("asked");
        const QString name = "recording.ogg"_s;
        const QString downloaded = "/.chats/3/recording.ogg"_s;
        // The one row that asks. The path goes from a bare name to a full path and the state
        // becomes Available, so the loaded entry has a new file to read.
        QTest::newRow("received, its download done")
            << true << int(CoreState::AvailableForDownload) << name << int(CoreState::Available) << downloaded
            << QStringList {downloaded};
        // The state changes but the path stays a bare name, so there is no file to read.
        QTest::newRow("received, its download failed")
            << true << int(CoreState::Downloading) << name << int(CoreState::DownloadError) << name << QStringList();
        // A file being sent is on this computer from the start. The end of the upload changes the
        // state and not the path, so its levels need no second reading.
        QTest::newRow("sent, its upload done") << true << int(CoreState::Uploading) << downloaded
                                               << int(CoreState::Available) << downloaded << QStringList();
        // The file does arrive here, but an entry that is not loaded must leave the reading to its
        // later load; asking now would do the work twice.
        QTest::newRow("not loaded yet: its load reads it") << false << int(CoreState::AvailableForDownload) << name
                                                           << int(CoreState::Available) << downloaded << QStringList();
    }

    // A loaded voice entry that a content change points at another file on this computer asks for
    // that file's duration and levels; no other change asks again.
    void aVoiceFileIsReadAgainOnlyWhenItArrives()
    {
        QFETCH(bool, loaded);
        QFETCH(int, before);
        QFETCH(QString, pathBefore);
        QFETCH(int, after);
        QFETCH(QString, pathAfter);
        QFETCH(QStringList, asked);
        MessagesCore core;
        DurationChatService chatService;
        ScopedClientRoot root({[&chatService] { return &chatService; }, {}, {}, {}});
        MessageRepository repository(core.kit.apiRoot());
        const QSharedPointer<MessageEntry> entry
            = core.added(repository, fileRow(7, Mime::VoiceMessage, CoreState(before), pathBefore));
        QVERIFY(entry);
        if (loaded) {
            repository.requestLoadEntry(7);
            QTRY_VERIFY(entry->isLoaded());
        }
        // The load may already have asked for a duration. Counting from here leaves just the
        // requests that the content change caused.
        const int askedAtLoad = chatService.asked.size();
        core.chats->setMessage(fileRow(7, Mime::VoiceMessage, CoreState(after), pathAfter));
        QVERIFY(core.emitAndSettle(repository, "callbackMessageContentStateChanged2", {qint64(3), qint64(7)}));
        QStringList askedNow;
        for (int i = askedAtLoad; i < chatService.asked.size(); ++i)
            askedNow << chatService.asked.at(i).first;
        QCOMPARE(askedNow, asked);
        // A content change must not alter the load state: an entry that was not loaded stays so,
        // even though its file is now there.
        QCOMPARE(entry->state(), int(loaded ? Loadable::Loaded : Loadable::NotLoaded));
    }

    void theCaptchaAnswer_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("url");
        QTest::newRow("code 0") << 0 << "https://c.example/i.png";
        // The test sends the same address with both codes. With code 1 the entry drops it and its
        // image URL stays empty, yet it still counts as loaded, so a failed captcha does not
        // remain in loading.
        QTest::newRow("code 1") << 1 << "";
    }

    void theCaptchaAnswer()
    {
        QFETCH(int, result);
        QFETCH(QString, url);
        MessagesCore core;
        CaptchaChatService chatService;
        ScopedClientRoot root({[&chatService] { return &chatService; }, {}, {}, {}});
        MessageRepository repository(core.kit.apiRoot());
        // The captcha has no row in the fake chats area. The entry is made here and handed to the
        // repository, which returns the shared pointer the later checks use.
        const QSharedPointer<MessageEntry> entry = repository.addMessage(new CaptchaMessageEntry(5));
        repository.requestLoadEntry(5);
        // The request reaches the chat service before requestLoadEntry returns, so no waiting is
        // needed here.
        QCOMPARE(chatService.asked.size(), 1);
        QCOMPARE(chatService.asked.first().first, qint64(5));
        MessageSignalLog log(repository);
        chatService.asked.first().second(ImageData {5, {APIResult(result), "https://c.example/i.png"_s}});
        QTRY_COMPARE(log.lines, QStringList({"changed 5"_s}));
        QVERIFY(entry->isLoaded());
        QCOMPARE(static_cast<CaptchaMessageEntry *>(entry.data())->imageUrl().toString(), url);
        // Loaded already: a second answer changes nothing.
        repository.handleCaptchaDataResult(ImageData {5, {APIResult::Ok, "https://c.example/j.png"_s}});
        QCOMPARE(log.lines.size(), 1);
    }

    void contentStateEvents_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("coreState");
        QTest::addColumn<int>("state");
        QTest::newRow("0 uploading") << true << 0 << int(MessageEntry::ContentUploading);
        QTest::newRow("1 for download") << true << 1 << int(MessageEntry::ContentAvailableForDownload);
        QTest::newRow("2 downloading") << true << 2 << int(MessageEntry::ContentDownloading);
        QTest::newRow("3 available") << true << 3 << int(MessageEntry::ContentAvailable);
        QTest::newRow("4 absent") << true << 4 << int(MessageEntry::ContentAbsent);
        QTest::newRow("5 canceled") << true << 5 << int(MessageEntry::ContentCanceled);
        QTest::newRow("6 download error") << true << 6 << int(MessageEntry::ContentDownloadError);
        QTest::newRow("7 for upload") << true << 7 << int(MessageEntry::ContentAvailableForUpload);
        // Numbers outside 0 to 7 have no state of their own: both 8 and -1 end up as ContentAbsent
        // instead of being cast to an undefined value.
        QTest::newRow("8 beyond") << true << 8 << int(MessageEntry::ContentAbsent);
        QTest::newRow("-1") << true << -1 << int(MessageEntry::ContentAbsent);
        // The 3 in this row never reaches the repository, because the message is removed from the
        // fake. The failed read itself must give ContentAbsent, whatever state the entry had
        // before.
        QTest::newRow("failed read") << false << 3 << int(MessageEntry::ContentAbsent);
    }

    // The path comes first, so the image's URL follows the new state at once.
    void contentStateEvents()
    {
        QFETCH(bool, known);
        QFETCH(int, coreState);
        QFETCH(int, state);
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        // The path differs from the one set below, so an entry that took over the state but kept
        // its old path would be caught.
        FileRow row = fileRow(6, Mime::ImageMessage, CoreState::Downloading, "/.chats/3/old.png"_s);
        const QSharedPointer<MessageEntry> entry = core.added(repository, row);
        QVERIFY(entry);
        row.info.contentState = coreState;
        row.info.contentFileName = "/.chats/3/new.png"_s;
        if (known)
            core.chats->setMessage(row);
        else
            core.chats->removeMessage(6);
        MessageSignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageContentStateChanged2", {qint64(3), qint64(6)}));
        QCOMPARE(log.lines, QStringList({"changed 6"_s}));
        auto *image = static_cast<ImageMessageEntry *>(entry.data());
        QCOMPARE(int(image->getState()), state);
        // A failed read empties the path as well; keeping old.png would leave the entry pointing
        // at a file the core no longer vouches for.
        QCOMPARE(image->getFilePath(), known ? "/.chats/3/new.png"_s : QString());
        const bool local = AttachmentMessageEntry::isLocalFileState(MessageEntry::ContentState(state));
        // The entry may know the new path while its URL does not show it: the path appears only in
        // states that count as local. This row has no resizes, so there is nothing else to show
        // and the URL names no file.
        QCOMPARE(shownPath(image->imageUrl()), local ? "/.chats/3/new.png"_s : QString());
    }

    void progressEvents_data()
    {
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<double>("progress");
        // Percent becomes a fraction held between 0 and 1: 40 gives 0.4, 101 is cut to 1.0 and -3
        // is raised to 0.0.
        QTest::newRow("40") << qint64(40) << 0.4;
        QTest::newRow("101") << qint64(101) << 1.0;
        QTest::newRow("-3") << qint64(-3) << 0.0;
    }

    void progressEvents()
    {
        QFETCH(qint64, percent);
        QFETCH(double, progress);
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        FileRow row = fileRow(5, Mime::FileMessage, CoreState::Downloading);
        const QSharedPointer<MessageEntry> entry = core.added(repository, row);
        QVERIFY(entry);
        // Nothing but the percentage differs from the row the entry was built from, so the signal
        // and the new value can come only from the progress notice.
        row.info.progress = percent;
        core.chats->setMessage(row);
        MessageSignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageContentProgressChanged2", {qint64(3), qint64(5)}));
        QCOMPARE(log.lines, QStringList({"changed 5"_s}));
        QCOMPARE(static_cast<AttachmentMessageEntry *>(entry.data())->getFileProgress(), progress);
    }

    void resizeRefresh_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QStringList>("lines");
        // Each row sends the same notice and expects a read; this one alone has an image entry in
        // the cache and a read that succeeds, so it alone is announced.
        QTest::newRow("a cached image") << qint64(6) << false << QStringList({"changed 6"_s});
        QTest::newRow("a failed read") << qint64(6) << true << QStringList();
        QTest::newRow("not cached") << qint64(60) << false << QStringList();
        QTest::newRow("not an image") << qint64(5) << false << QStringList();
    }

    void resizeRefresh()
    {
        QFETCH(qint64, messageId);
        QFETCH(bool, readFails);
        QFETCH(QStringList, lines);
        MessagesCore core;
        MessageRepository repository(core.kit.apiRoot());
        QVERIFY(core.added(repository, fileRow(5, Mime::FileMessage)));
        FileRow image = fileRow(6, Mime::ImageMessage, CoreState::AvailableForDownload);
        QVERIFY(core.added(repository, image));
        // The fake gets a stored resize for all three ids, even for the file message 5 and for 60,
        // which is never added. What separates the rows is therefore the cached entry, not missing
        // data.
        for (const qint64 id : {5, 6, 60}) {
            FileRow row = fileRow(id, id == 5 ? Mime::FileMessage : Mime::ImageMessage);
            // A failed read still carries the list, so the result code alone has to keep the path
            // out of the entry.
            row.resizes = {readFails ? APIResult::InvalidId : APIResult::Ok, {storedResize("/.chats/3/r.png"_s)}};
            core.chats->setMessage(row);
        }
        // Adding the image may have read its resizes already, so the checks count from here
        // instead of from zero.
        const int readsBefore = core.chats->callCount("getImageMessageResizes"_s);
        MessageSignalLog log(repository);
        QVERIFY(core.chats->emitCallback("callbackMessageResizeStateChanged", {qint64(3), messageId, qint8(1)}));
        // One more read is expected for every row, also for id 60 and the file message. The cached
        // entry decides whether the result is used, not whether it is read.
        QTRY_COMPARE(core.chats->callCount("getImageMessageResizes"_s), readsBefore + 1);
        // The count goes up when the fake is called, before the answer is back on this thread.
        // Without this step the rows that expect no signal could pass merely because it had not
        // arrived yet.
        drainCoreAndGui(*core.chats);
        QCOMPARE(log.lines, lines);
        // A refresh must not bring a message into the cache that was not there.
        QVERIFY(!repository.findMessage(60));
        auto *shown = dynamic_cast<ImageMessageEntry *>(repository.findMessage(6).data());
        // Message 6 is checked in every row: a notice about 5 or 60, or a failed read, must leave
        // its resize path empty.
        QCOMPARE(shown->resizePartPath(), lines.isEmpty() ? QString() : "/.chats/3/r.png"_s);
        // The progress signal takes the same road.
        QVERIFY(core.chats->emitCallback("callbackMessageResizeProgressChanged", {qint64(3), messageId, qint8(1)}));
        QTRY_COMPARE(core.chats->callCount("getImageMessageResizes"_s), readsBefore + 2);
    }

    void thumbnailAndAttachmentReads()
    {
        MessagesCore core;
        FileRow row = fileRow(5, Mime::FileMessage, CoreState::Available, "/.chats/3/a.pdf"_s);
        row.thumbnail = {APIResult::Ok, QByteArray(9000, 'z')};
        // The row is put into the fake but never added to the repository. With no cached entry to
        // take pictures from, the bytes have to come from the core.
        core.chats->setMessage(row);
        MessageRepository repository(core.kit.apiRoot());
        QObject receiver;
        QList<QPair<qint64, int>> thumbnails;
        const Delegate<long long, const QByteArray &> thumbnailAnswer(
            &receiver, [&thumbnails](long long id, const QByteArray &bytes) {
                thumbnails.append({id, bytes.size()});
            });
        repository.requestMessageThumbnailData(5, thumbnailAnswer);
        // No message has id 6. Its delegate is still called, with empty bytes, so a caller waiting
        // for a picture gets an end to its wait.
        repository.requestMessageThumbnailData(6, thumbnailAnswer);
        QTRY_COMPARE(thumbnails, (QList<QPair<qint64, int>>({{5, 9000}, {6, 0}})));

        QList<AttachmentData> records;
        const Delegate<const AttachmentData &> attachmentAnswer(
            &receiver, [&records](const AttachmentData &data) { records.append(data); });
        repository.requestAttachmentData(5, attachmentAnswer);
        repository.requestAttachmentData(6, attachmentAnswer);
        QTRY_COMPARE(records.size(), 2);
        QCOMPARE(records.at(0).filePath.value, "/.chats/3/a.pdf"_s);
        QCOMPARE(records.at(0).fileSize.value, qint64(10240));
        QCOMPARE(records.at(0).thumbnail.value.size(), 9000);
        // An unknown id is answered all the same, its codes saying so.
        QCOMPARE(records.at(1).messageId, qint64(6));
        // Each field of the record has a result code of its own, so each is checked: a reader
        // looks at the code of the field it uses, and an Ok there would pass an empty value off as
        // real.
        for (const APIResult code : {records.at(1).filePath.result, records.at(1).fileSize.result,
                                     records.at(1).contentState.result, records.at(1).progress.result})
            QVERIFY(code != APIResult::Ok);
    }

    void withoutACoreNothingIsAnswered()
    {
        FakeCoreKit kit;
        kit.apiRoot()->setChatsManager(nullptr);
        // Installed before the repository is built, so it also catches what the constructor logs
        // about the absent chats area.
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        MessageRepository repository(kit.apiRoot());
        QObject receiver;
        int answers = 0;
        repository.requestMessageThumbnailData(
            5, Delegate<long long, const QByteArray &>(&receiver, [&answers](long long, const QByteArray &) {
                ++answers;
            }));
        repository.requestAttachmentData(
            5, Delegate<const AttachmentData &>(&receiver, [&answers](const AttachmentData &) { ++answers; }));
        // Takes no delegate, so its log line is the only trace this call can leave here.
        repository.requestImageResizes(5);
        // Delivers an answer that might have been posted, so that the zero below does not just
        // mean it was still queued.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(answers, 0);
        // The first two matching lines were logged while the repository was being built and are
        // skipped; the three left belong to the three requests, in call order.
        QCOMPARE(log.lines.filter("not available!"_s).mid(2),
                 QStringList({"\"MessageRepository\" requestMessageThumbnailData Chat manager is not available!"_s,
                              "\"MessageRepository\" requestAttachmentData Chat manager is not available!"_s,
                              "requestImageResizes Chat manager is not available!"_s}));
    }
};

// As the Q_OBJECT class lives in this .cpp file, its moc output is included right after this line.
ZORBEL_TEST(TstMessageRepositoryFiles)
#include "tst_message_repository_files.moc"
