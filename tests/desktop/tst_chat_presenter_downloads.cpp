/*
 * Checks which downloads a ChatPresenter starts once a message is reported as displayed. Each row
 * builds a cached entry and sets the preferences, then emits messageDisplayed and compares the
 * (message id, resize number) pairs the service recorded. A resize number of -1 means the
 * message's file, any other is an index into its resizes. The client root and the repository have
 * to be filled before the signal goes out, and the root is cleared while the objects it points at
 * still live.
 */
#include "entries/message_entry.h"
#include "fake_message_repository.h"
#include "preferences_store.h"
#include "presenters/chat_presenter.h"
#include "registry/client_root.h"
#include "settings/application_settings.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

#include <memory>

namespace chat_presenter_downloads_test {

using CoreApi::APIResult;
using CoreState = CoreApi::MessageContentState;
using Starts = QList<QPair<qint64, int>>;

// The limit counts in these binary megabytes: 3 MB is 3145728 bytes, which still downloads, while
// 3145729 does not.
constexpr qint64 kMegabyte = 1024 * 1024;
constexpr qint64 kShownId = 42;

// The chat service as far as downloads go: every start asked for, in order.
class DownloadService : public SilentChatService
{
public:
    void requestStartContentDownloading(qint64 messageId, int resizeNumber) override
    {
        // Only notes the request: the entry's state does not change, so a second request for the
        // same message would show as a second pair.
        starts.append({messageId, resizeNumber});
    }

    Starts starts;
};

// A message of the kind given as the repository gathers it: a file of the size and state given,
// and for an image its resizes in the states listed (the last one is the shown one).
QSharedPointer<MessageEntry> displayedEntry(MessageEntry::Type type, qint64 size, CoreState state,
                                            const QList<int> &resizeStates)
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = kShownId;
    ghost.chatId = {APIResult::Ok, 5};
    ghost.type = type;
    ghost.text = {APIResult::Ok, QString()};
    // Other types get neither file data nor resizes, so the size and state in the text message row
    // have no effect.
    if (type == MessageEntry::Attachment || type == MessageEntry::Image || type == MessageEntry::Voice) {
        AttachmentData data;
        data.messageId = kShownId;
        data.filePath = {APIResult::Ok, "/.chats/5/report.pdf"_s};
        data.fileSize = {APIResult::Ok, size};
        data.contentState = {APIResult::Ok, state};
        data.progress = {APIResult::Ok, 0};
        ghost.attachmentData = data;
        QList<CoreApi::ResizeInfo> resizes;
        for (int resizeState : resizeStates) {
            CoreApi::ResizeInfo resize;
            // The resizes share one size, so a row can tell them apart only by state and position.
            resize.width = 800;
            resize.height = 600;
            resize.state = resizeState;
            resizes << resize;
        }
        // Files and voice messages get the resizes as well. Their rows mostly list one that is not
        // downloaded, and still expect -1 or nothing, so the list must count for images only.
        ghost.imageResizes = {APIResult::Ok, resizes};
    }
    return QSharedPointer<MessageEntry>(MessageEntry::create(ghost));
}

} // namespace chat_presenter_downloads_test

using namespace chat_presenter_downloads_test;

// Runs the presenter's automatic downloads against real settings objects, with a preferences store
// made anew for each run.
class TstChatPresenterDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<PreferencesStore> store_;

