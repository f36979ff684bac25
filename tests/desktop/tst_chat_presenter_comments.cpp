/*
 * Drives a ChatPresenter against fakes and reads the outcome from signals, opened urls, log lines
 * and recorded calls. Some tests use LinkWorld, whose service only stores the delegates it is
 * handed, so the test plays the answer by calling one. Others use the fixture's PresenterWorld,
 * where a request goes on to a fake chats area with a prepared reply. Whatever the presenter works
 * with is declared before it, so it is destroyed after it.
 */
#include "entries/text_with_preview_message_entry.h"
#include "fake_message_repository.h"
#include "links/app_link_service.h"
#include "log_capture.h"
#include "opened_urls.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tst_chat_presenter_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_presenter_comments_test {

using CoreApi::APIResult;

// The chat service as the comment chats and link previews use it: each join and each preview to
// resolve is kept with its delegate.
class JoiningChatService : public SilentChatService
{
    Q_OBJECT

public:
    void resolveTextPreviewUrl(qint64 chatId, qint64 messageId,
                               Delegate<long long, const ResolvedUrlInfo &> answer) override
    {
        // Chat id first, then message id: a preview of message 12 asked for with no chat bound is
        // kept as "0 12".
        resolved << "%1 %2"_s.arg(chatId).arg(messageId);
        // The delegate is kept, not called, so nothing is resolved until a test calls it. It has
        // the same index as its line in resolved.
        resolutions << answer;
    }
    void requestJoinChatByMessageId(qint64 chatId, qint64 messageId, Delegate<long long> answer) override
    {
        // Both kinds of join share one list, told apart by their first word, so a test also checks
        // the order between them. Entry i here belongs to answers[i].
        joins << "message %1 %2"_s.arg(chatId).arg(messageId);
        answers << answer;
    }
    void requestJoinChatByUrl(const QString &commentsUrl, const QString &referrerUrl,
                              Delegate<long long> answer) override
    {
        // The brackets make an empty referrer visible as "[]". Both values go into one arg call,
        // so a percent sequence inside the url is not taken for a place marker.
        joins << "url %1 [%2]"_s.arg(commentsUrl, referrerUrl);
        answers << answer;
    }

    QStringList joins;
    QList<Delegate<long long>> answers;
    QStringList resolved;
    QList<Delegate<long long, const ResolvedUrlInfo &>> resolutions;
};

// The presenter's neighbours without a core: the joining service and the navigation bus.
struct LinkWorld
{
    // service and links stand before root because its lambdas point at them: members are destroyed
    // in reverse order, so root goes first. The lambdas hold this, so a LinkWorld must stay where
    // it was built and not be copied.
    JoiningChatService service;
    AppLinkService links;
    // Sources are told apart by position alone: the first is the chat service, the tenth the link
    // service, and the empty ones between keep the places.
    ScopedClientRoot root {{[this] { return static_cast<IChatService *>(&service); },
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            [this] { return &links; }}};
    RegisteredMessageRepository messages;
};

ResolvedUrlInfo resolvedAs(ResolvedUrlInfo::Kind kind, const QString &url, const QString &original = QString())
{
    ResolvedUrlInfo info;
    info.kind = kind;
    info.url = url;
    info.originalUrl = original;
    return info;
}

// A cached link preview of the message id whose normalised link is the given one.
void addPreview(FakeMessageRepository &messages, qint64 messageId, const QString &normalizedUrl)
{
    // The raw pointer is handed to one shared pointer below, which then owns it; making a second
    // one from it would delete the entry twice.
    auto *entry = new TextWithPreviewMessageEntry(messageId);
    CoreApi::MessagePreviewInfo preview;
    preview.url = normalizedUrl;
    preview.normalizedUrl = normalizedUrl;
    entry->updatePreview({APIResult::Ok, preview});
    messages.addEntry(QSharedPointer<MessageEntry>(entry));
}

} // namespace chat_presenter_comments_test

using namespace chat_presenter_comments_test;

