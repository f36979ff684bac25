/*
 * Runs per-chat settings of ChatsModel through a full round: a chat is put into the fixture before
 * start(), changed through the model, and read back from the model's getters. The read pointer,
 * draft and mute tests also compare the stored row, so a value kept in only one of the two places
 * fails. The restart test instead carries its change and its check as callables in the data row
 * and runs the check before and after f.restart(). Qt Test calls the _data slot before its test,
 * so column names and types there must match the QFETCH lines.
 */
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace chats_model_test;

namespace {

using ChatChange = std::function<bool(ChatsModel &, qint64)>;

// Server id given to the groups here. The local id is what addGroup returns, and the mute test
// expects both in the call to the server.
constexpr qint64 kServerId = 20;

} // namespace

// Data columns travel through QMetaType, so addColumn and QFETCH need this for a std::function
// type. The macro specializes a Qt template and has to stand at global scope, although the alias
// lives in the unnamed namespace.
Q_DECLARE_METATYPE(ChatChange)

class TstChatsModelSettings : public QObject
{
    Q_OBJECT

private slots:
    // The test starts from a pointer of 10, so the rows lie one above it, on it and one below it.
    void readPointerMovesForwardOnly_data()
    {
        QTest::addColumn<qint64>("pointer");
        QTest::addColumn<bool>("moved");
        QTest::newRow("forward") << qint64(11) << true;
        QTest::newRow("the same id") << qint64(10) << false;
        QTest::newRow("back") << qint64(9) << false;
    }

    // A refused move must return false and also leave both the model and the stored row at the old
    // pointer.
    void readPointerMovesForwardOnly()
    {
        QFETCH(qint64, pointer);
        QFETCH(bool, moved);

        ChatsModelFixture f;
        const qint64 id = f.addGroup(kServerId, {member(kMyId)});
        // Written through f.chats() before start(), so the model begins with a loaded pointer and
        // not with one it set itself.
        QVERIFY(f.chats().setChatLastReadMessage(id, 10));
        QVERIFY(f.start());

        QCOMPARE(f.model->setChatLastReadMessage(id, pointer), moved);
        // Pointer 11 moves, so 11 is expected; 10 and 9 do not, so 10 stays.
        const qint64 now = moved ? pointer : 10;
        QCOMPARE(f.model->getChatLastReadMessage(id), now);
        QCOMPARE(f.stored(id).lastReadServerMessageId, now);
        // No chat has this id: the call fails although 100 lies past the pointer.
        QVERIFY(!f.model->setChatLastReadMessage(id + 1, 100));
    }