private slots:
    // Qt Test calls init and cleanup around each data row, not just once per test function.
    void init() { store_ = std::make_unique<PreferencesStore>("downloads-test"_s, "desktop"_s); }
    void cleanup() { store_.reset(); }

    void aDisplayedMessageDownloadsAsThePreferencesAllow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<int>>("resizeStates");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("limitMb");
        QTest::addColumn<Starts>("expected");

        const int image = MessageEntry::Image;
        const int file = MessageEntry::Attachment;
        const int waiting = int(CoreState::AvailableForDownload);
        const int here = int(CoreState::Available);
        const qint64 mb3 = 3 * kMegabyte;
        // As the row names tell, resize state 0 is not downloaded, 1 is downloading and 2 is
        // downloaded.
        const QList<int> notDownloaded {0};
        // clang-format off
        QTest::newRow("image, shown resize not downloaded") << image << mb3 << waiting << notDownloaded << true << true << 3 << Starts {{kShownId, 0}};
        // The last resize is the shown one: of {2, 0} it is index 1 with state 0, so resize 1 is
        // asked for.
        QTest::newRow("image, the last of two resizes") << image << mb3 << waiting << QList<int> {2, 0} << true << true << 3 << Starts {{kShownId, 1}};
        QTest::newRow("image, images off") << image << mb3 << waiting << notDownloaded << false << true << 3 << Starts {};
        QTest::newRow("image, resize downloaded") << image << mb3 << waiting << QList<int> {2} << true << true << 3 << Starts {};
        // The shown resize is already on its way, so nothing starts, although the smaller index is
        // still in state 0.
        QTest::newRow("image, resize downloading") << image << mb3 << waiting << QList<int> {0, 1} << true << true << 3 << Starts {};
        // An image with no resizes does not fall back to downloading its file as -1.
        QTest::newRow("image without resizes") << image << mb3 << waiting << QList<int> {} << true << true << 3 << Starts {};
        QTest::newRow("file of exactly the limit") << file << mb3 << waiting << notDownloaded << true << true << 3 << Starts {{kShownId, -1}};
        QTest::newRow("file one byte over") << file << mb3 + 1 << waiting << notDownloaded << true << true << 3 << Starts {};
        // 200 MB is the largest limit the preferences take.
        QTest::newRow("201 MB file, 200 MB limit") << file << 201 * kMegabyte << waiting << notDownloaded << true << true << 200 << Starts {};
        QTest::newRow("200 MB file, 200 MB limit") << file << 200 * kMegabyte << waiting << notDownloaded << true << true << 200 << Starts {{kShownId, -1}};
        // The comparison includes the limit itself, so 0 bytes fit a limit of 0; a limit of 0 does
        // not switch file downloads off.
        QTest::newRow("empty file, limit 0") << file << qint64(0) << waiting << notDownloaded << true << true << 0 << Starts {{kShownId, -1}};
        QTest::newRow("file, files off") << file << mb3 << waiting << notDownloaded << true << false << 3 << Starts {};
        QTest::newRow("file already here") << file << mb3 << here << notDownloaded << true << true << 3 << Starts {};
        // Its length and wave come with its file, whatever the file preferences.
        QTest::newRow("voice, files off") << int(MessageEntry::Voice) << mb3 << waiting << notDownloaded << false << false << 0 << Starts {{kShownId, -1}};
        // The voice exception sets aside the preferences, not the state: a file that is already
        // here is not fetched again.
        QTest::newRow("voice already here") << int(MessageEntry::Voice) << mb3 << here << notDownloaded << true << true << 3 << Starts {};
        QTest::newRow("text message") << int(MessageEntry::Text) << mb3 << waiting << notDownloaded << true << true << 3 << Starts {};
        // clang-format on
    }

    void aDisplayedMessageDownloadsAsThePreferencesAllow()
    {
        QFETCH(int, type);
        QFETCH(qint64, fileSize);
        QFETCH(int, state);
        QFETCH(QList<int>, resizeStates);
        QFETCH(bool, images);
        QFETCH(bool, files);
        QFETCH(int, limitMb);
        QFETCH(Starts, expected);

        // Stops the row here if the store is unusable, before any preference is set.
        QVERIFY(store_->isValid());
        ApplicationSettings settings;
        settings.setAutoDownloadImages(images);
        settings.setAutoDownloadFiles(files);
        settings.setAutoDownloadFilesMb(limitMb);
        DownloadService service;
        ClientRoot::Sources sources {
            [&service] { return static_cast<IChatService *>(&service); }, [&settings] { return &settings; }, {}, {}};
        // The root now holds lambdas that refer to this function's locals, so it must be cleared
        // before they go.
        ClientRoot::set(sources);
        RegisteredMessageRepository messages;
        messages->addEntry(displayedEntry(MessageEntry::Type(type), fileSize, CoreState(state), resizeStates));

        ChatPresenter presenter;
        // The test emits the presenter's own signal in place of a view. The starts are compared
        // without waiting, so the request has to be made during the emit.
        emit presenter.messageDisplayed(Int64(kShownId));
        // An id the repository has not cached asks for nothing.
        emit presenter.messageDisplayed(Int64(kShownId + 1));
        // Comes before the comparison because a failing QCOMPARE returns at once and would leave
        // the root pointing at dead locals.
        ClientRoot::clear();

        QCOMPARE(service.starts, expected);
    }

    // The 10 byte file is waiting and the service is there, but the settings source is empty; with
    // no preferences to allow it, no download may start.
    void withoutSettingsOrServiceNothingStarts()
    {
        DownloadService service;
        ClientRoot::set({[&service] { return static_cast<IChatService *>(&service); }, {}, {}, {}});
        RegisteredMessageRepository messages;
        messages->addEntry(displayedEntry(MessageEntry::Attachment, 10, CoreState::AvailableForDownload, {}));
        ChatPresenter presenter;
        emit presenter.messageDisplayed(Int64(kShownId));
        // Cleared ahead of the check here too, so that a failure cannot skip it.
        ClientRoot::clear();
        QCOMPARE(service.starts, Starts {});
    }
};

ZORBEL_TEST(TstChatPresenterDownloads)
#include "tst_chat_presenter_downloads.moc"
