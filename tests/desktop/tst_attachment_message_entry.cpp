/*
 * Checks how file, image and voice message entries turn gathered core data into what the interface
 * reads. Most tests fill a ghost structure through a helper, let MessageEntry::create() build the
 * entry from it, cast that to the expected kind, and then compare getters and the content map.
 * Updates are applied afterwards to see which values change, which are kept and which are cleared.
 * Two tests need more around the entry: a registered repository that counts loads, and a scoped
 * client root with a file service that says whether an export is running.
 */
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/voice_message_entry.h"
#include "fake_message_repository.h"
#include "interfaces/i_container_file_service.h"
#include "scoped_client_root.h"
#include "test_registry.h"
#include "text_literal.h"
#include "utils/app_utils.h"

#include "base/int64.h"

#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace attachment_message_entry_test {

using CoreApi::APIResult;
using CoreState = CoreApi::MessageContentState;
using Resizes = CoreApi::ImageMessageResizesResult;

// A file message of chat 7 as the repository gathers it, its file at the path in the core's state.
MessageEntry::GhostDataType fileGhost(MessageEntry::Type type, const QString &path, CoreState state,
                                      const QByteArray &thumbnail = QByteArray())
{
    // These fixed values come back in the expectations: id 100 and chat 7 in the image URLs, 10240
    // as the file size, and 30 percent as a progress of 0.3. All results are Ok, so a test that
    // needs a failure sets it itself.
    MessageEntry::GhostDataType ghost;
    ghost.messageId = 100;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.text = {APIResult::Ok, QStringLiteral("look")};
    ghost.type = type;
    AttachmentData data;
    data.messageId = 100;
    data.filePath = {APIResult::Ok, path};
    data.fileSize = {APIResult::Ok, 10240};
    data.contentState = {APIResult::Ok, state};
    data.progress = {APIResult::Ok, 30};
    data.thumbnail = {APIResult::Ok, thumbnail};
    ghost.attachmentData = data;
    ghost.imageResizes = {APIResult::Ok, {}};
    return ghost;
}

// Builds an entry through the factory and hands it over as the kind the test expects. The result
// is null when the factory made another kind, so several tests verify the pointer before using it.
template<typename Entry> std::unique_ptr<Entry> built(const MessageEntry::GhostDataType &ghost)
{
    MessageEntry *entry = MessageEntry::create(ghost);
    auto *typed = dynamic_cast<Entry *>(entry);
    // After a failed cast the unique_ptr would hold null and nobody would own the entry, so it is
    // deleted here.
    if (typed == nullptr)
        delete entry;
    return std::unique_ptr<Entry>(typed);
}

// In the rows below, state 2 together with a path counts as a stored copy, while state 1 is one
// still being waited for.
CoreApi::ResizeInfo resize(int width, int height, const QString &path, qint32 state)
{
    CoreApi::ResizeInfo info;
    info.width = width;
    info.height = height;
    info.path = path;
    info.state = state;
    return info;
}

// The query of an image message URL, decoded, one "key=value" per item in order.
QStringList queryOf(const QUrl &url)
{
    QStringList items;
    // The query is split into items before its values are decoded, so an encoded & or = inside a
    // file path stays part of that path instead of starting a new item.
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items << item.first + QLatin1Char('=') + item.second;
    return items;
}

// The container-file service as the entries ask it: whether the message's whole file exports.
class ExportingFiles : public IContainerFileService
{
public:
    bool isExportInProgress(qint64 messageId, int partId) override
    {
        // The question is recorded so that a test can check which message and part were asked
        // about, and how often.
        asked << qMakePair(messageId, partId);
        return exporting;
    }
    // The remaining overrides exist because the interface demands them. They do nothing and answer
    // 0 or false.
    void requestExportAndOpenFileFromContainer(qint64, qint64, const QString &) override { }
    void requestExportFileFromContainer(qint64, qint64, const QString &, const QString &, const QString &) override { }
    qint64 requestImageResizeFromContainer(qint64, qint64, const QString &, int) override { return 0; }
    void cancelExportFileFromContainerRequest(qint64, int) override { }
    qint64 requestExportAndOpenFileFromContainerByPath(const QString &) override { return 0; }
    qint64 requestExportFileFromContainerByPath(const QString &, const QString &, const QString &, bool, bool) override
    {
        return 0;
    }
    void cancelExportFileFromContainerByPathRequest(qint64, int) override { }
    void cancelAllPendingRequests() override { }
    qint64 requestMessageAttachmentData(qint64, qint64, const QString &) override { return 0; }
    qint64 requestImportFile(const ImportSource &, const ImportDestination &, qint64, bool) override { return 0; }
    bool isImportInProgress(qint64) override { return false; }
    void cancelImportFileToContainerRequest(qint64, int) override { }

