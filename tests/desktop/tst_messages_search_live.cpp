/*
 * Runs an end-to-end search against a live core: a peer sends messages on command, the client's
 * repository reports them as they arrive, and the presenter then searches the chat. The chat's id
 * is learnt from those arrivals, so all sending has to be over before the search starts. Answers
 * from the service are awaited by polling, while the presenter's own timer is fired by hand.
 */
#include "headless_processes.h"
#include "live_core_session.h"
#include "models/chat_message_list_search_model.h"
#include "presenters/messages_search_presenter.h"
#include "registered_core_repositories.h"
#include "stepped_timer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

namespace messages_search_live_test {

using zorbel::test::op;

// An upper limit for each wait, not a pause: the polling checks go on as soon as their condition
// holds.
constexpr int kSearchLiveAnswerMs = 60000;

// Pads the number to two decimal digits, so 3 gives "apple 03" and 12 gives "apple 12".
QString liveApple(int number)
{
    return QStringLiteral("apple %1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace messages_search_live_test

using namespace messages_search_live_test;

// The search in a chat over the real core and the test service: bob sends 300 texts, twelve of
// them holding "apple"; the presenter finds the twelve, newest first, each cached with its text, and
// one bob deletes for everyone leaves the result.
class TstMessagesSearchLive : public QObject
{
    Q_OBJECT

private slots:
    void twelveApplesAmongThreeHundred()
    {
        LiveChatWithPeer chat;
        QString failure;
        QVERIFY2(chat.bringUp(&failure), qPrintable(failure));
        RegisteredCoreRepositories repositories(chat.session.core);
        MessageRepository &repository = repositories.messages();
        int added = 0;
        qint64 chatId = 0;
        // Declared after the counters the lambda captures by reference, so it is destroyed before
        // them and takes the connection with it.
        QObject context;
        connect(&repository, &IMessageRepository::messageAdded, &context, [&](qint64 addedTo, qint64) {
            chatId = addedTo;
            ++added;
        });
        QList<qint64> apples;
        // Each round sends 24 pears and then one apple, 25 texts, so 12 rounds make the 300
        // awaited below and keep the apples apart in the history.
        for (int run = 1; run <= 12; ++run) {
            const QJsonObject pears = chat.peer->command(op("send_texts",
                                                            {{QStringLiteral("chat"), double(chat.peerChat)},
                                                             {QStringLiteral("prefix"), QStringLiteral("pear")},
                                                             {QStringLiteral("count"), 24}}),
                                                         kSearchLiveAnswerMs);
            QVERIFY2(!pears.isEmpty(), qPrintable(chat.peer->errorText()));
            const QJsonObject apple = chat.peer->command(op(
                "send", {{QStringLiteral("chat"), double(chat.peerChat)}, {QStringLiteral("text"), liveApple(run)}}));
            QVERIFY2(!apple.isEmpty(), qPrintable(chat.peer->errorText()));
            // JSON numbers are doubles, which hold whole ids exactly up to 2 to the power of 53.
            apples << qint64(apple.value(QStringLiteral("message")).toDouble());
        }
        QTRY_COMPARE_WITH_TIMEOUT(added, 300, kSearchLiveAnswerMs);

        MessagesSearchPresenter presenter;
        auto stepped = std::make_unique<SteppedTimer>();
        // Taken before the move, after which stepped no longer gives access to the timer.
        SteppedTimer *timer = stepped.get();
        presenter.setTimer(std::move(stepped));
        // Drops what arrived during the sending, so that findMessage below can succeed only for
        // messages the search itself brought back.
        repository.clearCache();
        presenter.startSearch(chatId);
        presenter.setSearchText(QStringLiteral("apple"));
        timer->fire();
        QTRY_COMPARE_WITH_TIMEOUT(presenter.headerText(), QStringLiteral("Found 12 messages"), kSearchLiveAnswerMs);
        const QAbstractItemModel &model = *presenter.searchResultModel();
        for (int row = 0; row < 12; ++row) {
            const qint64 id = model.index(row, 0).data(ChatMessageListSearchModel::IdentificatorRole).value<Int64>();
            QVERIFY(repository.findMessage(id));
            // Newest first: row 0 holds "apple 12" and row 11 holds "apple 01".
            QCOMPARE(model.index(row, 0).data(ChatMessageListSearchModel::TextRole).toString(), liveApple(12 - row));
        }

        // bob takes his first apple back for everyone: it leaves the result.
        const QJsonObject removed
            = chat.peer->command(op("delete", {{QStringLiteral("message"), double(apples.first())}}));
        // A reply without a result reads as -1 and fails here, instead of passing as 0.
        QCOMPARE(removed.value(QStringLiteral("result")).toInt(-1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(presenter.headerText(), QStringLiteral("Found 11 messages"), kSearchLiveAnswerMs);
        // The deleted text was the oldest and held row 11, so the last row is now 10, with "apple
        // 02".
        QCOMPARE(model.index(10, 0).data(ChatMessageListSearchModel::TextRole).toString(), liveApple(2));
    }
};

ZORBEL_TEST(TstMessagesSearchLive)
#include "tst_messages_search_live.moc"
