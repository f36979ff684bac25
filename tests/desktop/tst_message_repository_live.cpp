#include "headless_processes.h"
#include "live_core_session.h"
#include "models/message_entry.h"
#include "registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/message_repository.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace message_repository_live_test {

using zorbel::test::op;

constexpr int kAnswerMs = 60000;
const QString kPassword = QStringLiteral("Secret1x");

// The contact, chat and message repositories over the real core, registered for the scope as the
// application registers them (the entries find the text processor through the registry).
class RegisteredRepositories
{
public:
    explicit RegisteredRepositories(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &core)
    {
        Registry::registerObject<ContactRepository>(new ContactRepository(core));
        Registry::registerObject<ChatRepository>(new ChatRepository(core));
        messages_ = new MessageRepository(core);
        Registry::registerObject<IMessageRepository>(messages_);
    }
    ~RegisteredRepositories()
    {
        Registry::unregisterObject<IMessageRepository>();
        Registry::unregisterObject<ChatRepository>();
        Registry::unregisterObject<ContactRepository>();
    }

    MessageRepository &messages() const { return *messages_; }

private:
    MessageRepository *messages_ = nullptr;

    RegisteredRepositories(const RegisteredRepositories &) = delete;
    RegisteredRepositories &operator=(const RegisteredRepositories &) = delete;
};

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
        LiveCoreSession session;
        QString failure;
        QVERIFY2(session.bringUp(&failure), qPrintable(failure));
        const QString suffix = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
        const QString alice = QStringLiteral("alice") + suffix;
        QVERIFY2(session.signUp(alice, kPassword, &failure), qPrintable(failure));
        const qint64 self = session.contacts->selfContactId();

        RegisteredRepositories repositories(session.core);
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

        QTemporaryDir bobDir;
        zorbel::test::E2eClient bob(QStringLiteral("bob"), bobDir.filePath(QStringLiteral("bob")));
        QVERIFY(bob.startAgainst(session.service, 200));
        QCOMPARE(bob.signUp(QStringLiteral("bob") + suffix, kPassword, kAnswerMs), 0);
        const qint64 bobChat = bob.openChat(alice);
        QVERIFY2(bobChat != 0, qPrintable(bob.errorText()));
        const QStringList texts {QStringLiteral("one <b>"), QStringLiteral("hi @") + alice, QStringLiteral("three")};
        for (const QString &text : texts) {
            QJsonObject fields {{QStringLiteral("chat"), double(bobChat)}, {QStringLiteral("text"), text}};
            if (text.contains(QLatin1Char('@')))
                fields.insert(QStringLiteral("mention"), alice);
            QVERIFY2(!bob.command(op("send", fields)).isEmpty(), qPrintable(bob.errorText()));
        }

        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, kAnswerMs);
        const qint64 chatId = added.first().first;
        QList<qint64> ids;
        for (const auto &message : added) {
            QCOMPARE(message.first, chatId);
            ids << message.second;
        }
        QTRY_VERIFY_WITH_TIMEOUT(lastMessages.contains(ids.last()), kAnswerMs);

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
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, kAnswerMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(own != 0 && repository.findMessage(own), kAnswerMs);
        QCOMPARE(repository.findMessage(own)->direction(), MessageEntry::Outgoing);
        // A change event replaces the entry: each look goes through the cache.
        const auto status = [&repository, &own] { return repository.findMessage(own)->deliveryStatus(); };
        // The test service sends no receipt of delivery: the next status after the upload is read.
        QTRY_COMPARE_WITH_TIMEOUT(status(), MessageEntry::StatusUploaded, kAnswerMs);
        const QJsonObject received = bob.takeMessage(true, kAnswerMs, bobChat);
        QVERIFY2(!received.isEmpty(), qPrintable(bob.errorText()));
        QVERIFY(!bob.command(op("mark_read", {{QStringLiteral("message"), received.value(QStringLiteral("id"))}}))
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(status(), MessageEntry::StatusRead, kAnswerMs);
        QVERIFY(bob.quit());
    }
};

ZORBEL_TEST(TstMessageRepositoryLive)
#include "tst_message_repository_live.moc"
