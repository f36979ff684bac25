/*
 * Builds service messages byte by byte, hands them to the model or straight to its helper, and
 * reads the outcome from the fixture's list of events and its recorded service lines. The helper
 * is called directly where a test needs the handled flag or has to keep the line from being
 * stored. Types the chats model finishes later pass it a continuation; the last two tests hold
 * that back and run it once the helper or the model is destroyed. Each test has its own fixture,
 * and so does each data row.
 */
#include "test_registry.h"

#include "service_messages_fixture.h"

#include <QtTest>

// The dispatch of received service messages: which type a message is, what every message gets
// before and after its type's work, the line's record, and continuations that outlive the model.

namespace {

using Fixture = ServiceMessagesFixture;

// The tests use the name change as the type that is finished within the call, and the added user
// as the one finished through the chats model's continuation.
const QByteArray kServiceDispatchNameChanged = "com.zorbel.service.groupchat.namechanged.v2";
const QByteArray kServiceDispatchUserAdded = "com.zorbel.service.groupchat.useradded.v2";
const QByteArray kServiceDispatchUserExcluded = "com.zorbel.service.groupchat.userexcluded.v2";

// The fields are read by position: who made the change, the chat's id on the server, then the new
// name in UTF-8.
QByteArray serviceDispatchNameChange(const QByteArray &initiator, const QString &name)
{
    return WireBytes().bytes(initiator).i64(ServiceMessagesFixture::kServerChatId).bytes(name.toUtf8());
}

} // namespace

class TstMessagesModelServiceDispatch : public QObject
{
    Q_OBJECT

private slots:
    void typeIsTheIdentifierUpToItsFirstZeroByte()
    {
        ServiceMessagesFixture f;
        // QByteArray keeps zero bytes as part of its length, so the padded identifier is unequal
        // to the plain one. Unless it is cut at the first zero, the message counts as an unknown
        // type and no event comes.
        const QByteArray padded = kServiceDispatchNameChanged + QByteArray(3, '\0');
        f.model->processServiceMessage(
            f.message(padded, serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"))), false, true);
        QCOMPARE(f.events(), Fixture::names({"addChatServiceMessage", "callbackNameChanged"}));
        QCOMPARE(f.event("callbackNameChanged").at(2).toString(), QStringLiteral("Team"));
    }

    // Whatever the type does, the chat's last processed service message moves to this one, so
    // that the next fetch of unread ones starts after it; without an id nothing moves.
    void exitWork_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QString>("serviceMessageId");
        QTest::addColumn<QString>("lastServiceMessageId");
        // The chat starts at "svc-0", so a row expecting "svc-9" must move the id and a row
        // expecting "svc-0" must leave it alone.
        QTest::newRow("unknown type") << QByteArray("com.zorbel.service.nosuchthing") << QStringLiteral("svc-9")
                                      << QStringLiteral("svc-9");
        QTest::newRow("unknown type, no id")
            << QByteArray("com.zorbel.service.nosuchthing") << QStringLiteral("") << QStringLiteral("svc-0");
        QTest::newRow("contacts sync") << QByteArray("com.zorbel.service.sync.contacts") << QStringLiteral("svc-9")
                                       << QStringLiteral("svc-9");
        QTest::newRow("first edit form") << QByteArray("com.zorbel.service.editmessage") << QStringLiteral("svc-9")
                                         << QStringLiteral("svc-9");
        QTest::newRow("known type, no id")
            << kServiceDispatchNameChanged << QStringLiteral("") << QStringLiteral("svc-0");
    }

    void exitWork()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(QString, serviceMessageId);
        QFETCH(QString, lastServiceMessageId);
        ServiceMessagesFixture f;
        f.group().lastServiceMessageId = QStringLiteral("svc-0");
        // Each row gets this same payload, though it fits only the name change. For the other
        // types just the common work around the dispatch is looked at.
        const QByteArray payload = serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"));
        f.model->processServiceMessage(
            f.message(mimeType, payload, ServiceMessagesFixture::kServerChatId, {}, serviceMessageId), false, true);
        QCOMPARE(f.group().lastServiceMessageId, lastServiceMessageId);
        // The name change has events and a line of its own. The remaining types must leave no
        // trace except the moved id.
        if (mimeType != kServiceDispatchNameChanged) {
            QCOMPARE(f.events(), QStringList());
            QVERIFY(f.serviceLines.isEmpty());
        }
    }

