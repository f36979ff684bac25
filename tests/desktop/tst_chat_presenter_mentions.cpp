#include "log_capture.h"
#include "models/contact_search_model.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tst_chat_presenter_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace chat_presenter_test;

namespace chat_presenter_mentions_test {

using Ids = QList<qint64>;

// The chat service as far as mentions go: it keeps each request's term and answer for the test to
// give, in any order.
class MentionService : public SilentChatService
{
public:
    struct Request
    {
        qint64 chatId;
        QString term;
        Delegate<const CoreApi::Int64ListResult &> answer;
    };

    void requestSuggestedMentions(qint64 chatId, const QString &term,
                                  Delegate<const CoreApi::Int64ListResult &> answer) override
    {
        requests.append({chatId, term, answer});
    }

    QList<Request> requests;
};

// The presenter with that service in the root, and no repositories: the suggestion rows are ids.
struct MentionWorld
{
    MentionWorld()
    {
        ClientRoot::set({[this] { return static_cast<IChatService *>(&service); }, {}, {}, {}});
    }
    ~MentionWorld() { ClientRoot::clear(); }

    MentionService service;
};

CoreApi::Int64ListResult found(const Ids &ids)
{
    return {CoreApi::APIResult::Ok, ids};
}

Ids suggested(const ChatPresenter &presenter)
{
    auto *model = qobject_cast<ContactSearchModel *>(presenter.suggestedMentionsModel());
    Ids ids;
    for (int row = 0; model && row < model->rowCount(); ++row)
        ids << model->contactIdByIndex(model->index(row, 0));
    return ids;
}

} // namespace chat_presenter_mentions_test

using namespace chat_presenter_mentions_test;

// The members an "@" term may mention, asked of the chat service and shown through one model made
// on the first answer; only the latest term's answer is shown.
class TstChatPresenterMentions : public QObject
{
    Q_OBJECT

private slots:
    void theModelComesWithTheFirstAnswerAndErrorsKeepTheRows()
    {
        MentionWorld world;
        ChatPresenter presenter;
        QSignalSpy ready(&presenter, &ChatPresenter::mentionSuggestionsReady);
        QVERIFY(presenter.suggestedMentionsModel() == nullptr);
        presenter.requestMentionSuggestions("an"_s);
        QCOMPARE(world.service.requests.size(), 1);
        QCOMPARE(world.service.requests.at(0).term, "an"_s);
        world.service.requests.at(0).answer(found({7, 3}));
        QTRY_COMPARE(ready.count(), 1);
        QAbstractItemModel *model = presenter.suggestedMentionsModel();
        QVERIFY(model != nullptr);
        QCOMPARE(model->parent(), &presenter);
        QCOMPARE(suggested(presenter), (Ids {7, 3}));

        // A failed search keeps what was shown, and says nothing.
        presenter.requestMentionSuggestions("ann"_s);
        world.service.requests.at(1).answer({CoreApi::APIResult::InvalidId, {}});
        presenter.requestMentionSuggestions("an"_s);
        world.service.requests.at(2).answer(found({3}));
        QTRY_COMPARE(ready.count(), 2);
        QCOMPARE(suggested(presenter), (Ids {3}));
        QCOMPARE(presenter.suggestedMentionsModel(), model);
    }

    void aFirstFailedAnswerMakesAnEmptyModel()
    {
        MentionWorld world;
        ChatPresenter presenter;
        QSignalSpy ready(&presenter, &ChatPresenter::mentionSuggestionsReady);
        presenter.requestMentionSuggestions(QString());
        world.service.requests.at(0).answer({CoreApi::APIResult::InvalidId, {}});
        QTRY_VERIFY(presenter.suggestedMentionsModel() != nullptr);
        QCOMPARE(presenter.suggestedMentionsModel()->rowCount(), 0);
        QCOMPARE(ready.count(), 0);
    }

    // Typed on while the core searched: the older term's answer never reaches the list, whichever
    // order the answers come in.
    void anAnswerForAnOlderTermIsDropped_data()
    {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older answer first") << true;
        QTest::newRow("older answer last") << false;
    }

    void anAnswerForAnOlderTermIsDropped()
    {
        QFETCH(bool, olderFirst);
        MentionWorld world;
        ChatPresenter presenter;
        QSignalSpy ready(&presenter, &ChatPresenter::mentionSuggestionsReady);
        presenter.requestMentionSuggestions("a"_s);
        presenter.requestMentionSuggestions("al"_s);
        const auto older = world.service.requests.at(0).answer;
        const auto newer = world.service.requests.at(1).answer;
        if (olderFirst)
            older(found({1, 2, 3}));
        newer(found({2}));
        if (!olderFirst)
            older(found({1, 2, 3}));
        QTRY_COMPARE(ready.count(), 1);
        // Any stale answer still on its way has arrived by now.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(suggested(presenter), (Ids {2}));
    }

    void eachRequestNamesTheBoundChat()
    {
        PresenterWorld world;
        ChatPresenter presenter;
        QVERIFY(addChatOfKind(world, Chat::GroupChat, true, false, Chat::User, false, false));
        presenter.setChatId(5);
        QSignalSpy ready(&presenter, &ChatPresenter::mentionSuggestionsReady);
        world.chatsArea()->tell("getChatSuggestedContacts"_s, {QVariant::fromValue(found({kPeer}))});
        presenter.requestMentionSuggestions("pe"_s);
        QVERIFY(ready.wait(5000));
        const auto asked = world.chatsArea()->calls("getChatSuggestedContacts"_s);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).arguments, (QVariantList {5, "pe"_s}));
        QCOMPARE(suggested(presenter), (Ids {kPeer}));
        QCOMPARE(presenter.suggestedMentionsModel()->data(presenter.suggestedMentionsModel()->index(0, 0),
                                                          ContactListModelRoles::NameRole),
                 QVariant("Peer"_s));
    }
};

ZORBEL_TEST(TstChatPresenterMentions)
#include "tst_chat_presenter_mentions.moc"
