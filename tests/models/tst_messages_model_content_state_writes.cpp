/*
 * Plays three transfer outcomes to the model twice, first while writes fail and then after they
 * work again. Each table row names an outcome, the state before it and the state it leads to. The
 * first run must leave the old state both in the model and in storage, with no signal and a logged
 * refusal. The second run uses the same fixture and must reach the new state with one signal.
 */
#include "test_registry.h"

#include "core_log_capture.h"
#include "fault_vfs.h"
#include "messages_model_fixture.h"

#include <QtTest>

// A content state the storage refuses is not shown: the container's file fails every write, as a
// full disk does, while the model handles the transfer's outcome.

namespace {

using State = CoreApi::MessageContentState;
using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

constexpr qint64 kChat = 5;
constexpr qint64 kSenderMessageId = 101;

enum Event { DownloadFailed, UploadFailed, UploadComplete };

} // namespace

class TstMessagesModelContentStateWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fault layer has to sit beneath the container layer, so it must be installed first. A
        // skip here also skips the test functions below.
        if (!faultvfs::installUnderSecurefs())
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
    }

    void refusedWriteKeepsTheState_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("the peer's file fails to download")
            << int(DownloadFailed) << int(State::AvailableForDownload) << int(State::DownloadError);
        QTest::newRow("the user's file fails to upload")
            << int(UploadFailed) << int(State::Uploading) << int(State::AvailableForUpload);
        QTest::newRow("the user's file is uploaded")
            << int(UploadComplete) << int(State::Uploading) << int(State::Available);
    }

    void refusedWriteKeepsTheState()
    {
        QFETCH(int, event);
        QFETCH(int, from);
        QFETCH(int, to);
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(kChat, 500, f.peerHash());
        const bool incoming = Event(event) == DownloadFailed;
        const QByteArray sender = incoming ? f.peerHash() : f.myHash();
        const qint64 id = incoming ? f.storeIncoming(kChat, kSenderMessageId, sender, "application/pdf")
                                   : f.storeSending(kChat, kSenderMessageId);
        QVERIFY(id != 0);
        // The user's file is stored uploading already.
        if (incoming)
            QVERIFY(f.storage->updateContentState(kSenderMessageId, sender, QDateTime::currentDateTime(), State(from)));
        QCOMPARE(f.model->getMessageById(id)->contentState, State(from));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageContentStateChanged);
        // Shared by both runs, so the refused and the accepted attempt carry the same outcome. The
        // table columns are plain ints, hence the cast back to Event.
        const auto handle = [&] {
            switch (Event(event)) {
            case DownloadFailed:
                f.model->onErrorOccurred(Api::OperationType::Download, kSenderMessageId, Api::NetworkError, sender);
                break;
            case UploadFailed:
                f.model->onErrorOccurred(Api::OperationType::Upload, kSenderMessageId, Api::NetworkError, sender);
                break;
            case UploadComplete:
                f.model->onUploadingComplete(kSenderMessageId, QDateTime::currentDateTime());
                break;
            }
        };

        CoreLogCapture log;
        // Armed only after the fixture has stored its message, because that setup needs working
        // writes. The count is read before the reset so that it belongs to this run.
        faultvfs::arm(faultvfs::Fault::FailFromThenOn, 1);
        handle();
        const int failedWrites = faultvfs::count();
        faultvfs::reset();

        // Without a failed write the unchanged state would prove nothing: the model might not have
        // tried to store the new one.
        QVERIFY(failedWrites > 0);
        QCOMPARE(f.model->getMessageById(id)->contentState, State(from));
        QVERIFY(changed.isEmpty());
        QCOMPARE(f.readStored(id)->contentState, State(from));
        QVERIFY(!log.holding(QStringLiteral("setContentState: the storage refused the state")).isEmpty());

        // Once the storage takes writes again, the same outcome is stored and shown.
        handle();
        QCOMPARE(f.model->getMessageById(id)->contentState, State(to));
        // The spy has watched both runs, so a total of one means no signal from the refused write
        // and one from this attempt.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.readStored(id)->contentState, State(to));
    }
};

ZORBEL_TEST(TstMessagesModelContentStateWrites)

#include "tst_messages_model_content_state_writes.moc"
