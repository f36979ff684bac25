/*
 * Stores an own or a received edit while each write to the container fails, then checks the cached
 * record, the row, the full-text index, the signals and the sent list for any trace of it. The
 * fault layer has to be installed before the first container is used in the process, so the test
 * is skipped when it comes too late.
 */
#include "test_registry.h"

#include "fault_vfs.h"
#include "messages_model_fixture.h"

#include <QtTest>

// An edit the storage refuses changes nothing: the container's file fails every write while the
// model stores the edit, so the transaction can only be rolled back.

class TstMessagesModelEditWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!faultvfs::installUnderSecurefs())
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
    }

    void refusedEditChangesNothing_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("own edit") << true;
        QTest::newRow("received edit") << false;
    }

    void refusedEditChangesNothing()
    {
        QFETCH(bool, own);
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(5, 500, f.peerHash());
        const qint64 id = f.storeInChat(5, 101, own ? CoreApi::MessageType::Sent : CoreApi::MessageType::Incoming);
        const auto cached = f.model->getMessageById(id);
        QVERIFY(cached);
        QSignalSpy edited(f.model.get(), &UserMessagesModelInterface::callbackMessageEdited);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);

        // Armed only now, because the fixture needs working writes to store message 101; from the
        // first write after this point on, each one fails.
        faultvfs::arm(faultvfs::Fault::FailFromThenOn, 1);
        if (own) {
            QCOMPARE(f.model->editMessage(id, QStringLiteral("changed"), QByteArray()), 3);
        } else {
            auto edit = f.incoming(101, f.peerHash(), 0, "changed");
            edit.messageTime = QDateTime::currentDateTime();
            f.model->onChatMessageEdited(std::make_shared<CoreApi::ApiV2::DownloadedMessage>(edit));
        }
        // The count is read before the reset. It must be above zero, or the edit never reached the
        // file and the checks below would prove nothing.
        const int failedWrites = faultvfs::count();
        faultvfs::reset();

        QVERIFY(failedWrites > 0);
        QCOMPARE(cached->text, QStringLiteral("message 101"));
        QVERIFY(!cached->edited);
        QVERIFY(!cached->editedDateTime.isValid());
        QVERIFY(edited.isEmpty());
        QVERIFY(changed.isEmpty());
        QVERIFY(f.api->sentMessages().isEmpty());
        const auto stored = f.readStored(id);
        QVERIFY(stored);
        QCOMPARE(stored->text, QStringLiteral("message 101"));
        QVERIFY(!stored->edited);
        QList<qint64> found;
        // The index is written with the row, so a rollback must undo it too; a hit here would lead
        // to a message that does not contain the word.
        QVERIFY(f.storage->searchChatMessages(5, QStringLiteral("changed"), 0, 10, found));
        QVERIFY(found.isEmpty());

        // Once the storage takes writes again, the same edit goes through.
        if (own) {
            QCOMPARE(f.model->editMessage(id, QStringLiteral("changed"), QByteArray()), 0);
            QCOMPARE(f.readStored(id)->text, QStringLiteral("changed"));
        }
    }
};

ZORBEL_TEST(TstMessagesModelEditWrites)

#include "tst_messages_model_edit_writes.moc"