    // The column holds the message id expected afterwards. The id passed in is 5 in both rows.
    void draftOfTypeZeroRefersToNoMessage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("messageId");
        QTest::newRow("type 0") << 0 << qint64(0);
        QTest::newRow("a reply") << 1 << qint64(5);
    }

    // The model has to clear the message id of a type 0 draft before it announces, keeps and
    // stores it, so the three places are compared with the same wanted draft.
    void draftOfTypeZeroRefersToNoMessage()
    {
        QFETCH(int, type);
        QFETCH(qint64, messageId);

        ChatsModelFixture f;
        const qint64 id = f.addGroup(kServerId, {member(kMyId)});
        QVERIFY(f.start());
        QSignalSpy changed(f.model.get(), &ChatsModelInterface::callbackChatDraftChanged);

        const CoreApi::ChatDraftV2 wanted {QStringLiteral("draft"), type, messageId, QByteArrayLiteral("entities")};
        // For type 0 this passes message 5 while wanted has 0; for type 1 both have 5.
        QVERIFY(f.model->setChatDraftV2(id, {QStringLiteral("draft"), type, 5, QByteArrayLiteral("entities")}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toLongLong(), id);
        QCOMPARE(changed.first().at(1).value<CoreApi::ChatDraftV2>(), wanted);
        CoreApi::ChatDraftV2 draft;
        QCOMPARE(f.model->getChatDraftV2(id, draft), ChatsModelResult::Ok);
        QCOMPARE(draft, wanted);
        QCOMPARE(f.stored(id).draft, wanted);
        QVERIFY(!f.model->setChatDraftV2(id + 1, wanted));
    }

    // The second row is the user's own chat, which has no server id, hence the 0 expected in the
    // outgoing calls.
    void muteTellsTheServerAndTheOwnDevices_data()
    {
        QTest::addColumn<bool>("ownChat");
        QTest::addColumn<qint64>("serverId");
        QTest::addColumn<bool>("reported");
        QTest::newRow("group") << false << kServerId << true;
        QTest::newRow("private chat: stored muted, reported not") << true << qint64(0) << false;
    }

    // Follows one mute through its outlets: the request to the server, the service message, the
    // signal, the getter and the stored row.
    void muteTellsTheServerAndTheOwnDevices()
    {
        QFETCH(bool, ownChat);
        QFETCH(qint64, serverId);
        QFETCH(bool, reported);

        ChatsModelFixture f;
        const qint64 id = ownChat ? f.addSingle(kMyId) : f.addGroup(serverId, {member(kMyId)});
        QVERIFY(f.start());
        QSignalSpy changed(f.model.get(), &ChatsModelInterface::callbackChatMuteChanged);

        QVERIFY(f.model->setChatMuted(id, true));
        // The private chat goes through here as well: its calls are expected with server id 0 and
        // are not left out.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestSetGroupChatMute")),
                 (QList<QVariantList> {{serverId, id, true}}));
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("sendGroupChatMuted")),
                 (QList<QVariantList> {{serverId, true}}));
        QCOMPARE(changed.count(), 1);
        // Starts as the opposite of the expected value, so a getter that returns Ok without
        // writing its argument fails.
        bool muted = !reported;
        QCOMPARE(f.model->getChatMuted(id, muted), ChatsModelResult::Ok);
        QCOMPARE(muted, reported);
        // Holds in both rows. For the private chat the getter above says false while the row says
        // true, so the two must not be merged into one check.
        QVERIFY(f.stored(id).muted);
        QVERIFY(!f.model->setChatMuted(id + 1, true));
        // The refused call for an unknown chat must not announce anything, so the count stays at
        // 1.
        QCOMPARE(changed.count(), 1);
    }

    // What each change wrote is what the next start reads.
    void changesAreKeptAcrossARestart_data()
    {
        // "change" writes through the model and tells whether it worked; "kept" reads the value
        // back and compares. Both take the model as an argument, since they run on either side of
        // a restart.
        QTest::addColumn<ChatChange>("change");
        QTest::addColumn<ChatChange>("kept");

        QTest::newRow("missed calls") << ChatChange([](ChatsModel &m, qint64 id) {
            return m.setChatMissedCalls(id, 4);
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            int count = 0;
            return m.getChatMissedCallsCount(id, count) == ChatsModelResult::Ok && count == 4;
        });
        QTest::newRow("sender display name")
            << ChatChange([](ChatsModel &m, qint64 id) { return m.setChatSenderDisplayName(id, QStringLiteral("Me")); })
            << ChatChange([](ChatsModel &m, qint64 id) { return m.getSenderDisplayName(id) == QStringLiteral("Me"); });
        // The setter's result is not used, so the change reads the horizon back to report success.
        QTest::newRow("horizon") << ChatChange([](ChatsModel &m, qint64 id) {
            m.setChatFirstMessages({id, 40, QStringLiteral("svc-4")});
            return m.getChatFirstMessages(id).firstMessageId == 40;
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            const ChatFirstMessagesInfoInt horizon = m.getChatFirstMessages(id);
            return horizon.chatId == id && horizon.firstMessageId == 40
                && horizon.firstServiceMessageId == QStringLiteral("svc-4");
        });
        // The getter's result is ignored: unread begins at 0, so a failed read shows up as a
        // mismatch with 6. The id 33 from the list must come back as the first unread mention.
        QTest::newRow("unread counters") << ChatChange([](ChatsModel &m, qint64 id) {
            return m.setChatUnreadMessages(id, 6, 1, {33});
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            int unread = 0;
            m.getChatUnreadMessageCount(id, unread);
            return unread == 6 && m.getChatFirstUnreadMentionServerMessageId(id) == 33;
        });
        // Returning true says nothing about success here; the comparison in "kept" is what tests
        // the update.
        QTest::newRow("known certificates") << ChatChange([](ChatsModel &m, qint64 id) {
            m.updateKnownCertificates(id, {{3, QByteArrayLiteral("cert")}});
            return true;
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            return m.getKnownCertificates(id) == QList<QPair<quint32, QByteArray>> {{3, QByteArrayLiteral("cert")}};
        });
        // The modified time is read as the maximum over the chats. That equals this chat's time
        // because the fixture holds no other chat.
        QTest::newRow("last service message and modified time") << ChatChange([](ChatsModel &m, qint64 id) {
            m.setChatLastServiceMessageId(id, QStringLiteral("svc-9"));
            m.setChatModifiedTimestamp(id, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
            return true;
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            return m.getChatLastServiceMessageId(id) == QStringLiteral("svc-9")
                && m.getMaxChatsModifiedTimestamp() == QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        });
    }

    void changesAreKeptAcrossARestart()
    {
        QFETCH(ChatChange, change);
        QFETCH(ChatChange, kept);

        ChatsModelFixture f;
        const qint64 id = f.addGroup(kServerId, {member(kMyId)});
        QVERIFY(f.start());
        QVERIFY(change(*f.model, id));
        // Checked before the restart too, so a failure tells whether the change never took effect
        // or was lost on the way through the storage.
        QVERIFY(kept(*f.model, id));
        QVERIFY(f.restart());
        QVERIFY(kept(*f.model, id));
    }
};

ZORBEL_TEST(TstChatsModelSettings)
#include "tst_chats_model_settings.moc"
