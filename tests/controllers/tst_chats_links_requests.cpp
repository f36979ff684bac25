/*
 * Sends link requests through the chats controller to a scripted test service and checks what
 * comes back. A test first tells the service what pages or groups to know, then makes its requests
 * inside onCore, which runs them on the core's thread and returns when they are made. Answers land
 * in collectors guarded by a mutex, which the test's thread reads at once or polls until a
 * deadline. Several tests also emit a model signal meant for another request, in the same onCore
 * call, to show that it is not taken. initTestCase has to come first: it fills the session and the
 * controller that the tests share.
 */
#include "test_registry.h"
#include "tst_chats_links_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/messages/usermessagesmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QtTest>

#include <memory>

using CoreApi::GetChatResult;
using CoreApi::IVUrlInfo;
using zorbel::test::Answers;
using zorbel::test::ChatsSession;
using zorbel::test::op;

namespace {

// An upper bound and not a delay: the polling macros go on as soon as the condition holds.
constexpr int kAnswerMs = 20000;

using ChatLinkAnswers = Answers<GetChatResult, long long>;
using IVAnswers = Answers<CoreApi::IVForUrlResult, const IVUrlInfo &>;

// A view that is itself one of the application's join links. The three pages scripted with it can
// be told by it from b.test, whose view is a plain web address.
const QString kJoinView = QStringLiteral("zorbel://opench?chid=5&key=6");

} // namespace