// The chat presenter's comment chats (joined, then opened), its link previews (resolved, then
// opened by kind, and only web pages in the browser) and the notices of its bound chat.
class TstChatPresenterComments : public QObject
{
    Q_OBJECT

private slots:
    // Both ways of asking for a comments chat are answered by hand, one with 0 and one with a chat
    // id, and only the id may lead to openChat.
    void aJoinedCommentsChatIsOpened()
    {
        LinkWorld world;
        ChatPresenter presenter;
        QSignalSpy opened(&world.links, &AppLinkService::openChat);
        presenter.openCommentsChat(Int64(12));
        presenter.openCommentsChatByUrl("https://zorbel.example/comments/1"_s);
        // No chat was bound to the presenter, so the first join carries chat id 0 beside message
        // 12.
        QCOMPARE(world.service.joins, (QStringList {"message 0 12"_s, "url https://zorbel.example/comments/1 []"_s}));
        // 0 stands for no chat joined: if it were opened too, the first openChat would carry 0 and
        // not 44.
        world.service.answers.at(0)(0);
        world.service.answers.at(1)(44);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<Int64>().value(), qint64(44));
        // The wait above ends as soon as one signal is there; this turn of the event loop gives a
        // surplus one the chance to show before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(opened.size(), 1);
    }

    void aResolvedLinkOpensByItsKind_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("instantView");
        QTest::addColumn<QStringList>("browser");
        using Kind = ResolvedUrlInfo::Kind;
        QTest::newRow("nothing resolved") << int(Kind::Unresolved) << QString() << QString() << QStringList();
        // This url already has a query, so the message id is joined with "&"; a url without one
        // gets "?" instead, as the preview tests expect.
        QTest::newRow("internal page") << int(Kind::BothUrls) << "app://iv/7?x=1"_s
                                       << "app://iv/7?x=1&%1=12"_s.arg(AppLinkService::messageIdQueryName())
                                       << QStringList();
        QTest::newRow("web page") << int(Kind::UrlOnly) << "https://example.org/a"_s << QString()
                                  << QStringList {"https://example.org/a"_s};
        QTest::newRow("plain web page") << int(Kind::UrlOnly) << "http://example.org/a"_s << QString()
                                        << QStringList {"http://example.org/a"_s};
        // From here the kind is the same as for a web page and only the scheme differs, so it is
        // the scheme that keeps these urls out of the browser.
        QTest::newRow("local file") << int(Kind::UrlOnly) << "file:///etc/passwd"_s << QString() << QStringList();
        QTest::newRow("own scheme") << int(Kind::UrlOnly) << "zorbel://chat/1"_s << QString() << QStringList();
        QTest::newRow("mail") << int(Kind::UrlOnly) << "mailto:a@b.c"_s << QString() << QStringList();
    }

    void aResolvedLinkOpensByItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(QString, instantView);
        QFETCH(QStringList, browser);
        LinkWorld world;
        // The refused schemes are listed beside http and https, so that a url wrongly passed on
        // would turn up in the list compared below.
        OpenedUrls desktop({"http"_s, "https"_s, "file"_s, "zorbel"_s, "mailto"_s});
        ChatPresenter presenter;
        QSignalSpy views(&world.links, &AppLinkService::openInstantView);
        // The original is a web address in each row. A refused url must therefore not fall back to
        // it, and the http row shows that the resolved url is opened, not the original. The
        // results are compared without waiting, so opening has to happen within this call.
        presenter.onUrlResolved(12, resolvedAs(ResolvedUrlInfo::Kind(kind), url, "https://example.org/a"_s));
        QStringList opened;
        for (const QUrl &each : desktop.urls)
            opened << each.toString();
        QCOMPARE(opened, browser);
        QCOMPARE(views.size(), instantView.isEmpty() ? 0 : 1);
        // Guards first(), which must not be called on an empty list of signals.
        if (!instantView.isEmpty()) {
            QCOMPARE(views.first().at(0).toString(), instantView);
            QCOMPARE(views.first().at(1).toString(), "https://example.org/a"_s);
        }
    }

    // Message 13 has an ftp link, so only message 12 may reach the service; its answer is then
    // played by hand.
    void onlyAWebPagePreviewIsResolved()
    {
        LinkWorld world;
        addPreview(*world.messages, 12, "https://example.org/a"_s);
        addPreview(*world.messages, 13, "ftp://x"_s);
        ChatPresenter presenter;
        presenter.openTextPreview(Int64(12));
        presenter.openTextPreview(Int64(13));
        QCOMPARE(world.service.resolved, QStringList {"0 12"_s});
        QSignalSpy views(&world.links, &AppLinkService::openInstantView);
        world.service.resolutions.first()(12,
                                          resolvedAs(ResolvedUrlInfo::Kind::BothUrls, "app://iv/1"_s, "https://x"_s));
        QTRY_COMPARE(views.size(), 1);
        QCOMPARE(views.first().at(0).toString(), "app://iv/1?%1=12"_s.arg(AppLinkService::messageIdQueryName()));
    }

    void withoutAServiceNothingIsOpened()
    {
        RegisteredMessageRepository messages;
        ChatPresenter presenter;
        // Capturing has to begin before the call, as the log line is the only trace this case
        // leaves.
        LogCapture log(chat_presenter_test::kPresenterLog);
        presenter.openTextPreview(Int64(12));
        QCOMPARE(log.lines.filter("openTextPreview"_s),
                 (QStringList {"\"ChatPresenter\" openTextPreview ChatService is not available"_s}));
    }

    // Through the chat service to the core's answer: the bound chat's message is resolved by the
    // chats area and its internal page opens with the message's id.
    void aFollowedPreviewIsResolvedByTheCore()
    {
        // Made first: the world's root names it until the world goes.
        AppLinkService links;
        chat_presenter_test::PresenterWorld world;
        // Fills the first, third and tenth source: chat service, features and link service. The
        // lambdas refer to locals of this test.
        ClientRoot::set({[&world] { return static_cast<IChatService *>(&world.service); },
                         {},
                         [&world] { return &world.features; },
                         {},
                         {},
                         {},
                         {},
                         {},
                         {},
                         [&links] { return &links; }});
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        // The reply is laid down before anything asks for it. Its first url comes out as the
        // original one and its second as the internal page, as the checks on the signal show.
        world.chatsArea()->tell("requestIVForMessage"_s,
                                {QVariant::fromValue(CoreApi::IVForMessageResult::Success),
                                 QVariant::fromValue(CoreApi::IVUrlInfo {"https://o.example/"_s, "app://iv/3"_s, 1})});
        ChatPresenter presenter;
        presenter.setChatId(5);
        QSignalSpy views(&links, &AppLinkService::openInstantView);
        presenter.openTextPreview(Int64(12));
        QTRY_COMPARE(views.size(), 1);
        QCOMPARE(views.first().at(0).toString(), "app://iv/3?%1=12"_s.arg(AppLinkService::messageIdQueryName()));
        QCOMPARE(views.first().at(1).toString(), "https://o.example/"_s);
        const auto asked = world.chatsArea()->calls("requestIVForMessage"_s);
        QCOMPARE(asked.size(), 1);
        // The core is asked by message id, 12, and not by the bound chat's id, 5.
        QCOMPARE(asked.first().arguments.first().toLongLong(), qint64(12));
    }

    void theBoundChatsNoticesAreKept()
    {
        chat_presenter_test::PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // Both spies are made after the chat is bound, so signals sent by the binding itself are
        // not counted.
        QSignalSpy iv(&presenter, &ChatPresenter::ivInfoChanged);
        QSignalSpy feedback(&presenter, &ChatPresenter::inputFeedbackChanged);
        // Chat 6 is not the bound one, so its info must change nothing: one signal in all, and the
        // urls of chat 5.
        presenter.onChatIVInfoLoaded(6, resolvedAs(ResolvedUrlInfo::Kind::BothUrls, "app://iv/6"_s, "o"_s));
        presenter.onChatIVInfoLoaded(5, resolvedAs(ResolvedUrlInfo::Kind::BothUrls, "app://iv/5"_s, "orig"_s));
        QCOMPARE(iv.size(), 1);
        QCOMPARE(presenter.ivInternalUrl(), "app://iv/5"_s);
        QCOMPARE(presenter.ivOriginalUrl(), "orig"_s);
        InputFeedback note;
        note.text = "Slow mode"_s;
        note.type = InputFeedback::NegativeMessage;
        note.enableSubmit = false;
        // The same note goes out for both chats, so its text could not tell them apart; only the
        // count of one shows that chat 6 was passed over.
        emit world.service.inputFeedbackReceived(6, note);
        emit world.service.inputFeedbackReceived(5, note);
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(presenter.inputFeedback().text, "Slow mode"_s);
        QVERIFY(!presenter.inputFeedback().enableSubmit);
    }

    // Chat 6 is bound first and must ask for nothing; chat 5, made with the other flag and free to
    // join, must ask once on being bound.
    void bindingACommentChatAsksForItsSourceLinks()
    {
        chat_presenter_test::PresenterWorld world;
        Chat *comments = makeChat(5, Chat::GroupChat, false);
        comments->setFreeToJoin(true);
        world.repositories.addChat(comments);
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(6);
        presenter.setChatId(5);
        // The calls are read after settling, so that a late request for chat 6 would be counted as
        // well.
        world.kit.settle();
        const auto asked = world.chatsArea()->calls("requestIVForCommentsChat"_s);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().arguments.first().toLongLong(), qint64(5));
    }
};

// The moc include below is needed because classes with Q_OBJECT are defined in this source file
// itself.
ZORBEL_TEST(TstChatPresenterComments)

#include "tst_chat_presenter_comments.moc"
