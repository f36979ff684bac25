#include "entries/message_entry.h"
#include "headless_processes.h"
#include "live_core_session.h"
#include "messages/message_repository.h"
#include "registered_core_repositories.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace message_repository_live_test {

using zorbel::test::op;

constexpr int kMessageRepositoryLiveAnswerMs = 60000;

} // namespace message_repository_live_test

using namespace message_repository_live_test;

// The message repository over the real core and the test service: bob's texts arrive as added
// messages and a last message, a page of the chat brings them back cached, oldest first, with the
// mention of the user as a link to her, and her own text goes from uploaded to read.
class TstMessageRepositoryLive : public QObject
{
    Q_OBJECT

private slots:
    void aLiveChat()
    {
        LiveChatWithPeer chat;
        QString failure;
        QVERIFY2(chat.bringUp(&failure), qPrintable(failure));
        LiveCoreSession &session = chat.session;
        const QString alice = chat.user;
        const qint64 self = session.contacts->selfContactId();

        RegisteredCoreRepositories repositories(session.core);
        MessageRepository &repository = repositories.messages();
        QList<QPair<qint64, qint64>> added;
        QList<qint64> lastMessages;
        QObject context;
        connect(&repository, &IMessageRepository::messageAdded, &context, [&added](qint64 chatId, qint64 messageId) {
            added.append({chatId, messageId});
        });
        connect(&repository, &IMessageRepository::lastChatMessageChanged, &context,
                [&lastMessages](qint64, const QSharedPointer<MessageEntry> &entry) {
                    lastMessages.append(entry ? entry->id() : 0);
                });
        QVERIFY(chat.send(QStringLiteral("one <b>")));
        QVERIFY(chat.send(QStringLiteral("hi @") + alice, alice));
        QVERIFY(chat.send(QStringLiteral("three")));

        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, kMessageRepositoryLiveAnswerMs);
        const qint64 chatId = added.first().first;
        QList<qint64> ids;
        for (const auto &message : added) {
            QCOMPARE(message.first, chatId);
            ids << message.second;
        }
        QTRY_VERIFY_WITH_TIMEOUT(lastMessages.contains(ids.last()), kMessageRepositoryLiveAnswerMs);

        repository.clearCache();
        QObject receiver;
        QList<FetchResult> pages;
        FetchOptions request;
        request.relativeMessage = CoreApi::RelativeMessageType::LastMessage;
        request.offset = -49;
        request.count = 50;
        repository.requestFetchChatMessages(
            chatId, request,
            IMessageRepository::FetchDelegate(
                &receiver,
                [&pages](long long, const FetchOptions &, const FetchResult &page, long long) { pages << page; }));
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, kMessageRepositoryLiveAnswerMs);
        QCOMPARE(pages.first().ids.mid(pages.first().ids.size() - 3), ids);
        QVERIFY(!pages.first().hasNext);
        QCOMPARE(repository.findMessage(ids.at(0))->displayText(MessageEntry::Html), QStringLiteral("one &lt;b&gt;"));
        const QString mention = QStringLiteral("hi <a href=\"app://contact-details/%1\">@%2</a>").arg(self).arg(alice);
        QCOMPARE(repository.findMessage(ids.at(1))->displayText(MessageEntry::Html), mention);
        QCOMPARE(repository.findMessage(ids.at(2))->direction(), MessageEntry::Incoming);

        // Her own text, sent through the chats API, is told uploaded and then read.
        const auto chats = session.core->createChatsManager();
        qint64 own = 0;
        const CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate sent(
            &receiver, [&own](CoreApi::SendMessageResult, long long messageId) { own = messageId; });
        postCall(chats.get(), [chats, chatId, sent] {
            chats->sendChatMessageV3(chatId, QStringLiteral("mine"), CoreApi::SendOptions(), sent);
        });
        QTRY_VERIFY_WITH_TIMEOUT(own != 0 && repository.findMessage(own), kMessageRepositoryLiveAnswerMs);
        QCOMPARE(repository.findMessage(own)->direction(), MessageEntry::Outgoing);
        // A change event replaces the entry: each look goes through the cache.
        const auto status = [&repository, &own] { return repository.findMessage(own)->deliveryStatus(); };
        // The test service sends no receipt of delivery: the next status after the upload is read.
        QTRY_COMPARE_WITH_TIMEOUT(status(), MessageEntry::StatusUploaded, kMessageRepositoryLiveAnswerMs);
        const QJsonObject received = chat.peer->takeMessage(true, kMessageRepositoryLiveAnswerMs, chat.peerChat);
        QVERIFY2(!received.isEmpty(), qPrintable(chat.peer->errorText()));
        QVERIFY(
            !chat.peer->command(op("mark_read", {{QStringLiteral("message"), received.value(QStringLiteral("id"))}}))
                 .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(status(), MessageEntry::StatusRead, kMessageRepositoryLiveAnswerMs);
    }
};

ZORBEL_TEST(TstMessageRepositoryLive)
#include "tst_message_repository_live.moc"
