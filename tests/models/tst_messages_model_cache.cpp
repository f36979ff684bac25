#include "test_registry.h"

#include "log_capture.h"
#include "messages_model_fixture.h"
#include "stderr_capture.h"

#include <QtTest>

// The model's records: one shared record per message under both keys, bounded, the chats' last
// messages, content states, and what initialization asks of its dependencies.

class TstMessagesModelCache : public QObject
{
    Q_OBJECT

private slots:
    void oneRecordPerMessage()
    {
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 17, f.peerHash());
        const auto first = f.model->getMessageById(id);
        QVERIFY(first);
        // With the table emptied, a lookup that still went to the storage would find no row, so
        // the matches below can come only from memory.
        QVERIFY(f.run(QStringLiteral("DELETE FROM Messages")));
        // Cached: the storage is not asked again, and both keys give the same record.
        QCOMPARE(f.model->getMessageById(id).get(), first.get());
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 17).get(), first.get());
        // An id that is neither cached nor stored gives a null record, so callers must test the
        // pointer before using it.
        QVERIFY(!f.model->getMessageById(id + 1000));
    }

    void thousandAndFirstEvictsTheOldest()
    {
        MessagesModelFixture f;
        QList<qint64> ids;
        // Sender message ids run from 1 while the list counts from 0: ids.at(1) is the row with
        // sender message id 2.
        for (int i = 1; i <= 1001; ++i)
            ids.append(f.storeIncoming(5, i, f.peerHash()));
        // Holding these two pointers keeps the evicted records alive. Otherwise a new record could
        // be allocated at the same address, and the inequality checks below would fail by chance.
        const auto oldest = f.model->getMessageById(ids.first());
        const auto second = f.model->getMessageById(ids.at(1));
        // Two records are already read, and this loop reads the other 999. The last of them is the
        // 1001st and pushes out the first one read.
        for (int i = 2; i < ids.size(); ++i)
            QVERIFY(f.model->getMessageById(ids.at(i)));
        // Reading it again brings a new record from the storage, under both keys.
        const auto reread = f.model->getMessageBySenderMessageId(f.peerHash(), 1);
        QVERIFY(reread);
        QVERIFY(reread.get() != oldest.get());
        QCOMPARE(f.model->getMessageById(ids.first()).get(), reread.get());
        // That insert evicted the next oldest.
        QVERIFY(f.model->getMessageBySenderMessageId(f.peerHash(), 2).get() != second.get());
    }

    void emptyTypeReadsAsText()
    {
        // The record is appended with no type set and is never stored, so the text type found on
        // reading must have been filled in by the model.
        MessagesModelFixture f;
        auto record = std::make_shared<LocalMessagesStorageInterface::_Message>();
        record->id = 42;
        f.model->appendMessage(record);
        QCOMPARE(f.model->getMessageById(42)->content.fileMimeType, QByteArray("com.zorbel.textmessage"));
    }

    void lastMessageRules_data()
    {
        QTest::addColumn<qint64>("secondSeconds");
        QTest::addColumn<QByteArray>("secondType");
        QTest::addColumn<bool>("secondIsLast");
        // The first message of the chat has time 10, so 20 is newer and 5 is older. An equal time
        // keeps the message that was there first, and a hidden removed message does not take over
        // even at 20.
        QTest::newRow("newer") << qint64(20) << QByteArray("com.zorbel.textmessage") << true;
        QTest::newRow("older") << qint64(5) << QByteArray("com.zorbel.textmessage") << false;
        QTest::newRow("same time") << qint64(10) << QByteArray("com.zorbel.textmessage") << false;
        QTest::newRow("newer but hidden") << qint64(20) << QByteArray("com.zorbel.removedmessagehidden") << false;
    }

    void lastMessageRules()
    {
        QFETCH(qint64, secondSeconds);
        QFETCH(QByteArray, secondType);
        QFETCH(bool, secondIsLast);
        MessagesModelFixture f;
        QSignalSpy last(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);
        f.model->appendMessage(f.record(1, 5, 10, "com.zorbel.textmessage"));
        f.model->appendMessage(f.record(2, 5, secondSeconds, secondType));
        // The first append announces once, as the chat had no last message. A second signal comes
        // only if the second message takes over; its arguments are the chat id, then the message
        // id.
        QCOMPARE(last.size(), secondIsLast ? 2 : 1);
        QCOMPARE(last.last().at(1).toLongLong(), qint64(secondIsLast ? 2 : 1));
        // Another chat has a last message of its own.
        f.model->appendMessage(f.record(3, 6, 1, "com.zorbel.textmessage"));
        // Time 1 is older than everything in chat 5, yet it is announced, because times are
        // compared only within one chat.
        QCOMPARE(last.last().at(0).toLongLong(), qint64(6));
    }

    void contentStates_data()
    {
        using S = CoreApi::MessageContentState;
        // The written column tells whether a status row is added, the announced column whether the
        // signal fires. Moves to and from downloading stay in memory, while becoming available is
        // stored. An absent message may start downloading but cannot jump straight to available:
        // that call changes nothing, writes nothing and announces nothing.
        QTest::addColumn<S>("from");
        QTest::addColumn<S>("to");
        QTest::addColumn<S>("result");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("announced");
        QTest::newRow("downloading, in memory")
            << S::AvailableForDownload << S::Downloading << S::Downloading << false << true;
        QTest::newRow("back from downloading, in memory")
            << S::Downloading << S::AvailableForDownload << S::AvailableForDownload << false << true;
        QTest::newRow("available, written") << S::Downloading << S::Available << S::Available << true << true;
        QTest::newRow("absent stays absent") << S::Absent << S::Available << S::Absent << false << false;
        QTest::newRow("absent, downloading in memory")
            << S::Absent << S::Downloading << S::Downloading << false << true;
    }

    void contentStates()
    {
        QFETCH(CoreApi::MessageContentState, from);
        QFETCH(CoreApi::MessageContentState, to);
        QFETCH(CoreApi::MessageContentState, result);
        QFETCH(bool, written);
        QFETCH(bool, announced);
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 17, f.peerHash());
        const auto message = f.model->getMessageById(id);
        // The starting state is set on the shared record itself, before the spy and outside
        // setContentState, so it is neither announced nor counted.
        message->contentState = from;
        // Taken as a starting point so that only rows added by the call count, whatever the table
        // already holds.
        const qint64 rowsBefore = f.rows(QStringLiteral("MessageStatuses"));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageContentStateChanged);
        f.model->setContentState(message, to);
        QCOMPARE(message->contentState, result);
        QCOMPARE(f.rows(QStringLiteral("MessageStatuses")) - rowsBefore, qint64(written ? 1 : 0));
        QCOMPARE(changed.size(), announced ? 1 : 0);
    }

    void removedFileMakesContentDownloadableAgain()
    {
        MessagesModelFixture f;
        const qint64 id = f.storeIncoming(5, 17, f.peerHash(), "com.zorbel.imagemessage");
        QVERIFY(f.storage->updateFileName(id, QStringLiteral("/.chats/5/a.png")));
        const auto message = f.model->getMessageById(id);
        message->contentState = CoreApi::MessageContentState::Available;
        message->progress = 100;
        QSignalSpy progress(f.model.get(), &UserMessagesModelInterface::callbackMessageContentProgressChanged);
        // The path must equal the file name stored above, since that is what ties the removed file
        // to its message. The checks follow without an event loop, so the model has to react
        // during the emit.
        emit f.container()->callbackFileRemoved(QStringLiteral("/.chats/5"), QStringLiteral("/.chats/5/a.png"));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(message->progress, qint64(0));
        QCOMPARE(message->contentState, CoreApi::MessageContentState::AvailableForDownload);
    }

    void chatCacheDropped()
    {
        MessagesModelFixture f;
        const qint64 kept = f.storeIncoming(6, 1, f.peerHash());
        const qint64 dropped = f.storeIncoming(5, 2, f.peerHash());
        const auto keptRecord = f.model->getMessageById(kept);
        const auto droppedRecord = f.model->getMessageById(dropped);
        f.model->removeChatMesagesFromCache(5, 0);
        QCOMPARE(f.model->getMessageById(kept).get(), keptRecord.get());
        // The row is still stored, so the lookup succeeds but builds a new record. The old pointer
        // is still held, which keeps its address from being reused.
        QVERIFY(f.model->getMessageById(dropped).get() != droppedRecord.get());
    }

    void uninitializedStorageRefused()
    {
        MessagesModelFixture f(MessagesModelFixture::ModelNotInitialized);
        // The storage has to be shut down before the model is initialized, because initialization
        // is where the model checks its dependencies.
        f.storage->deinitialize();
        // The capture must exist before initialize() is called, or the refusal's error line would
        // be missed.
        StderrCapture capture;
        QVERIFY(!f.model->initialize());
        const QString lines = capture.lines().join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QLatin1String("an instance of a dependent core component has not been initialized")),
                 qPrintable(lines));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        emit f.api->callbackMessageReceivedNotify(1, f.incoming(7, f.peerHash()), false);
        // Gives a queued delivery its chance to run; without it the empty spy could merely mean
        // that the signal had not arrived yet.
        QCoreApplication::processEvents();
        QVERIFY(added.isEmpty());
        QVERIFY(f.api->callNames().isEmpty());
    }

    void backOnlineEndsTheCacheMode()
    {
        MessagesModelFixture f;
        QSignalSpy restored(f.model.get(), &UserMessagesModelInterface::onlineMessagesModeRestored);
        // Going online without the cache mode set restores nothing. The signal needs the full
        // sequence below: offline, cache mode on, then online.
        f.stateDispatcher->setOnlineState(true);
        QCOMPARE(restored.size(), 0);
        f.stateDispatcher->setOnlineState(false);
        f.model->setMessagesCacheMode(true);
        f.stateDispatcher->setOnlineState(true);
        // The signal may come after the call returns, so the test waits for it for up to two
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 2000);
    }
};

ZORBEL_TEST(TstMessagesModelCache)

#include "tst_messages_model_cache.moc"
