/*
 * Checks the answer that forwarding gives for pairings of message and target chat, and that a chat
 * gains a message only when the answer is Ok. Setup sends a text as alice, has bob send a file and
 * an image, and keeps the ids in two tables that the data rows address by index. A last test
 * forwards several messages to several chats in one call and pins the order of the answers. The
 * session is shared and its chats keep growing, so message counts are compared before and after a
 * call, not with set numbers.
 */
#include "test_registry.h"
#include "tst_chats_session.h"

#include "core/controllers/chatscontroller.h"

#include <QtTest>

using CoreApi::MessageForwardResult;
using zorbel::test::ChatsSession;
using zorbel::test::op;

namespace {

// The values are indexes into messages_, so they start at 0 and the array must have room for each
// of them. The same holds for Target and targets_.
enum Message : int { OwnText, UnknownMessage, BobsFile, BobsImage };
enum Target : int { PrivateChat, ChatWithBob, UnknownChat, ExcludedGroup };

// The tests count on this id, and on the chat id below, belonging to nothing in the session.
constexpr qint64 kUnknownMessage = 77777777;
constexpr qint64 kUnknownChat = 424242;

} // namespace

// Forwards by the message's content and the target chat: content that is not on this device goes
// only with resizes, and only into a chat the user may post in.
class TstChatsControllerForward : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        const ChatsSession::Sent text = session_->sendText(session_->aliceChat(), QStringLiteral("Worth passing on"));
        QCOMPARE(text.result, CoreApi::SendMessageResult::Ok);
        messages_[OwnText] = text.messageId;
        messages_[UnknownMessage] = kUnknownMessage;

        // bob's file and image arrive with their content left on the service.
        zorbel::test::E2eClient &bob = session_->bob();
        // The one conversation has an id on each side: bob's commands take his, while alice's
        // message lists are read by hers.
        const double bobChat = double(session_->bobChat());
        QVERIFY(!bob.command(op("put_file",
                                {{QStringLiteral("path"), QStringLiteral("/minutes.bin")},
                                 {QStringLiteral("size"), 4096},
                                 {QStringLiteral("seed"), 7}}))
                     .isEmpty());
        QList<qint64> known = session_->messagesOf(session_->aliceChat());
        QVERIFY(!bob.command(op("send_file",
                                {{QStringLiteral("chat"), bobChat},
                                 {QStringLiteral("path"), QStringLiteral("/minutes.bin")}}))
                     .isEmpty());
        messages_[BobsFile] = session_->awaitNewMessage(session_->aliceChat(), known);
        QVERIFY(messages_[BobsFile] != 0);
        // Taken again now that the file has arrived, so that the next new message can only be the
        // image. With the older list the file would count as new once more.
        known = session_->messagesOf(session_->aliceChat());
        QVERIFY(!bob.command(op("send_image",
                                {{QStringLiteral("chat"), bobChat},
                                 {QStringLiteral("name"), QStringLiteral("cover.jpg")},
                                 {QStringLiteral("width"), 600},
                                 {QStringLiteral("height"), 400}}),
                             3 * zorbel::test::kStallMs)
                     .isEmpty());
        messages_[BobsImage] = session_->awaitNewMessage(session_->aliceChat(), known);
        QVERIFY(messages_[BobsImage] != 0);

        targets_[PrivateChat] = session_->privateChat();
        targets_[ChatWithBob] = session_->aliceChat();
        targets_[UnknownChat] = kUnknownChat;
        // The group alice is excluded from. An id of 0 means it could not be set up, and the
        // reason is then in groupFailure.
        targets_[ExcludedGroup] = session_->group(true);
        QVERIFY2(targets_[ExcludedGroup] != 0, qPrintable(session_->groupFailure()));
    }

    void forward_data()
    {
        // Rows with two things wrong pin which of them is reported: an unknown message to an
        // unknown chat gives ForwardFailed, not ChatUnavailable.
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("target");
        QTest::addColumn<MessageForwardResult>("result");
        // A text has no content to miss.
        QTest::newRow("own text to the private chat") << int(OwnText) << int(PrivateChat) << MessageForwardResult::Ok;
        QTest::newRow("own text back to bob") << int(OwnText) << int(ChatWithBob) << MessageForwardResult::Ok;
        QTest::newRow("own text to an unknown chat")
            << int(OwnText) << int(UnknownChat) << MessageForwardResult::ChatUnavailable;
        QTest::newRow("own text to a group alice is excluded from")
            << int(OwnText) << int(ExcludedGroup) << MessageForwardResult::ChatUnavailable;
        QTest::newRow("unknown message") << int(UnknownMessage) << int(PrivateChat)
                                         << MessageForwardResult::ForwardFailed;
        QTest::newRow("unknown message to an unknown chat")
            << int(UnknownMessage) << int(UnknownChat) << MessageForwardResult::ForwardFailed;
        // The content is looked at before the target.
        QTest::newRow("file not downloaded")
            << int(BobsFile) << int(PrivateChat) << MessageForwardResult::ContentNotAvailable;
        QTest::newRow("file not downloaded to an unknown chat")
            << int(BobsFile) << int(UnknownChat) << MessageForwardResult::ContentNotAvailable;
        // The copy shares the resizes: the full image need not be here.
        QTest::newRow("image with resizes, full size not downloaded")
            << int(BobsImage) << int(PrivateChat) << MessageForwardResult::Ok;
        QTest::newRow("image with resizes to a group alice is excluded from")
            << int(BobsImage) << int(ExcludedGroup) << MessageForwardResult::ChatUnavailable;
    }

    void forward()
    {
        QFETCH(int, message);
        QFETCH(int, target);
        QFETCH(MessageForwardResult, result);
        const qint64 chatId = targets_[target];
        // An unknown chat has no messages to list, so for it only the answer is checked.
        const QList<qint64> before = chatId == kUnknownChat ? QList<qint64>() : session_->messagesOf(chatId);
        const auto chats = session_->chats();
        // Starts with a result that no row expects, so a call that never ran could not pass.
        MessageForwardResult answer = MessageForwardResult::FileForwardFailed;
        session_->onCore([&] { answer = chats->forwardMessage(messages_[message], chatId); });
        QCOMPARE(answer, result);
        if (chatId == kUnknownChat)
            return;
        const QList<qint64> after = session_->messagesOf(chatId);
        // Ok must add exactly one message and a refusal none: a chat of 5 messages has 6 after Ok
        // and still 5 after ChatUnavailable.
        QCOMPARE(after.size(), before.size() + (result == MessageForwardResult::Ok ? 1 : 0));
    }

    // Every message to the first chat, then every message to the next.
    void forwardsGoChatByChat()
    {
        const auto chats = session_->chats();
        QList<MessageForwardResult> answers;
        session_->onCore([&] {
            answers = chats->forwardMessages({messages_[OwnText], kUnknownMessage},
                                             {session_->privateChat(), session_->aliceChat(), kUnknownChat});
        });
        // Two messages and three chats give six answers, at chat position times 2 plus message
        // position. Answer 4 is the text to the unknown chat, ChatUnavailable, and answer 5 the
        // unknown message to that chat, ForwardFailed. One failure does not end the run.
        const QList<MessageForwardResult> expected {
            MessageForwardResult::Ok,
            MessageForwardResult::ForwardFailed,
            MessageForwardResult::Ok,
            MessageForwardResult::ForwardFailed,
            MessageForwardResult::ChatUnavailable,
            MessageForwardResult::ForwardFailed,
        };
        QCOMPARE(answers, expected);
    }

private:
    ChatsSession *session_ = nullptr;
    // Filled once in initTestCase and only read by the tests.
    qint64 messages_[4] = {};
    qint64 targets_[4] = {};
};

ZORBEL_TEST(TstChatsControllerForward)
#include "tst_chats_controller_forward.moc"