    // Must be set before an entry is built, since the entry asks during its creation.
    bool exporting = false;
    QList<QPair<qint64, int>> asked;
};

} // namespace attachment_message_entry_test

using namespace attachment_message_entry_test;

// The file, image and voice entries: what they take from the gathered data, the thumbnail and its
// provider, the image's URL and size from its resizes, an export that wins over the core's state,
// the voice entry's playback and levels, and what they make of bad values.
class TstAttachmentMessageEntry : public QObject
{
    Q_OBJECT

private slots:
    void contentMapsOfTheThreeKinds()
    {
        const auto file = built<AttachmentMessageEntry>(
            fileGhost(MessageEntry::Attachment, "/.chats/7/report.pdf"_s, CoreState::Available));
        QVERIFY(file && file->isLoaded());
        // The keys of a QVariantMap come out sorted, so the expected list is alphabetical. The
        // comparison is exact: a plain file entry offers no "text" key, although its ghost carries
        // "look".
        QCOMPARE(file->getContent().keys(),
                 QStringList({"fileContentState"_s, "fileName"_s, "fileProgress"_s, "fileSize"_s, "thumbnailUrl"_s}));
        // The stored type is checked separately from the value, because value<Int64>() may convert
        // and would then hide a different type in the map.
        QCOMPARE(file->getContent().value("fileSize"_s).userType(), qMetaTypeId<Int64>());
        QCOMPARE(file->getContent().value("fileSize"_s).value<Int64>(), Int64(10240));
        QCOMPARE(file->getFileName(), "report.pdf"_s);
        QCOMPARE(file->getFileProgress(), 0.3);
        QCOMPARE(file->displayText({}), "Attachment"_s);
        QCOMPARE(file->textForReply(), "report.pdf"_s);
        QVERIFY(file->hasAttachment());

        const auto image
            = built<ImageMessageEntry>(fileGhost(MessageEntry::Image, "/.chats/7/view.png"_s, CoreState::Available));
        QVERIFY(image && image->isLoaded());
        const QVariantMap imageContent = image->getContent();
        // For the image the test asks just that these keys are present, so further keys do not
        // break it, unlike the exact list for the file above.
        for (const char *key : {"imageUrl", "text", "textPreview", "fileName", "thumbnailUrl"})
            QVERIFY2(imageContent.contains(QLatin1String(key)), key);
        QCOMPARE(imageContent.value("text"_s).toString(), "look"_s);
        QCOMPARE(imageContent.value("imageUrl"_s).userType(), int(QMetaType::QUrl));

        const auto voice
            = built<VoiceMessageEntry>(fileGhost(MessageEntry::Voice, "/.chats/7/note.ogg"_s, CoreState::Available));
        QVERIFY(voice);
        // Its duration and levels come with the second step.
        QCOMPARE(voice->state(), int(Loadable::NotLoaded));
        // The entry is marked loaded without updateDurationAndLevels() having been called, so the
        // map shows the starting values: stopped, with an empty list of levels.
        voice->markLoaded();
        const QVariantMap voiceContent = voice->getContent();
        // The ghost's text "look" does not show for a voice message; a fixed label takes its place
        // in both the text and the preview.
        QCOMPARE(voiceContent.value("text"_s).toString(), "Voice message"_s);
        QCOMPARE(voiceContent.value("textPreview"_s).toString(), "Voice message"_s);
        QCOMPARE(voiceContent.value("voiceUrl"_s).toUrl().toString(), "/.chats/7/note.ogg"_s);
        QCOMPARE(voiceContent.value("duration"_s).userType(), int(QMetaType::LongLong));
        QCOMPARE(voiceContent.value("playbackProgress"_s).userType(), int(QMetaType::Float));
        QCOMPARE(voiceContent.value("state"_s).toInt(), int(VoiceMessageEntry::Stopped));
        QCOMPARE(voiceContent.value("levels"_s).toList(), QVariantList());
    }

