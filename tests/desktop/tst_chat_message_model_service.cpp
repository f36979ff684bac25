/*
 * Opens a chat over a running core, sends it 120 numbered texts and walks one timeline model
 * across them. The core's messageAdded signal supplies the ids, by which the test then finds the
 * row of a text. Control alternates between asking the model and waiting until it is no longer
 * busy, because its answers arrive through the event loop. The stages build on one another: the
 * read mark is set before the model opens the chat, and paging forward starts from where paging
 * back ended.
 */
#include "headless_processes.h"
#include "live_core_session.h"
#include "models/chat_message_model.h"
#include "registered_core_repositories.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace chat_message_model_service_test {

constexpr int kAnswerMs = 60000;
constexpr int kTexts = 120;
constexpr int kRead = 90;

QString textOf(const ChatMessageModel &model, int row)
{
    return model.index(row, 0).data(ChatMessageModel::Content).toMap().value(QStringLiteral("textOriginal")).toString();
}

} // namespace chat_message_model_service_test

using namespace chat_message_model_service_test;

// The timeline over the real core and the test service: bob's 120 texts, of which the user has
// read 90, open with the sign before the 91st and centred on it, page back to the first, take a
// live text at the end, and jump to the newest.
class TstChatMessageModelService : public QObject
{
    Q_OBJECT

private slots:
    void aLongChat()
    {
        LiveChatWithPeer chat;
        QString failure;
        QVERIFY2(chat.bringUp(&failure), qPrintable(failure));
        RegisteredCoreRepositories repositories(chat.session.core);
        QList<qint64> added;
        qint64 chatId = 0;
        QObject context;
        // The context object is declared after added and chatId, so it is destroyed before them
        // and takes the connection with it; the lambda can't write to variables that are gone.
        connect(&repositories.messages(), &IMessageRepository::messageAdded, &context,
                [&added, &chatId](qint64 addedChat, qint64 messageId) {
                    chatId = addedChat;
                    added << messageId;
                });
        for (int text = 1; text <= kTexts; ++text)
            QVERIFY(chat.send(QString::number(text)));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), kTexts, kAnswerMs);
        const auto chats = chat.session.core->createChatsManager();
        // Ids count from 0 and texts from 1: at(kRead - 1) is at(89), the text "90", and at(kRead)
        // below is at(90), the text "91", the first unread one.
        postSyncCall(chats.get(), [&] { chats->setMessageReadStatus(added.at(kRead - 1), true); });

        ChatMessageModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy centred(&model, &ChatMessageModel::centerViewOnMessage);
        model.setFetchPortion(50);
        model.setChatId(chatId);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), kAnswerMs);
        const int first = model.getMessageIndex(added.at(kRead));
        // Zero would leave no row above the text for the sign that the next check reads at first -
        // 1.
        QVERIFY(first > 0);
        QCOMPARE(model.index(first - 1, 0).data(ChatMessageModel::Type).toInt(), int(MessageEntry::UnreadSign));
        QCOMPARE(textOf(model, first), QString::number(kRead + 1));
        QCOMPARE(centred.size(), 1);
        QCOMPARE(centred.first().first().value<Int64>(), Int64(added.at(kRead)));

        // The cap keeps a model that goes on offering pages from looping for ever; ten portions of
        // 50 far exceed the 120 texts, so the check after the loop decides.
        for (int pages = 0; model.canFetchPrevious() && pages < 10; ++pages) {
            model.fetchPrevious();
            QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), kAnswerMs);
        }
        QVERIFY(!model.canFetchPrevious());
        // The oldest text sits at row 1, as row 0 is taken by an entry that is not one of the
        // texts.
        QCOMPARE(model.getMessageIndex(added.first()), 1);
        QCOMPARE(textOf(model, 1), QStringLiteral("1"));
        for (int pages = 0; model.canFetchNext() && pages < 10; ++pages) {
            model.fetchNext();
            QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), kAnswerMs);
        }
        QCOMPARE(model.getMessageIndex(added.last()), model.rowCount() - 1);

        // A live text joins the window that reaches the newest message.
        QVERIFY(chat.send(QStringLiteral("live")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(model, model.rowCount() - 1), QStringLiteral("live"), kAnswerMs);
        model.showLastMessage();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isBusy(), kAnswerMs);
        QCOMPARE(textOf(model, model.rowCount() - 1), QStringLiteral("live"));
    }
};

ZORBEL_TEST(TstChatMessageModelService)
#include "tst_chat_message_model_service.moc"