// The link requests against the test service: instant views, joins by link and page URL, comments
// information, and the message link a comments chat keeps, each answered once and with its own
// answer.
class TstChatsLinksRequests : public QObject
{
    Q_OBJECT

private slots:
    // When a check fails here, QtTest skips the test functions, so they can use the session and
    // the controller without testing for null.
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        // The tests need the concrete controller; the cast gives null if the session holds some
        // other implementation, and the next line catches that.
        controller_ = std::dynamic_pointer_cast<CoreApi::ChatsController>(session_->chats());
        QVERIFY(controller_);
        // The pages' instant views, by the URL asked for.
        for (const QString &url : {QStringLiteral("https://a.test/"), QStringLiteral("https://x.test/p"),
                                   QStringLiteral("https://news.test/story?id=1")})
            service().command(op(
                "instant_view",
                {{QStringLiteral("url"), url}, {QStringLiteral("link_type"), 2}, {QStringLiteral("view"), kJoinView}}));
        // Scripted without a link_type, which is why the expected info for this page ends in 0,
        // while the pages above end in the scripted 2.
        service().command(op("instant_view",
                             {{QStringLiteral("url"), QStringLiteral("https://b.test/")},
                              {QStringLiteral("view"), QStringLiteral("https://b.test/resolved")}}));
    }

    // An emission for another request answers neither of two overlapping ones; each then gets the
    // answer to its own request, once.
    void overlappingInstantViewsGetTheirOwn()
    {
        // The delegates hold a pointer to this collector, so it has to live until both answers are
        // in.
        IVAnswers answers;
        // Counted on the core's thread right after the foreign emission: the real answers come back
        // through its event loop, so by the time this call returns they may already be in.
        int answeredByTheForeignEmission = -1;
        // Both requests and the emission share one call: the core's event loop cannot run between
        // them, so neither request can be answered before the foreign emission.
        session_->onCore([&] {
            controller_->requestIVForUrl(QStringLiteral("https://a.test/"), answers.direct());
            controller_->requestIVForUrl(QStringLiteral("https://b.test/"), answers.direct());
            // The ID is meant to belong to neither request. If the answer were matched by order
            // alone, the older request would take it and "elsewhere" would show up in its result.
            emit session_->messagesModel()->callbackIVResult(0x7eadbeef, CoreApi::IVForMessageResult::Success,
                                                             IVUrlInfo {QString(), QStringLiteral("elsewhere"), 0});
            answeredByTheForeignEmission = answers.count();
        });
        QCOMPARE(answeredByTheForeignEmission, 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 2, kAnswerMs);
        // The answers may come in either order, so they are looked up by the address asked for.
        // Had one request been answered twice and the other not at all, the map would hold one
        // entry and a comparison below would fail.
        QMap<QString, IVUrlInfo> byOriginal;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(std::get<0>(answers.at(i)), CoreApi::IVForUrlResult::Ok);
            byOriginal.insert(std::get<1>(answers.at(i)).originalUrl, std::get<1>(answers.at(i)));
        }
        QCOMPARE(byOriginal.value(QStringLiteral("https://a.test/")),
                 (IVUrlInfo {QStringLiteral("https://a.test/"), kJoinView, 2}));
        QCOMPARE(byOriginal.value(QStringLiteral("https://b.test/")),
                 (IVUrlInfo {QStringLiteral("https://b.test/"), QStringLiteral("https://b.test/resolved"), 0}));
    }

    void messageLinkProcessedAsInternal()
    {
        // The page's view was scripted under the https address, while the preview also carries the
        // normalized http one.
        const qint64 message = messageWithPreview(session_->privateChat(), QStringLiteral("https://x.test/p"),
                                                  QStringLiteral("http://x.test/p"), QStringLiteral("P"));
        Answers<CoreApi::ProcessUrlForMessageResult, const CoreApi::ProcessUrlInfo &> answers;
        session_->onCore([&] { controller_->requestProcessUrlForMessage(message, answers.direct()); });
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kAnswerMs);
        QCOMPARE(std::get<0>(answers.at(0)), CoreApi::ProcessUrlForMessageResult::Ok);
        // The https address comes back with the scripted view, and 2 is the scripted link_type.
        const CoreApi::ProcessUrlInfo expected {QStringLiteral("https://x.test/p"), kJoinView, 2, 1};
        QCOMPARE(std::get<1>(answers.at(0)), expected);
    }

    // Made while online, a join goes to the service at once, as a join for real: the chats model's
    // flag is the negation of the join flag. The service then hands the joiner the group, which
    // answers the request.
    void joinLinkWhileOnlineSentAtOnce()
    {
        // The key given here is the one the link below carries.
        const qint64 serverId = scriptGroup(
            {{QStringLiteral("name"), QStringLiteral("By link")}, {QStringLiteral("key"), QStringLiteral("77")}});
        // The service's answer without a group ID reads as 0, so this stops the test before it
        // builds a link to nothing.
        QVERIFY(serverId != 0);
        // The group starts without members, so the count of 1 awaited below can come from nothing
        // but this join.
        QCOMPARE(serviceGroup(serverId).value(QStringLiteral("members")).toArray().size(), 0);
        ChatLinkAnswers answers;
        const QString link = QStringLiteral("zorbel://opench?chid=%1&key=77").arg(serverId);
        int answeredByTheForeignEmission = -1;
        session_->onCore([&] {
            controller_->requestGetChatByJoinUrl(link, QString(), true, answers.direct());
            // An answer naming another chat is not this request's.
            emit session_->chatsModel()->callbackJoinToChatResult(session_->aliceChat(), GetChatResult::Ok);
            // Counted before the core's event loop runs again, so a nonzero count could come from
            // the foreign emission but not from the service.
            answeredByTheForeignEmission = answers.count();
        });
        QCOMPARE(answeredByTheForeignEmission, 0);
        // The expression is evaluated anew at each try, so every try asks the service for its
        // groups again.
        QTRY_COMPARE_WITH_TIMEOUT(serviceGroup(serverId).value(QStringLiteral("members")).toArray().size(), 1,
                                  kAnswerMs);
        // The answer is waited for here: it must not reach this function's answers after they are gone.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kAnswerMs);
        QCOMPARE(std::get<0>(answers.at(0)), GetChatResult::Ok);
    }

    // Links that must be refused before anything is sent. They fail for different reasons: a
    // number that is absent or malformed, the wrong host, and the length.
    void badJoinLinksRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("key missing") << QStringLiteral("zorbel://opench?chid=42");
        QTest::newRow("key with a plus") << QStringLiteral("zorbel://opench?chid=42&key=+1");
        QTest::newRow("message link") << QStringLiteral("zorbel://message?chid=42&key=1");
        // Both numbers are good, so the length is the one reason for refusing this link.
        QTest::newRow("overlong") << QStringLiteral("zorbel://opench?chid=42&key=1&x=")
                + QString(20000, QLatin1Char('x'));
    }

    void badJoinLinksRefusedAtOnce()
    {
        QFETCH(QString, link);
        ChatLinkAnswers answers;
        session_->onCore([&] { controller_->requestGetChatByJoinUrl(link, QString(), true, answers.direct()); });
        // Read without polling: the answer has to come within the call. The chat ID that goes with
        // the refusal is 0.
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0), (ChatLinkAnswers::Tuple {GetChatResult::InvalidUrl, 0}));
    }

    // "https" becomes "http" as the page chats are kept; "HTTPS" is passed on as it is, and so the
    // service makes a chat of its own for it.
    void parentUrlHttpsBecomesHttp()
    {
        // The group is scripted under the http address, but the request below names the https one.
        const qint64 serverId = scriptGroup({{QStringLiteral("name"), QStringLiteral("Page")},
                                             {QStringLiteral("parent_url"), QStringLiteral("http://page.test/a")}});
        ChatLinkAnswers answers;
        session_->onCore([&] {
            controller_->requestGetChatByParentUrl(QStringLiteral("https://page.test/a"), QString(), true,
                                                   answers.direct());
            controller_->requestGetChatByParentUrl(QStringLiteral("HTTPS://page.test/a"), QString(), true,
                                                   answers.direct());
        });
        // A member in the scripted group proves the rewriting: asked for by its https address, the
        // page would not have led to the group kept under http.
        QTRY_COMPARE_WITH_TIMEOUT(serviceGroup(serverId).value(QStringLiteral("members")).toArray().size(), 1,
                                  kAnswerMs);
        // Looks for the address exactly as passed, capitals included, so a controller that lowered
        // the scheme or rewrote it to http would run into the deadline.
        QTRY_VERIFY_WITH_TIMEOUT(!groupOfParent(QStringLiteral("HTTPS://page.test/a")).isEmpty(), kAnswerMs);
    }

    // The message link names the chat and the page; a comments chat that keeps it as its referrer
    // (here alice's chat with bob) reads it back.
    void commentsChatReadsItsReferrer()
    {
        // The group is made on first need or taken from the session; 0 means there is none, and
        // the session says why.
        const qint64 group = session_->group(false);
        QVERIFY2(group != 0, qPrintable(session_->groupFailure()));
        const QString page = QStringLiteral("https://news.test/story?id=1");
        const qint64 message
            = messageWithPreview(group, page, QStringLiteral("http://news.test/story?id=1"), QStringLiteral("Story"));
        CoreApi::StringResult referrer;
        qint64 groupOnServer = 0;
        session_->onCore([&] {
            referrer = controller_->getReferrerToMessage(message);
            // The link carries the chat's ID on the server, which differs in meaning from the
            // local ID in group, so it has to be fetched for the comparison.
            session_->chatsModel()->getChatIdOnServer(group, groupOnServer);
        });
        QCOMPARE(referrer.result, CoreApi::APIResult::Ok);
        // Compared up to "&url=" only; what follows is the encoded page, which is checked below by
        // reading it back.
        QVERIFY(referrer.value.startsWith(QStringLiteral("zorbel://message?chid=%1&msgid=0&url=").arg(groupOnServer)));

        const qint64 comments = session_->aliceChat();
        // It needs a name: an unnamed temporary would put the old referrer back at the end of this
        // line, before the getters run.
        const ReferrerKept kept(session_, comments, referrer.value);
        CoreApi::Int64Result postedIn;
        CoreApi::StringResult original;
        CoreApi::StringResult title;
        Answers<CoreApi::IVForCommentsChatResult, const IVUrlInfo &> view;
        session_->onCore([&] {
            postedIn = controller_->getReferrerChatIdForCommentsChat(comments);
            original = controller_->getChatIVOriginalUrl(comments);
            title = controller_->getChatIVTitle(comments);
            controller_->requestIVForCommentsChat(comments, view.direct());
        });
        // The way back: the server's ID in the link is turned into the local ID of the group the
        // message was posted in.
        QCOMPARE(postedIn, (CoreApi::Int64Result {CoreApi::APIResult::Ok, group}));
        // The page's own https address is expected here, not the normalized http one that the link
        // also carries.
        QCOMPARE(original, (CoreApi::StringResult {CoreApi::APIResult::Ok, page}));
        QCOMPARE(title, (CoreApi::StringResult {CoreApi::APIResult::Ok, QStringLiteral("Story")}));
        // Unlike the getters, the view is fetched from the service and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(view.count(), 1, kAnswerMs);
        QCOMPARE(std::get<0>(view.at(0)), CoreApi::IVForCommentsChatResult::Ok);
        QCOMPARE(std::get<1>(view.at(0)), (IVUrlInfo {page, kJoinView, 2}));
    }

    // A chat opened from a join link is no comments chat; its title is its name.
    void joinLinkReferrerIsNoCommentsChat()
    {
        const qint64 chat = session_->aliceChat();
        // A well-formed link of the application, but of the other kind, so the refusals below rest
        // on the kind and not on a broken text.
        const ReferrerKept kept(session_, chat, QStringLiteral("zorbel://opench?chid=1&key=2"));
        Answers<CoreApi::IVForCommentsChatResult, const IVUrlInfo &> view;
        CoreApi::Int64Result postedIn;
        CoreApi::StringResult original;
        CoreApi::StringResult title;
        QString name;
        session_->onCore([&] {
            controller_->requestIVForCommentsChat(chat, view.direct());
            postedIn = controller_->getReferrerChatIdForCommentsChat(chat);
            original = controller_->getChatIVOriginalUrl(chat);
            title = controller_->getChatIVTitle(chat);
            session_->chatsModel()->getChatName(chat, name);
        });
        // Refused within the call, with no request to the service to wait for.
        QCOMPARE(view.count(), 1);
        QCOMPARE(std::get<0>(view.at(0)), CoreApi::IVForCommentsChatResult::InvalidReferrer);
        QCOMPARE(postedIn.result, CoreApi::APIResult::InvalidId);
        QCOMPARE(original.result, CoreApi::APIResult::InvalidId);
        // The title is the exception: where the other two getters fail, it falls back to the
        // chat's name and still reports Ok.
        QCOMPARE(title, (CoreApi::StringResult {CoreApi::APIResult::Ok, name}));
    }

    // Answered for its own URL only, with the count the service gave; so is the comment count.
    void commentsInfoByItsUrl()
    {
        const QString url = QStringLiteral("http://talk.test/thread");
        // The 5 scripted here is the count that both kinds of request must report; the foreign
        // emission below carries 9 to be told from it.
        QVERIFY(scriptGroup({{QStringLiteral("name"), QStringLiteral("Talk")},
                             {QStringLiteral("parent_url"), url},
                             {QStringLiteral("comments"), 5}})
                != 0);
        // One collector for each request: the answers do not name the URL they are for, so a
        // shared one could not tell the known page's count from the unknown page's.
        Answers<CoreApi::ChatCommentsInfoByUrlResult, int, const QList<long long> &> info;
        Answers<CoreApi::ChatByUrlCommentsCountResult, int> count;
        Answers<CoreApi::ChatByUrlCommentsCountResult, int> unknownCount;
        // Counted on the core's thread: the real answers may be in by the time the call returns.
        int answeredByTheForeignEmission = -1;
        session_->onCore([&] {
            controller_->requestChatCommentsInfoByUrl(url, info.direct());
            controller_->requestChatByUrlCommentsCount(url, count.direct());
            controller_->requestChatByUrlCommentsCount(QStringLiteral("http://talk.test/none"), unknownCount.direct());
            // Names another page of the same site, so matching by host or by the start of the
            // address would be caught as well.
            emit session_->chatsModel()->callbackChatCommentsInfoByUrl(QStringLiteral("http://talk.test/other"),
                                                                       CoreApi::ChatCommentsInfoByUrlResult::Ok, 9, {});
            answeredByTheForeignEmission = info.count() + count.count();
        });
        QCOMPARE(answeredByTheForeignEmission, 0);
        QTRY_COMPARE_WITH_TIMEOUT(info.count(), 1, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(count.count(), 1, kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(unknownCount.count(), 1, kAnswerMs);
        QCOMPARE(std::get<0>(info.at(0)), CoreApi::ChatCommentsInfoByUrlResult::Ok);
        QCOMPARE(std::get<1>(info.at(0)), 5);
        QCOMPARE(count.at(0), (std::make_tuple(CoreApi::ChatByUrlCommentsCountResult::Ok, 5)));
        // A page the service does not know is an error, not a page with 0 comments.
        QCOMPARE(unknownCount.at(0), (std::make_tuple(CoreApi::ChatByUrlCommentsCountResult::Error, 0)));
    }

    // What can be answered from the core's own data comes back within the call, for known and for
    // unknown IDs alike.
    void gettersAtOnce()
    {
        Answers<CoreApi::MessageMiniBubbleInfoResult, const QString &, const QString &, const QByteArray &> bubble;
        CoreApi::Int64Result groupColor;
        CoreApi::Int64Result unknownColor;
        CoreApi::StringResult noReferrer;
        qint64 groupOnServer = 0;
        const qint64 group = session_->group(false);
        session_->onCore([&] {
            controller_->requestMessageMiniBubbleInfo(99999999, bubble.direct());
            groupColor = controller_->getChatColorId(group);
            unknownColor = controller_->getChatColorId(424242);
            noReferrer = controller_->getReferrerToMessage(99999999);
            session_->chatsModel()->getChatIdOnServer(group, groupOnServer);
        });
        QCOMPARE(bubble.count(), 1);
        QCOMPARE(std::get<0>(bubble.at(0)), CoreApi::MessageMiniBubbleInfoResult::NotAsked);
        // The color ID of a group is its ID on the server, not the local one the getter is called
        // with.
        QCOMPARE(groupColor, (CoreApi::Int64Result {CoreApi::APIResult::Ok, groupOnServer}));
        QCOMPARE(unknownColor.result, CoreApi::APIResult::InvalidId);
        // An unknown message gives a failure with an empty text, not a link without fields.
        QCOMPARE(noReferrer, (CoreApi::StringResult {CoreApi::APIResult::InvalidId, QString()}));
    }

private:
    zorbel::test::E2eService &service() { return session_->fixture().service(); }

    // Tells the service to make a group and returns its ID there. The ID travels as text in the
    // JSON; an absent or unreadable one becomes 0, which callers can test for.
    qint64 scriptGroup(const QJsonObject &fields)
    {
        return service().command(op("group", fields)).value(QStringLiteral("group_id")).toString().toLongLong();
    }

    // Sends a message whose preview has these three fields and no image address, and returns the
    // message's ID.
    qint64 messageWithPreview(qint64 chat, const QString &url, const QString &normalizedUrl, const QString &title)
    {
        CoreApi::MessagePreviewInfo preview;
        preview.url = url;
        preview.normalizedUrl = normalizedUrl;
        preview.title = title;
        return zorbel::test::sendWithPreview(*session_, chat, preview);
    }

    // The service's record of a group; empty when it has none.
    QJsonObject serviceGroup(qint64 serverId)
    {
        // Asks the service anew on each call and keeps nothing, which is what makes this usable
        // inside the polling macros.
        const QJsonArray groups = service().command(op("groups_state")).value(QStringLiteral("groups")).toArray();
        for (const QJsonValue &group : groups) {
            if (group.toObject().value(QStringLiteral("group_id")).toString().toLongLong() == serverId)
                return group.toObject();
        }
        // Reading "members" from an empty object gives an empty array, so polling for a missing
        // group runs to the deadline and does not crash.
        return {};
    }

    QJsonObject groupOfParent(const QString &parentUrl)
    {
        const QJsonArray groups = service().command(op("groups_state")).value(QStringLiteral("groups")).toArray();
        for (const QJsonValue &group : groups) {
            if (group.toObject().value(QStringLiteral("parent_url")).toString() == parentUrl)
                return group.toObject();
        }
        return {};
    }

    // A chat's referrer as the chats model keeps it, set for one test and put back after.
    class ReferrerKept
    {
    public:
        // The chat must be known to the model. The old referrer is saved before the new one is
        // written, both on the core's thread, where the model is used.
        ReferrerKept(ChatsSession *session, qint64 chatId, const QString &referrer) : session_(session), chatId_(chatId)
        {
            session_->onCore([&] {
                auto chat = session_->chatsModel()->getChatById(chatId_);
                previous_ = chat->referrer;
                chat->referrer = referrer;
            });
        }
        // A failed comparison returns from the test function, and this still runs then, so the
        // shared session goes to the next test with the chat as it was.
        ~ReferrerKept()
        {
            // The chat is looked up again by its ID, so no pointer into the model is held while
            // the test runs.
            session_->onCore([&] { session_->chatsModel()->getChatById(chatId_)->referrer = previous_; });
        }

    private:
        ChatsSession *session_;
        qint64 chatId_;
        QString previous_;
    };

    // Taken from ChatsSession::instance() and not deleted here; changes a test makes to it can be
    // seen by later tests.
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsController> controller_;
};

// The include below brings in the moc output that Q_OBJECT needs for a class defined in a .cpp, so
// it has to come after the class.
ZORBEL_TEST(TstChatsLinksRequests)
#include "tst_chats_links_requests.moc"
