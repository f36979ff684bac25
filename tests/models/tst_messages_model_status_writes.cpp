/*
 * Each row drives one status-changing event into the model while the fault layer makes the
 * container's writes fail, then checks that memory, storage and signals are as before. The order
 * matters: the message is prepared with working writes, the fault is armed just before the event,
 * and it is lifted before anything is read back.
 */
#include "test_registry.h"

#include "fault_vfs.h"
#include "messages_model_fixture.h"

#include <QtTest>

// A status change the storage refuses is not shown: the container's file fails every write
// while the model handles the event.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

constexpr qint64 kStatusWritesChat = 5;

// Names the event a row triggers; the values travel through the data table as int.
enum Event { StatusReport, UploadComplete, UploadError, MarkedRead, MarkedUnread };

} // namespace

class TstMessagesModelStatusWrites : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a skip here skips them all. The fault layer
    // has to be in place before the container layer is registered.
    void initTestCase()
    {
        if (!faultvfs::installUnderSecurefs())
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
    }

    // The user's message 101 of chat 5, delivered, or read for MarkedUnread; -1 for no result code.
    void refusedWriteChangesNothing_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("result");
        QTest::newRow("status report") << int(StatusReport) << int(Status::Delivered) << -1;
        QTest::newRow("upload complete") << int(UploadComplete) << int(Status::Uploading) << -1;
        QTest::newRow("upload error") << int(UploadError) << int(Status::Uploading) << -1;
        // The two marking calls return a code: 0 for read even when nothing was written, but 3 for
        // a refused unread. The other handlers return nothing, so their rows keep the initial -1.
        QTest::newRow("marked read") << int(MarkedRead) << int(Status::Delivered) << 0;
        QTest::newRow("marked unread") << int(MarkedUnread) << int(Status::Read) << 3;
    }

    void refusedWriteChangesNothing()
    {
        QFETCH(int, event);
        QFETCH(int, from);
        QFETCH(int, result);
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(kStatusWritesChat, 500, f.peerHash());
        const qint64 id = f.storeInChat(kStatusWritesChat, 101, CoreApi::MessageType::Sent);
        QVERIFY(f.storage->updateDeliveryStatus(101, f.myHash(), QDateTime::currentDateTime(), Status(from)));
        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status(from));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        // Armed only now, because the setup above needs its writes to succeed.
        faultvfs::arm(faultvfs::Fault::FailFromThenOn, 1);
        int got = -1;
        switch (Event(event)) {
        case StatusReport: {
            _MessageStatusV2 status;
            status.senderHash = f.myHash();
            status.senderMessageId = 101;
            status.status = int(Status::Read);
            status.lastStatusChange = QDateTime::currentDateTime();
            f.model->onMessageStatusesReceivedNotify({status});
            break;
        }
        case UploadComplete:
            f.model->onUploadingComplete(101, QDateTime::currentDateTime());
            break;
        case UploadError:
            f.model->onErrorOccurred(Api::OperationType::Upload, 101, Api::ReceiverDeviceError, f.myHash());
            break;
        case MarkedRead:
            got = f.model->setMessageReadStatus(id, true);
            break;
        case MarkedUnread:
            got = f.model->setMessageReadStatus(id, false);
            break;
        }
        // Read before the reset, which ends the faulty phase.
        const int failedWrites = faultvfs::count();
        faultvfs::reset();

        // Without a failed write the unchanged status would prove nothing, as the handler might
        // never have tried to store it.
        QVERIFY(failedWrites > 0);
        QCOMPARE(got, result);
        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status(from));
        QVERIFY(changed.isEmpty());
        QCOMPARE(f.readStored(id)->deliveryStatus, Status(from));
        // Once the storage takes writes again, the same event goes through.
        if (Event(event) == MarkedUnread) {
            // With writes restored the call returns 0 and the message goes back from read to
            // delivered.
            QCOMPARE(f.model->setMessageReadStatus(id, false), 0);
            QCOMPARE(f.readStored(id)->deliveryStatus, Status::Delivered);
        }
    }
};

ZORBEL_TEST(TstMessagesModelStatusWrites)

#include "tst_messages_model_status_writes.moc"
