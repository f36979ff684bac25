/*
 * Sends a text, a PDF and an image through the model and asks SQLite itself, at the moment the
 * fake service is called and at the moment the message is announced, whether a transaction is
 * open. The two fault tests repeat a send with the first write failing, then the second, and so
 * on, until a pass finishes before reaching its fault. They keep one fixture across the passes, so
 * its database and list of requests grow and the checks count from the state before each pass. The
 * fault is armed and reset around the send alone, and initTestCase must have installed the fault
 * layer before any container is opened.
 */
#include "test_registry.h"

#include "core/cryptocontainer/qsqlite_driver.h"
#include "fault_vfs.h"
#include "messages_model_fixture.h"

#include <QSqlDriver>
#include <QtTest>

#include <algorithm>

#include <sqlite3.h>

// A sent message's row, its statuses and the upload record the service writes for it are one
// transaction: a process killed between them would keep a message that never goes out, shown as
// uploading for ever. The message is announced once all of it is stored.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using State = CoreApi::MessageContentState;
using SendResult = UserMessagesModelInterface::SendResult;

// The container paths in this file spell this id out as "/.chats/5/", so the two have to change
// together.
constexpr qint64 kSendTransactionChat = 5;

// Goes through the test's data columns as an int and is cast back with Kind(kind).
enum Kind { Text, File, Image };

// Sends one message of that kind to chat 5; its result, the new id in `id`.
SendResult send(MessagesModelFixture &f, Kind kind, const QString &name, qint64 &id)
{
    // Only the text call hands its id back through a pointer. For a file or an image the id is
    // taken from the announcement, so it stays 0 when nothing was announced.
    switch (kind) {
    case Text:
        return f.model->sendChatMessage(kSendTransactionChat, QStringLiteral("hello"),
                                        QStringLiteral("com.zorbel.textmessage"), CoreApi::SendOptions(), &id);
    case File: {
        ContentFileInfo content;
        content.contentFileName = f.writeContainerFile(QStringLiteral("/.chats/5/") + name, "%PDF");
        content.contentFileSize = 4;
        content.fileMimeType = "application/pdf";
        // The spy has to be connected before the send, or the announcement is missed. The signal's
        // second argument, at(1), is the message's id.
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        const SendResult result = f.model->sendChatMessageWithContent(kSendTransactionChat, QString(), content, 0, 0);
        id = added.isEmpty() ? 0 : added.first().at(1).toLongLong();
        return result;
    }
    case Image: {
        CoreApi::ResizeInfoForSend resize;
        resize.width = 100;
        resize.height = 60;
        resize.format = 1;
        resize.path = f.writeContainerFile(QStringLiteral("/.chats/5/.resizes/") + name, "small");
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        const SendResult result = f.model->sendChatImageMessage(kSendTransactionChat, QString(), name, {resize}, 0, 0);
        id = added.isEmpty() ? 0 : added.first().at(1).toLongLong();
        return result;
    }
    }
    // Reached only by a value outside the enumeration, which the cast from int would allow.
    return SendResult::NotStored;
}

} // namespace

class TstMessagesModelSendTransaction : public QObject
{
    Q_OBJECT

    bool faultLayer_ = false;

    // SQLite's autocommit flag is nonzero outside a transaction and zero from BEGIN to COMMIT or
    // ROLLBACK, hence the negation. The driver's handle must hold exactly a sqlite3 pointer, since
    // QVariant gives a null one for any other type.
    static bool inTransaction(QSqlDatabase &database)
    {
        return !sqlite3_get_autocommit(database.driver()->handle().value<sqlite3 *>());
    }

private slots:
    // Runs before every test, and so before the first fixture opens a container. When it gives
    // false the fault tests skip themselves, while the transaction test runs all the same.
    void initTestCase() { faultLayer_ = faultvfs::installUnderSecurefs(); }

