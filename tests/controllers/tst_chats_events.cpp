#include "core_log_capture.h"
#include "test_registry.h"
#include "tst_chats_events_support.h"

#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"

#include <QJsonArray>
#include <QtTest>

#include <atomic>

using CoreApi::ChatDraftV2;
using CoreApi::MessageDeliveryStatus;
using zorbel::test::AddedSignals;
using zorbel::test::ChatsSession;
using zorbel::test::E2eClient;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

const QString kCarol = QStringLiteral("carol");
const QString kSingleChatDeleted = QStringLiteral("com.zorbel.service.chat.signlechatmessagesdeleted.v1");
const QString kGroupRenamed = QStringLiteral("com.zorbel.service.groupchat.namechanged.v2");

} // namespace

// The models' events as alice's chats API announces them: the four added-signals, the draft that
// loses its reply, a chat deleted on another device, and what an import holds back.
class TstChatsEvents : public QObject
{
    Q_OBJECT

private:
    // Alice's messages of her chat with bob that are not among the known ones, oldest first.
    QList<qint64> newIds(const QList<qint64> &known) const
    {
        QList<qint64> fresh;
        for (const qint64 id : session_->messagesOf(session_->aliceChat())) {
            if (!known.contains(id))
                fresh.append(id);
        }
        return fresh;
    }

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        added_ = std::make_unique<AddedSignals>(chats_.get());
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
    }

    void aMessageIsAnnouncedInFourFormsInOrder()
    {
        const qint64 before = zorbel::test::bobSends(*session_, QStringLiteral("Once before"));
        const qint64 id = zorbel::test::bobSends(*session_, QStringLiteral("Four times over"));
        QVERIFY(before != 0 && id != 0);
        QVERIFY(added_->awaitAll(id));
        const QList<AddedSignals::Added> forms = added_->of(id);
        QCOMPARE(forms.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(forms.at(i).form, i + 1);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(forms.at(i).chatId, session_->aliceChat());
        QCOMPARE(forms.at(3).prevMessageId, before);
    }

    // Texts that come together are stored in one pack and announced one by one, each naming the
    // text before it.
    void textsThatComeTogetherEachNameThePreviousOne()
    {
        const qint64 before = zorbel::test::bobSends(*session_, QStringLiteral("Before the burst"));
        QVERIFY(before != 0);
        const QList<qint64> known = session_->messagesOf(session_->aliceChat());
        const QStringList texts {QStringLiteral("Burst one"), QStringLiteral("Burst two"),
                                 QStringLiteral("Burst three")};
        for (const QString &text : texts)
            QVERIFY(!session_->bob()
                         .command(op(
                             "send",
                             {{QStringLiteral("chat"), double(session_->bobChat())}, {QStringLiteral("text"), text}}))
                         .isEmpty());
        QList<qint64> burst;
        QTRY_VERIFY_WITH_TIMEOUT((burst = newIds(known)).size() == texts.size(), 20000);
        qint64 previous = before;
        for (const qint64 id : qAsConst(burst)) {
            QVERIFY(added_->awaitAll(id));
            QCOMPARE(added_->of(id).constLast().prevMessageId, previous);
            previous = id;
        }
    }

    void theFirstMessageOfAChatHasNoPrevious()
    {
        QVERIFY(startCarol());
        const QJsonObject sent = carol_->command(op("send",
                                                    {{QStringLiteral("chat"), double(carolChat_)},
                                                     {QStringLiteral("text"), QStringLiteral("Hello from carol")}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(carol_->errorText()));
        const qint64 chat = aliceChatWithCarol();
        QVERIFY(chat != 0);
        const qint64 id = session_->awaitNewMessage(chat, {});
        QVERIFY(id != 0);
        QVERIFY(added_->awaitAll(id));
        QCOMPARE(added_->of(id).constLast().prevMessageId, qint64(0));
    }

    void aDraftAnsweringADeletedMessageTurnsPlain()
    {
        const qint64 chat = session_->aliceChat();
        const qint64 answered = zorbel::test::bobSends(*session_, QStringLiteral("Answer me"));
        const qint64 other = zorbel::test::bobSends(*session_, QStringLiteral("Not this one"));
        QVERIFY(answered != 0 && other != 0);
        const ChatDraftV2 reply {QStringLiteral("About that"), 1, answered, QByteArray()};
        bool stored = false;
        session_->onCore([&] { stored = chats_->updateChatDraftV2Struct(chat, reply); });
        QVERIFY(stored);

        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        // The model's own deletion, as a sender's delete reaches it: no removal request is around.
        session_->onCore([&] { messages->removeChatMessages(chat, {other}); });
        QCOMPARE(draftOf(chat), reply);
        session_->onCore([&] { messages->removeChatMessages(chat, {answered}); });
        const ChatDraftV2 plain {QStringLiteral("About that"), 0, 0, QByteArray()};
        QCOMPARE(draftOf(chat), plain);
    }

    void aChatDeletedOnAnotherDeviceIsEmptied()
    {
        QVERIFY(startCarol());
        const qint64 chat = aliceChatWithCarol();
        QVERIFY(chat != 0);
        QVERIFY(!session_->messagesOf(chat).isEmpty());
        const QString callId = QStringLiteral("carol-call-0001");
        QVERIFY(zorbel::test::seedCall(*session_, chat, callId, CoreApi::CallResult::IncomingMissed) != 0);

        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        std::atomic<int> messagesWhenAnnounced {-1};
        QObject context;
        connect(
            chats_.get(), &CoreApi::ChatsGeneratedInterface::callbackChatDeletedOnOtherDevice, &context,
            [&](qlonglong deleted) {
                if (deleted == chat)
                    messagesWhenAnnounced = messages->getChatMessages(chat, 0, 1000).size();
            },
            Qt::DirectConnection);
        // carol's other device deleted the chat: the notice names her as the partner. The payload
        // is a list of one item, built by append: braces around one array copy it under clang.
        QJsonArray payload;
        payload.append(QJsonArray {QStringLiteral("hash"), kCarol});
        const QJsonObject posted
            = carol_->command(op("post_service",
                                 {{QStringLiteral("mime_type"), kSingleChatDeleted},
                                  {QStringLiteral("receivers"), QJsonArray {ChatsSession::aliceLogin()}},
                                  {QStringLiteral("payload"), payload}}));
        QVERIFY2(!posted.isEmpty(), qPrintable(carol_->errorText()));
        QVERIFY(QTest::qWaitFor([&] { return messagesWhenAnnounced.load() >= 0; }, kStallMs));
        QVERIFY(messagesWhenAnnounced.load() > 0);
        QVERIFY(session_->messagesOf(chat).isEmpty());
        QVERIFY(!zorbel::test::hasCall(*session_, callId));
    }

    void anImportHoldsAGroupsServiceMessagesUntilARead()
    {
        const qint64 group = session_->group(false);
        QVERIFY2(group != 0, qPrintable(session_->groupFailure()));
        const qint64 text = session_->groupText();
        // The read to come must be a change.
        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        session_->onCore([&] { messages->setMessageReadStatus(text, false); });
        settle();
        setImporting(true);
        const int before = unreadOf(group);
        QVERIFY(statusOf(text) != MessageDeliveryStatus::Read);

        // The notice is the group's newest message, so that the read below is not of the newest,
        // which would leave nothing unread. Dated by the clock, it could come out no later than
        // the text: bob sent that a moment ago, and the core's estimate of the service's clock
        // is off by as long as its sign-in answer waited.
        QDateTime textTime;
        session_->onCore([&] { textTime = chats_->getMessageDateTime(text).value; });
        QVERIFY(textTime.isValid());
        const qint64 notice
            = zorbel::test::seedNotice(*session_, group, kGroupRenamed, QStringLiteral("Club"), textTime.addSecs(1));
        QVERIFY(notice != 0);
        settle();
        QCOMPARE(unreadOf(group), before + 1);
        QVERIFY(added_->of(notice).isEmpty());
        QVERIFY(statusOf(notice) != MessageDeliveryStatus::Read);

        // The group's message read: the user has seen what came before it, and the held notice
        // is marked read with it, by the pointer it asks for: one of no server id in the group.
        // The notice is the newest, so nothing is left unread.
        CoreLogCapture log;
        session_->onCore([&] { chats_->setMessageReadStatus(text, true); });
        QVERIFY(QTest::qWaitFor([&] { return statusOf(text) == MessageDeliveryStatus::Read; }, kStallMs));
        settle();
        const QString pointer = QStringLiteral("localChatId: %1 ").arg(group);
        int noticeReads = 0;
        for (const QString &line : log.taken()) {
            if (line.contains(QLatin1String("updateStatusesByReadPointerDataInternal")) && line.contains(pointer)
                && line.endsWith(QLatin1String("lastReadMessageId: 0")))
                ++noticeReads;
        }
        QCOMPARE(noticeReads, 1);
        QCOMPARE(statusOf(notice), MessageDeliveryStatus::Read);
        QCOMPARE(unreadOf(group), 0);
        QVERIFY(added_->of(notice).isEmpty());
        setImporting(false);
    }

private:
    bool startCarol()
    {
        if (carol_)
            return carolChat_ != 0;
        carol_ = std::make_unique<E2eClient>(kCarol, session_->fixture().newDirectory(kCarol));
        if (!carol_->startAgainst(session_->fixture().service(), 200)
            || carol_->signUp(kCarol, QStringLiteral("Correct-Horse-9"), 3 * kStallMs) != 0)
            return false;
        carolChat_ = carol_->openChat(ChatsSession::aliceLogin());
        return carolChat_ != 0;
    }

    // alice's single chat with carol, once her first message made it; 0 when it did not come.
    qint64 aliceChatWithCarol()
    {
        const std::shared_ptr<ContactsModel> contacts = session_->contactsModel();
        const std::shared_ptr<ChatsModel> chatsModel = session_->chatsModel();
        qint64 chat = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                session_->onCore([&] {
                    qint64 contact = 0;
                    contacts->addNewContact({{CoreApi::CredentialType::Username, kCarol}}, true, contact);
                    if (chatsModel->getSingleChatId(contact, chat) != ChatsModelResult::Ok)
                        chat = 0;
                });
                return chat != 0;
            },
            kStallMs);
        return found ? chat : 0;
    }

    void setImporting(bool importing)
    {
        const auto dispatcher = session_->fixture().member<CoreApi::StateDispatcherInterface>("stateDispatcher_");
        QVERIFY(dispatcher);
        session_->onCore([&] { dispatcher->setImportingAccountData(importing); });
        settle();
    }

    // The core's queued work of the moment has run.
    void settle()
    {
        session_->onCore([] {});
        session_->onCore([] {});
    }

    ChatDraftV2 draftOf(qint64 chatId) { return zorbel::test::draftOf(*session_, chatId); }

    int unreadOf(qint64 chatId) { return zorbel::test::unreadOf(*session_, chatId); }

    MessageDeliveryStatus statusOf(qint64 messageId) { return zorbel::test::statusOf(*session_, messageId); }

    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    std::unique_ptr<AddedSignals> added_;
    std::unique_ptr<E2eClient> carol_;
    qint64 carolChat_ = 0;
};

ZORBEL_TEST(TstChatsEvents)
#include "tst_chats_events.moc"