    // A result of 0 is Ok and 1 is a failure. "kept" is the number of bytes the entry holds
    // afterwards, and the host in the URL tells the two sources apart: "provider" for bytes held
    // by the entry, "zorbel" for bytes it did not keep.
    void thumbnailsAndTheirProvider_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("kept");
        QTest::newRow("none") << 0 << QByteArray() << QString() << 0;
        QTest::newRow("failed") << 1 << QByteArray("x") << QString() << 0;
        // 8192 bytes is the largest thumbnail the entry keeps. One byte more and it holds none,
        // but it still has a URL, unlike the empty and failed rows.
        QTest::newRow("8192 bytes") << 0 << QByteArray(8192, 'p') << "image://provider/thumbnail?id=100" << 8192;
        // A cut copy could not be decoded: the bytes stay in the core, read whole when shown.
        QTest::newRow("8193 bytes") << 0 << QByteArray(8193, 'p') << "image://zorbel/thumbnail?id=100" << 0;
        // Bytes are bytes: what cannot be decoded is the provider's to refuse.
        QTest::newRow("truncated PNG") << 0 << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIH", 14)
                                       << "image://provider/thumbnail?id=100" << 14;
    }

    void thumbnailsAndTheirProvider()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, url);
        QFETCH(int, kept);
        const auto entry = built<AttachmentMessageEntry>(
            fileGhost(MessageEntry::Attachment, "/f.bin"_s, CoreState::Available, "old"));
        // The entry starts with the thumbnail "old", so even an empty or failed result is a change
        // and the update returns true. It also shows that old bytes do not survive a failure.
        QVERIFY(entry->updateThumbnail({APIResult(result), bytes}));
        QCOMPARE(entry->thumbnailUrl().toString(), url);
        QCOMPARE(entry->thumbnail().size(), kept);
        QCOMPARE(entry->getContent().value("thumbnailUrl"_s).toUrl().toString(), url);
    }

    void theImageUrlPrefersAStoredResize_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<Resizes>("resizes");
        QTest::addColumn<QString>("shownPath");
        QTest::addColumn<int>("contentState");
        QTest::addColumn<bool>("forwardable");
        const QString own = "/.chats/7/view.png"_s;
        const QString small = "/.chats/7/view_320.png"_s;
        // The first copy is larger but in state 0, the last one is in state 2. The smaller, stored
        // one is expected to be shown.
        const Resizes stored {APIResult::Ok, {resize(1280, 960, "/.chats/7/big.png"_s, 0), resize(320, 240, small, 2)}};
        const Resizes waiting {APIResult::Ok, {resize(320, 240, small, 1)}};
        const Resizes none {APIResult::Ok, {}};
        // A stored copy makes the image count as available although its file is not here.
        // Forwarding needs the file itself, so it stays false in this row and becomes true in the
        // next.
        QTest::newRow("stored, file not downloaded")
            << int(CoreState::AvailableForDownload) << stored << small << int(MessageEntry::ContentAvailable) << false;
        QTest::newRow("stored, file here")
            << int(CoreState::Available) << stored << small << int(MessageEntry::ContentAvailable) << true;
        QTest::newRow("waiting, file not downloaded") << int(CoreState::AvailableForDownload) << waiting << QString()
                                                      << int(MessageEntry::ContentAvailableForDownload) << false;
        // A file that is being uploaded already lies on this computer, so its own path can be
        // shown while the copy is still waiting. In the row before, neither is here and the URL is
        // empty.
        QTest::newRow("waiting, file uploading")
            << int(CoreState::Uploading) << waiting << own << int(MessageEntry::ContentUploading) << false;
        QTest::newRow("none, file for upload") << int(CoreState::AvailableForUpload) << none << own
                                               << int(MessageEntry::ContentAvailableForUpload) << false;
        QTest::newRow("none, file downloading")
            << int(CoreState::Downloading) << none << QString() << int(MessageEntry::ContentDownloading) << false;
        // A resize said stored without its file is not there to show.
        QTest::newRow("stored without a path")
            << int(CoreState::AvailableForDownload) << Resizes {APIResult::Ok, {resize(320, 240, QString(), 2)}}
            << QString() << int(MessageEntry::ContentAvailableForDownload) << false;
    }

    void theImageUrlPrefersAStoredResize()
    {
        QFETCH(int, state);
        QFETCH(Resizes, resizes);
        QFETCH(QString, shownPath);
        QFETCH(int, contentState);
        QFETCH(bool, forwardable);
        MessageEntry::GhostDataType ghost = fileGhost(MessageEntry::Image, "/.chats/7/view.png"_s, CoreState(state));
        ghost.imageResizes = resizes;
        const auto image = built<ImageMessageEntry>(ghost);
        const QUrl url = image->imageUrl();
        if (shownPath.isEmpty()) {
            QVERIFY(url.isEmpty());
        } else {
            // The fixed part of the URL and the query are compared separately, so the path can be
            // checked in decoded form, whatever characters were escaped.
            QCOMPARE(url.scheme() + "://"_s + url.host() + url.path(), "image://zorbel/imageMessage"_s);
            QCOMPARE(queryOf(url), QStringList({"messageId=100"_s, "chatId=7"_s, "filePath="_s + shownPath}));
        }
        QCOMPARE(image->getContent().value("fileContentState"_s).toInt(), contentState);
        QCOMPARE(image->isForwardable(), forwardable);
        // A failed refresh keeps what was there; an empty list falls back to the file's own state.
        image->updateImageResizes({APIResult::InvalidId, {}});
        QCOMPARE(image->imageUrl(), url);
        image->updateImageResizes({APIResult::Ok, {}});
        QCOMPARE(image->resizePart(), -1);
        QVERIFY(image->resizePartPath().isEmpty());
        // With the copies gone, the state is again what the core state maps to. In the row
        // "stored, file not downloaded" it goes from ContentAvailable back to
        // ContentAvailableForDownload.
        QCOMPARE(image->getState(), AttachmentMessageEntry::mapContentState({APIResult::Ok, CoreState(state)}));
    }

    void theImageFrame_data()
    {
        QTest::addColumn<Resizes>("resizes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("loads");
        // With no copies the frame falls back to 406 by 250 and one load is requested, as "loads"
        // states.
        QTest::newRow("none") << Resizes {APIResult::Ok, {}} << QSize(406, 250) << 1;
        // The last copy sets the frame even though it is in state 0 and the first one in state 2:
        // position decides here, not state.
        QTest::newRow("the last one") << Resizes {APIResult::Ok,
                                                  {resize(1280, 960, "/a"_s, 2), resize(640, 480, "/b"_s, 0)}}
                                      << QSize(640, 480) << 0;
        // A copy lacking one side gives up both: 0 by 480 becomes 406 by 250, not 406 by 480. No
        // load follows, because the list is not empty.
        QTest::newRow("no width") << Resizes {APIResult::Ok, {resize(0, 480, "/b"_s, 2)}} << QSize(406, 250) << 0;
        QTest::newRow("no height") << Resizes {APIResult::Ok, {resize(640, 0, "/b"_s, 2)}} << QSize(406, 250) << 0;
    }

    void theImageFrame()
    {
        QFETCH(Resizes, resizes);
        QFETCH(QSize, size);
        QFETCH(int, loads);
        RegisteredMessageRepository repository;
        MessageEntry::GhostDataType ghost = fileGhost(MessageEntry::Image, "/v.png"_s, CoreState::AvailableForDownload);
        ghost.imageResizes = resizes;
        const auto image = built<ImageMessageEntry>(ghost);
        // Building the entry must not load anything. The request comes from the size() call that
        // follows, which is why the loads are counted before and after it.
        QCOMPARE(repository->loads.size(), 0);
        QCOMPARE(image->size(), size);
        QCOMPARE(repository->loads.size(), loads);
        // The part is the index of the last copy: -1 for an empty list, 0 for one copy, 1 for two.
        QCOMPARE(image->resizePart(), int(resizes.value.size()) - 1);
    }

    // The service's running export wins over what the core reported; the image shows its own file.
    void aRunningExportWins()
    {
        ExportingFiles files;
        files.exporting = true;
        ScopedClientRoot root({{}, {}, {}, [&files] { return &files; }});
        const auto image
            = built<ImageMessageEntry>(fileGhost(MessageEntry::Image, "/.chats/7/v.png"_s, CoreState::Available));
        // One question is expected for the whole construction, about message 100 and part -1,
        // which stands for the whole file.
        QCOMPARE(files.asked, (QList<QPair<qint64, int>>({{100, -1}})));
        QCOMPARE(image->getState(), MessageEntry::ContentExporting);
        QCOMPARE(queryOf(image->imageUrl()).last(), "filePath=/.chats/7/v.png"_s);
        QVERIFY(!image->isForwardable());
        // The export's end, as the chat service reports it.
        QVERIFY(image->updateState(MessageEntry::ContentAvailable));
        // The return value tells whether the state changed, so repeating the same state gives
        // false.
        QVERIFY(!image->updateState(MessageEntry::ContentAvailable));
        QVERIFY(image->isForwardable());
        files.exporting = false;
        const auto idle = built<AttachmentMessageEntry>(
            fileGhost(MessageEntry::Attachment, "/f"_s, CoreState::AvailableForDownload));
        // With the flag off, the entry takes the state the core reported.
        QCOMPARE(idle->getState(), MessageEntry::ContentAvailableForDownload);
    }

    void voiceLevels_data()
    {
        QTest::addColumn<QByteArray>("levels");
        QTest::addColumn<QVariantList>("expected");
        QTest::newRow("none") << QByteArray() << QVariantList();
        // Each byte is read as a signed 8-bit number: 0xff is -1, 0x7f is 127 and 0x80 is -128.
        // The length of 4 is passed because the last byte is zero and would otherwise be dropped.
        QTest::newRow("signed bytes") << QByteArray("\xff\x7f\x80\x00", 4) << QVariantList({-1, 127, -128, 0});
    }

    void voiceLevels()
    {
        QFETCH(QByteArray, levels);
        QFETCH(QVariantList, expected);
        const auto voice = built<VoiceMessageEntry>(fileGhost(MessageEntry::Voice, "/n.ogg"_s, CoreState::Available));
        voice->updateDurationAndLevels(4200, levels);
        QCOMPARE(voice->levels(), expected);
        QCOMPARE(voice->getContent().value("levels"_s).toList(), expected);
        QCOMPARE(voice->duration(), qint64(4200));
    }

    void aMegabyteOfLevels()
    {
        const auto voice = built<VoiceMessageEntry>(fileGhost(MessageEntry::Voice, "/n.ogg"_s, CoreState::Available));
        // There are 1 << 20, or 1048576, levels and all must be kept, with no cut like the one for
        // thumbnails. The byte 0xfe reads as 254 - 256 = -2, and the negative duration becomes 0.
        voice->updateDurationAndLevels(-5, QByteArray(1 << 20, '\xfe'));
        const QVariantList levels = voice->levels();
        QCOMPARE(levels.size(), 1 << 20);
        QCOMPARE(levels.last().toInt(), -2);
        QCOMPARE(voice->duration(), qint64(0));
    }

    void voicePlayback_data()
    {
        // The progress column is what remains after the state change: playing and paused keep
        // 0.25, stopped and error reset it to 0. The f suffix matters, as the column is declared
        // float.
        QTest::addColumn<int>("state");
        QTest::addColumn<float>("progress");
        QTest::newRow("playing") << int(VoiceMessageEntry::Playing) << 0.25f;
        QTest::newRow("paused") << int(VoiceMessageEntry::Paused) << 0.25f;
        QTest::newRow("stopped") << int(VoiceMessageEntry::Stopped) << 0.0f;
        QTest::newRow("error") << int(VoiceMessageEntry::Error) << 0.0f;
    }

    void voicePlayback()
    {
        QFETCH(int, state);
        QFETCH(float, progress);
        const auto voice = built<VoiceMessageEntry>(fileGhost(MessageEntry::Voice, "/n.ogg"_s, CoreState::Available));
        // The progress is set before the state so that a reset by the state has something to
        // clear. In the opposite order the stopped and error rows would not test it.
        voice->updatePlaybackProgress(0.25f);
        voice->updateState(VoiceMessageEntry::State(state));
        QCOMPARE(voice->playbackState(), VoiceMessageEntry::State(state));
        QCOMPARE(voice->playbackProgress(), progress);
        QCOMPARE(voice->getContent().value("state"_s).toInt(), state);
    }

    // Only a file on this computer can be played; the URL follows the state's changes.
    void theVoiceUrlFollowsTheFile()
    {
        // The name contains ? and #, which would start a query or a fragment if the path were
        // parsed as URL text. The decoded path checked below must still hold the whole name.
        const auto voice = built<VoiceMessageEntry>(
            fileGhost(MessageEntry::Voice, "/.chats/7/a?b#c.ogg"_s, CoreState::AvailableForDownload));
        QVERIFY(voice->voiceUrl().isEmpty());
        QVERIFY(voice->updateState({APIResult::Ok, CoreState::Available}));
        QVERIFY(voice->voiceUrl().scheme().isEmpty());
        QCOMPARE(voice->voiceUrl().path(QUrl::FullyDecoded), "/.chats/7/a?b#c.ogg"_s);
        QVERIFY(voice->updateState({APIResult::Ok, CoreState::Downloading}));
        QVERIFY(voice->voiceUrl().isEmpty());
    }

    void badValuesFallBack_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("percent");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("keptSize");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("contentState");
        // Size -1 and percent -3 are both raised to 0, and a state number that is not known
        // becomes ContentAbsent.
        QTest::newRow("negative") << 0 << qint64(-1) << qint64(-3) << -1 << qint64(0) << 0.0
                                  << int(MessageEntry::ContentAbsent);
        QTest::newRow("beyond") << 0 << qint64(1) << qint64(101) << 8 << qint64(1) << 1.0
                                << int(MessageEntry::ContentAbsent);
        // The size 1 << 33 must survive whole, while the percent 1 << 40 is held at 1.0. Cut to 32
        // bits both would turn into 0, so this row notices a narrowing.
        QTest::newRow("past 32 bits") << 0 << (qint64(1) << 33) << (qint64(1) << 40) << 3 << (qint64(1) << 33) << 1.0
                                      << int(MessageEntry::ContentAvailable);
        // Progress comes from the reported percent and not from the size, so 50 gives 0.5 even for
        // a file of 0 bytes.
        QTest::newRow("empty file") << 0 << qint64(0) << qint64(50) << 1 << qint64(0) << 0.5
                                    << int(MessageEntry::ContentAvailableForDownload);
        // The values look usable, but the result is a failure, so none of them is taken over.
        QTest::newRow("failed") << 1 << qint64(500) << qint64(50) << 3 << qint64(0) << 0.0
                                << int(MessageEntry::ContentAbsent);
    }

    void badValuesFallBack()
    {
        QFETCH(int, result);
        QFETCH(qint64, size);
        QFETCH(qint64, percent);
        QFETCH(int, state);
        QFETCH(qint64, keptSize);
        QFETCH(double, progress);
        QFETCH(int, contentState);
        AttachmentData data;
        data.messageId = 100;
        data.filePath = {APIResult(result), "/f.bin"_s};
        data.fileSize = {APIResult(result), size};
        data.contentState = {APIResult(result), CoreState(state)};
        data.progress = {APIResult(result), percent};
        // This entry is built directly instead of through the factory, so the data is passed in
        // and the entry marked loaded by hand.
        AttachmentMessageEntry entry(100);
        entry.setAttachmentData(data);
        entry.markLoaded();
        QCOMPARE(entry.getFileSize(), keptSize);
        QCOMPARE(entry.getContent().value("fileSize"_s).value<Int64>(), Int64(keptSize));
        QCOMPARE(entry.getFileProgress(), progress);
        QCOMPARE(int(entry.getState()), contentState);
        // The path is empty exactly when the result was a failure; the bad numbers in the other
        // rows do not affect it.
        QCOMPARE(entry.getFilePath().isEmpty(), result != 0);
    }

    // A name is shown, never used as a path: whatever the core's path holds, it is its last part,
    // and the image URL carries the whole path back unchanged.
    void fileNamesAreData_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/.chats/7/report.pdf"
                               << "report.pdf";
        QTest::newRow("dots") << "/.chats/7/../../etc/passwd"
                              << "passwd";
        QTest::newRow("line feed") << "/.chats/7/a\nb.png"
                                   << "a\nb.png";
        // The %25 in this name is literal text and must come back as %25, not as a percent sign.
        // The &, = and # must likewise stay inside the one filePath item.
        QTest::newRow("delimiters") << "/.chats/7/a&b=c#d+e%25 f.png"
                                    << "a&b=c#d+e%25 f.png";
        QTest::newRow("long") << "/.chats/7/"_s + QString(5000, QLatin1Char('n')) << QString(5000, QLatin1Char('n'));
        // Nothing follows the last slash, so the name is empty while the path itself is kept.
        QTest::newRow("trailing slash") << "/.chats/7/"
                                        << "";
    }

    void fileNamesAreData()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        const auto image = built<ImageMessageEntry>(fileGhost(MessageEntry::Image, path, CoreState::Available));
        QCOMPARE(image->getFileName(), name);
        QCOMPARE(image->getFilePath(), path);
        // Setting the same path again is no change and returns false.
        QVERIFY(!image->updateFilePath({APIResult::Ok, path}));
        QCOMPARE(queryOf(image->imageUrl()), QStringList({"messageId=100"_s, "chatId=7"_s, "filePath="_s + path}));
        // A failed result clears the name even though it carries the same path, and that counts as
        // a change.
        QVERIFY(image->updateFilePath({APIResult::InvalidId, path}));
        QVERIFY(image->getFileName().isEmpty());
    }
};

ZORBEL_TEST(TstAttachmentMessageEntry)
#include "tst_attachment_message_entry.moc"