    void lineRecordTakesTheMessagesIdentityAndSendTime()
    {
        ServiceMessagesFixture f;
        f.model->processServiceMessage(
            f.message(kServiceDispatchNameChanged, serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"))),
            false, true);
        // The call names only a type and a payload, so the ids 77, 901 and "svc-1" and the time
        // below are the ones the fixture gives a message by default.
        QCOMPARE(f.serviceLines.size(), 1);
        const UserMessagesModelInterface::SeviceMessageData &line = f.serviceLines.first();
        QCOMPARE(line.chatId, ServiceMessagesFixture::kChatId);
        QCOMPARE(line.senderHash, f.peerHash());
        QCOMPARE(line.contactId, f.peerId);
        QCOMPARE(line.senderMessageId, qint64(77));
        QCOMPARE(line.serverMessageId, qint64(901));
        QCOMPARE(line.serviceMessageId, QStringLiteral("svc-1"));
        QCOMPARE(line.dateTime, ServiceMessagesFixture::sent());
        QCOMPARE(line.type, CoreApi::MessageType::Service);
        QVERIFY(line.received);
        QVERIFY(!line.withPush);
        QVERIFY(line.announce);
    }

    void hiddenChatStoresNoServerId()
    {
        ServiceMessagesFixture f;
        // The same message in a visible chat gives its line the server id 901, as the test above
        // shows; hiding the chat is the only difference.
        f.group().hidden = true;
        f.model->processServiceMessage(
            f.message(kServiceDispatchNameChanged, serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"))),
            false, true);
        QCOMPARE(f.serviceLines.size(), 1);
        QCOMPARE(f.serviceLines.first().serverMessageId, qint64(0));
    }

    void withoutAddToChatNothingIsStoredButTheChatsModelHears()
    {
        ServiceMessagesFixture f;
        // The peer is the initiator named in the exclusion below, and holds the admin role before
        // that message is processed.
        f.group().roles.insert(f.peerHash(), CoreApi::ChatMemberRole::Admin);
        const QByteArray excluded
            = WireBytes().bytes(f.peerHash()).i64(ServiceMessagesFixture::kServerChatId).bytes(f.myHash());
        const QByteArray added = WireBytes()
                                     .bytes(f.peerHash())
                                     .i64(ServiceMessagesFixture::kServerChatId)
                                     .bytes(f.myHash())
                                     .bytes("hello");
        bool handled = false;
        // The first flag after the handled pointer is what keeps the line from being stored: it is
        // false in these three calls and true in the tests of handled and of the dropped helper.
        f.helper().processServiceMessage(f.message(kServiceDispatchUserExcluded, excluded), &handled, false, true,
                                         true);
        f.helper().processServiceMessage(
            f.message(kServiceDispatchNameChanged, serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"))),
            &handled, false, true, true);
        // The continuation the chats model calls has no line to store either.
        f.helper().processServiceMessage(f.message(kServiceDispatchUserAdded, added), &handled, false, true, true);
        // The whole list is compared, in order, so an addChatServiceMessage event between these
        // would fail the test as well.
        QCOMPARE(f.events(), Fixture::names({"callbackUserRemoved", "callbackNameChanged", "callbackUserAdded"}));
        QVERIFY(f.serviceLines.isEmpty());
    }

    void handledIsClearedOnlyByTypesTheChatsModelFinishesLater()
    {
        ServiceMessagesFixture f;
        // One variable serves both calls. It starts false, so the name change must set it, and it
        // is then true, so the added user must clear it; a call that left it alone would be caught
        // either way.
        bool handled = false;
        f.helper().processServiceMessage(
            f.message(kServiceDispatchNameChanged, serviceDispatchNameChange(f.peerHash(), QStringLiteral("Team"))),
            &handled, true, true, true);
        QVERIFY(handled);
        const QByteArray added
            = WireBytes().bytes(f.peerHash()).i64(ServiceMessagesFixture::kServerChatId).bytes(f.myHash()).bytes("");
        f.helper().processServiceMessage(f.message(kServiceDispatchUserAdded, added), &handled, true, true, true);
        QVERIFY(!handled);
    }

    void continuationAfterTheHelperIsGoneDoesNothing()
    {
        ServiceMessagesFixture f;
        // The fake chats model now keeps the continuation in onSuccesses instead of calling it, so
        // the test decides when it runs.
        f.chats->callOnSuccess = false;
        const QByteArray added
            = WireBytes().bytes(f.peerHash()).i64(ServiceMessagesFixture::kServerChatId).bytes(f.myHash()).bytes("");
        bool handled = false;
        f.helper().processServiceMessage(f.message(kServiceDispatchUserAdded, added), &handled, true, true, true);
        QCOMPARE(f.chats->onSuccesses.size(), 1);
        // The continuation outlives the helper that made it. It has to notice that the helper is
        // gone before using it, and then store no line.
        f.dropHelper();
        f.chats->onSuccesses.first()();
        QVERIFY(f.serviceLines.isEmpty());
    }

    void continuationAfterTheModelIsGoneDoesNothing()
    {
        ServiceMessagesFixture f;
        f.chats->callOnSuccess = false;
        const QByteArray added
            = WireBytes().bytes(f.peerHash()).i64(ServiceMessagesFixture::kServerChatId).bytes(f.myHash()).bytes("");
        f.model->processServiceMessage(f.message(kServiceDispatchUserAdded, added), false, true);
        QCOMPARE(f.chats->onSuccesses.size(), 1);
        // The model is deinitialized and then destroyed, while the chats fake, which belongs to
        // the fixture, lives on with the continuation in hand.
        f.model->deinitialize();
        f.model.reset();
        f.chats->onSuccesses.first()();
        QVERIFY(f.serviceLines.isEmpty());
    }
};

ZORBEL_TEST(TstMessagesModelServiceDispatch)
#include "tst_messages_model_service_dispatch.moc"