    void theUploadIsAskedForInsideTheMessagesTransaction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("contentState");
        // A text has no content to upload, so its content state stays Absent while its delivery
        // status is Uploading like the others'.
        QTest::newRow("text") << int(Text) << int(State::Absent);
        QTest::newRow("file") << int(File) << int(State::Uploading);
        QTest::newRow("image") << int(Image) << int(State::Uploading);
    }

    void theUploadIsAskedForInsideTheMessagesTransaction()
    {
        QFETCH(int, kind);
        QFETCH(int, contentState);
        MessagesModelFixture f;
        f.singleChat(kSendTransactionChat, 500, f.peerHash());
        // The starting point: with a transaction left open by the fixture, the check inside the
        // service's callback would pass without proving anything.
        QVERIFY(!inTransaction(f.database()));
        // -1 stands for a callback that never ran. It differs from both 0 and 1, so a missing
        // request or announcement fails the comparison too.
        int askedInTransaction = -1;
        int announcedInTransaction = -1;
        f.api->onSendRequested = [&] { askedInTransaction = inTransaction(f.database()) ? 1 : 0; };
        connect(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded, this,
                [&] { announcedInTransaction = inTransaction(f.database()) ? 1 : 0; });

        qint64 id = 0;
        QCOMPARE(send(f, Kind(kind), QStringLiteral("a.pdf"), id), SendResult::Sent);
        QCOMPARE(askedInTransaction, 1);
        // Committed once the service has it, and only then shown.
        QCOMPARE(announcedInTransaction, 0);
        QVERIFY(!inTransaction(f.database()));
        const auto stored = f.readStored(id);
        QVERIFY(stored);
        QCOMPARE(stored->deliveryStatus, Status::Uploading);
        QCOMPARE(int(stored->contentState), contentState);
        QCOMPARE(f.api->sentMessages().size(), 1);
    }

    // Every write of a file send fails in turn: each send is stored whole, statuses included, and
    // announced, or it is not stored, cached nor announced at all.
    void aFileSendIsStoredWholeOrNotAtAll()
    {
        if (!faultLayer_)
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(kSendTransactionChat, 500, f.peerHash());
        int refused = 0;
        // The number of writes in a send needn't be known. If a send makes 12, pass 13 arms write
        // 13, the count stops at 12, faultReached is false and that undisturbed send ends the
        // loop.
        for (int write = 1;; ++write) {
            // A new name on each pass, because messages kept by earlier passes stay in the
            // database and the lookup by file name must find this pass's message alone.
            const QString name = QStringLiteral("f%1.pdf").arg(write);
            ContentFileInfo content;
            content.contentFileName = f.writeContainerFile(QStringLiteral("/.chats/5/") + name, "%PDF");
            content.fileMimeType = "application/pdf";
            QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
            const int requests = f.api->sentMessages().size();

            // Armed only after the content file is written, so that file's own writes are neither
            // counted nor failed.
            faultvfs::arm(faultvfs::Fault::FailWrite, write);
            const SendResult result
                = f.model->sendChatMessageWithContent(kSendTransactionChat, QString(), content, 0, 0);
            // The count has to be read before the reset, and the reset has to come before the
            // checks, which use the same database.
            const bool faultReached = faultvfs::count() >= write;
            faultvfs::reset();

            QList<qint64> ids;
            QVERIFY(f.storage->GetMsgsIdsByFileName(content.contentFileName, ids));
            // The number of requests isn't checked for a refused send: the service is asked inside
            // the transaction, so a write failing later, at the commit, can still undo a message
            // it was already given.
            if (result != SendResult::Sent) {
                QCOMPARE(result, SendResult::NotStored);
                QVERIFY2(ids.isEmpty(), qPrintable(QStringLiteral("write %1").arg(write)));
                QVERIFY(added.isEmpty());
                ++refused;
                continue;
            }
            // A pass can get here with its fault reached, when the send got over the failed write.
            // The message must then be as complete as one sent without a fault.
            QCOMPARE(ids.size(), 1);
            QCOMPARE(added.size(), 1);
            QCOMPARE(f.api->sentMessages().size(), requests + 1);
            const auto stored = f.readStored(ids.first());
            QVERIFY2(stored->contentState == State::Uploading, qPrintable(QStringLiteral("write %1").arg(write)));
            QCOMPARE(stored->deliveryStatus, Status::Uploading);
            QVERIFY(f.model->getMessageById(ids.first()));
            if (!faultReached)
                break;
        }
        // Shows that the faults took effect. If none was ever injected, the first pass would end
        // the loop with only an ordinary send tested.
        QVERIFY(refused > 0);
    }

    // Texts that queued share one commit. Every write of the batch fails in turn: the commit
    // keeps all its texts, stored whole, announced and cached in the order sent, or, when it
    // fails, none of them is stored, announced or cached. A text refused on its own write is not
    // stored while the rest of the batch is.
    void aSharedCommitKeepsAllItsTextsOrNone()
    {
        if (!faultLayer_)
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(kSendTransactionChat, 500, f.peerHash());
        const QStringList texts = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
        int lost = 0;
        for (int write = 1;; ++write) {
            const QString where = QStringLiteral("write %1").arg(write);
            QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
            faultvfs::arm(faultvfs::Fault::FailWrite, write);
            // The batch opens with the fault already armed, so its own writes would count, yet it
            // must open on every pass.
            QVERIFY2(f.model->beginSendBatch(), qPrintable(where));
            QList<qint64> sent;
            for (const QString &text : texts) {
                qint64 id = 0;
                // Only ids answered with Sent are kept. If the failing write belongs to "two"
                // alone, the list holds the ids of "one" and "three", and the batch may still be
                // kept.
                if (f.model->sendChatMessage(kSendTransactionChat, text, QStringLiteral("com.zorbel.textmessage"),
                                             CoreApi::SendOptions(), &id)
                    == SendResult::Sent)
                    sent.append(id);
            }
            const bool kept = f.model->endSendBatch();
            const bool faultReached = faultvfs::count() >= write;
            faultvfs::reset();
            QVERIFY2(!inTransaction(f.database()), qPrintable(where));

            if (!kept) {
                // These texts were answered with Sent before the shared commit failed, so their
                // ids must lead to nothing, neither in the storage nor in the cache.
                for (const qint64 id : qAsConst(sent)) {
                    QVERIFY2(!f.readStored(id), qPrintable(where));
                    QVERIFY2(!f.model->getMessageById(id), qPrintable(where));
                }
                QVERIFY2(added.isEmpty(), qPrintable(where));
                ++lost;
                continue;
            }
            // Ids grow in the order sent, and the announcements are then matched to them one by
            // one, so a missing, extra or swapped one fails.
            QVERIFY2(std::is_sorted(sent.cbegin(), sent.cend()), qPrintable(where));
            QCOMPARE(added.size(), sent.size());
            for (int index = 0; index < sent.size(); ++index) {
                QCOMPARE(added.at(index).at(1).toLongLong(), sent.at(index));
                const auto stored = f.readStored(sent.at(index));
                QVERIFY2(stored, qPrintable(where));
                QCOMPARE(stored->deliveryStatus, Status::Uploading);
                QVERIFY(f.model->getMessageById(sent.at(index)));
            }
            // Without a fault no text may be refused, so all three are required here. On the other
            // passes a shorter list is accepted.
            if (!faultReached) {
                QCOMPARE(sent.size(), texts.size());
                break;
            }
        }
        QVERIFY(lost > 0);
    }
};

ZORBEL_TEST(TstMessagesModelSendTransaction)
#include "tst_messages_model_send_transaction.moc"
