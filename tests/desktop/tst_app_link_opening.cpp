/*
 * Drives the application's link service over a fake core and checks where each link ends up. A
 * fixture builds the fake chats manager, dispatcher and message repository, feeds a link in, runs
 * the event loop until queued answers have come back, and turns what happened into a list of text
 * lines. The data tables hold the expected lines, so a row passes only if nothing further was
 * signalled, requested or opened. Other tests enter midway, at the core's answer to a processed
 * link, the join request, the dispatcher's reply or the message repository's callback. Fake
 * answers have to be set before the request that triggers them.
 */
#include "desktop_test_kit.h"
#include "entries/message_entry.h"
#include "entries/text_message_entry.h"
#include "fake_message_repository.h"
#include "identity/app_info.h"
#include "links/app_link_service.h"
#include "log_capture.h"
#include "opened_urls.h"
#include "registered_repositories.h"
#include "repositories/chat_repository.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace app_link_opening_test {

// Every scheme a link could name: whatever the service hands to the desktop is recorded here.
const QStringList kEverySchemeOpened {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                      QStringLiteral("file"), QStringLiteral("smb"),   QStringLiteral("javascript"),
                                      QStringLiteral("data"), QStringLiteral("app"),   QStringLiteral("zorbel"),
                                      QStringLiteral("ftp"),  QStringLiteral("c")};

// The expected outcome lines, written as UTF-8.
QStringList seen(std::initializer_list<const char *> lines)
{
    QStringList made;
    for (const char *line : lines)
        made << QString::fromUtf8(line);
    return made;
}

// The link service over the fake core: chat 5 and message 7 are known, the dispatcher is the kit's,
// and every signal and every URL handed to the desktop is recorded.
struct Opening
{
    // The dispatcher is given as a function, not a pointer, so a test can put an empty one in its
    // place later. The chat repository gets four handlers: one for a processed link, one for a
    // joined chat, one for a failed join, and one that looks up the referrer of a message id. The
    // last returns an empty string when the message is not cached, so a join for message 8 goes
    // out without a referrer while one for message 7 carries its own.
    Opening()
    {
        links.setUrlDispatcherSource([this] { return kit.urlDispatcher(); });
        repositories.chats()->setLinkHandlers(
            {&AppLinkService::openProcessedLink, [this](qint64 chatId) { emit links.openChat(chatId); },
             [this](CoreApi::GetChatResult result) { links.onJoinLinkFailed(result); },
             [this](qint64 messageId) {
                 const auto entry = messages->findMessage(messageId);
                 return entry ? entry->referrer() : QString();
             }});
        repositories.addChat(makeChat(5, Chat::GroupChat, true));
        messages->addEntry(QSharedPointer<MessageEntry>(new TextMessageEntry(7)));
    }
    // The body runs before the members are destroyed, so answers still under way reach handlers
    // whose captured links and messages exist.
    ~Opening() { kit.settle(); }

    // The worker's answers and the posts back here, twice over (process, then join).
    void settle()
    {
        // One answer can start the next request: a processed link may lead to a join, whose result
        // is again delivered through the event loop. A single pass could stop between the two and
        // give a half-finished outcome.
        for (int round = 0; round < 3; ++round) {
            kit.settle();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    // What the link led to, in words: each signal with its argument, the pending link and files,
    // the dispatcher's and the chats area's requests, and the URLs handed to the desktop.
    QStringList outcome() const
    {
        // The lines are grouped by source, not by time: signals in the order of spies, then
        // pending link, files, dispatch, process, join and desktop. Expected lists must follow
        // this order, which is why "joinFailed" stands before the "join" request that caused it.
        // The local list hides the function of the same name in here.
        QStringList seen;
        for (const auto &[name, spy] : spies) {
            for (const QList<QVariant> &arguments : *spy) {
                QString line = name;
                // Ids arrive wrapped in Int64 and are printed as their number, so a contact signal
                // for 3 reads "contact 3". Strings are sorted out first and printed as they are. A
                // signal without arguments leaves just its name, as in "support".
                for (const QVariant &argument : arguments)
                    line += QLatin1Char(' ')
                        + (argument.userType() != QMetaType::QString && argument.canConvert<Int64>()
                               ? QString::number(argument.value<Int64>().value())
                               : argument.toString());
                seen << line;
            }
        }
        // An empty pending link adds no line, so an empty outcome means that nothing at all was
        // recorded.
        if (!links.pendingAppUrl().isEmpty())
            seen << QStringLiteral("pending ") + links.pendingAppUrl().toString();
        for (const QUrl &file : links.pendingFileUrls())
            seen << QStringLiteral("file ") + file.toString();
        for (const auto &call : kit.urlDispatcher()->calls(QStringLiteral("dispatchUrl")))
            seen << QStringLiteral("dispatch ") + call.arguments.first().toString().left(40);
        for (const auto &call : kit.chatsManager()->calls(QStringLiteral("requestProcessUrl")))
            seen << QStringLiteral("process ") + call.arguments.first().toString().left(40);
        for (const auto &call : kit.chatsManager()->calls(QStringLiteral("requestGetChatByJoinUrl")))
            seen << QStringLiteral("join ") + call.arguments.first().toString().left(40);
        for (const QUrl &url : desktop.urls)
            seen << QStringLiteral("desktop ") + url.toString().left(40);
        return seen;
    }

    // The order of these members matters. The repositories are built from the kit, and the
    // initializer of spies takes the address of links, so each has to come after what it uses.
    // Destruction runs the other way round, which removes the spies before the service they watch.
    FakeCoreKit kit;
    RegisteredRepositories repositories {kit};
    RegisteredMessageRepository messages;
    OpenedUrls desktop {kEverySchemeOpened};
    AppLinkService links;
    // Each spy sits behind a unique_ptr because QSignalSpy is a QObject and can be neither copied
    // nor moved, while the vector moves its elements as it grows. The string paired with it is the
    // word that opens the outcome line.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies = [this] {
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> made;
        const auto watch = [&made, this](const char *name, auto signal) {
            made.emplace_back(QString::fromLatin1(name), std::make_unique<QSignalSpy>(&links, signal));
        };
        watch("openChat", &AppLinkService::openChat);
        watch("failed", &AppLinkService::openLinkFailed);
        watch("joinFailed", &AppLinkService::joinLinkFailed);
        watch("contact", &AppLinkService::showContactDetails);
        watch("support", &AppLinkService::openSupportChat);
        watch("container", &AppLinkService::showInfoAboutContainer);
        watch("captcha", &AppLinkService::resendCaptcha);
        watch("email", &AppLinkService::resendEmailCode);
        watch("phone", &AppLinkService::resendPhoneCode);
        return made;
    }();
};

} // namespace app_link_opening_test

using namespace app_link_opening_test;

// Opening a link: in-app links navigate or become the pending link, deep links go to the core's
// dispatcher, any other link to the core's processing and then to a join or the browser; local
// paths from a window and schemes other than web and mail never reach the desktop.
class TstAppLinkOpening : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a link as typed and the full outcome in the order outcome() writes it. An
    // empty list stands for a link that leads nowhere: no signal, no request to the core, nothing
    // opened.
    void openLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("outcome");
        const QString longPath(100000, QLatin1Char('a'));
        QTest::newRow("chat") << "app://chat/5" << seen({"pending app://chat/5"});
        QTest::newRow("chat with the message query")
            << "app://chat/5?srphm_msg_id=9" << seen({"pending app://chat/5?srphm_msg_id=9"});
        // Message 7 is put in the cache by the fixture, so this link is settled at once. The same
        // link to an uncached message waits for the repository and has a test of its own.
        QTest::newRow("cached message") << "app://message/5/7" << seen({"pending app://message/5/7"});
        // Only a path with exactly two ids is looked up as a message. With one or three, the link
        // is accepted on the strength of its chat id 5.
        QTest::newRow("message with one id passes as its chat")
            << "app://message/5" << seen({"pending app://message/5"});
        QTest::newRow("message with three ids passes as its chat")
            << "app://message/5/7/8" << seen({"pending app://message/5/7/8"});
        QTest::newRow("chat without id") << "app://chat" << seen({"failed app://chat"});
        // The largest signed 64-bit number is 9223372036854775807, so this id of twenty nines does
        // not fit. It has to fail instead of wrapping round to some other chat.
        QTest::newRow("chat id past 64 bits")
            << "app://chat/99999999999999999999" << seen({"failed app://chat/99999999999999999999"});
        QTest::newRow("chat id no number") << "app://chat/abc" << seen({"failed app://chat/abc"});
        QTest::newRow("chat id with a space") << "app://chat/5 6" << seen({"failed app://chat/5 6"});
        // The NUL is appended as a QChar because a C string literal would end at it. It is printed
        // as %00 in the failed link.
        QTest::newRow("chat id with NUL")
            << QStringLiteral("app://chat/5") + QChar(0) << seen({"failed app://chat/5%00"});
        // An unknown host gives no failure signal, only a warning in the log, which
        // refusalsAreWarned() checks.
        QTest::newRow("unknown host") << "app://nowhere/5" << QStringList();
        QTest::newRow("host invalid") << "app://invalid" << QStringList();
        QTest::newRow("contact") << "app://contact-details/3" << seen({"contact 3"});
        // Unlike a chat link, a contact link with an unreadable id does not fail: the signal still
        // goes out, with id 0.
        QTest::newRow("contact id no number") << "app://contact-details/abc" << seen({"contact 0"});
        QTest::newRow("support chat") << "app://support-chat" << seen({"support"});
        QTest::newRow("about the container") << "app://about-container" << seen({"container"});
        QTest::newRow("captcha") << "app://resend-captcha" << seen({"captcha"});
        QTest::newRow("e-mail code") << "app://resend-email" << seen({"email"});
        QTest::newRow("phone code") << "app://resend-phone-code" << seen({"phone"});
        // The policy page goes straight to the desktop, with no "process" line before it. The
        // expected address is cut to 40 characters because outcome() cuts it too.
        QTest::newRow("privacy policy") << "app://show-policy"
                                        << QStringList {QStringLiteral("desktop ")
                                                        + AppInfo::privacyPolicyUrl().left(40)};
        // The core's dispatcher does not handle it; the join is the core's to refuse, and the fake
        // core does not know the chat.
        QTest::newRow("deep link") << "zorbel://opench?chid=1&key=2"
                                   << seen({"joinFailed The chat of this link is not available",
                                            "dispatch zorbel://opench?chid=1&key=2",
                                            "join zorbel://opench?chid=1&key=2"});
        // The dispatcher receives the link with its message query, while the join that follows
        // gets it with the query removed.
        QTest::newRow("deep link carrying its message")
            << "zorbel://opench?chid=1&key=2&srphm_msg_id=7"
            << seen({"joinFailed The chat of this link is not available",
                     "dispatch zorbel://opench?chid=1&key=2&srphm_msg_i", "join zorbel://opench?chid=1&key=2"});
        // The service's join pages join in the application, never in the browser; a page of
        // another form is the core's to refuse.
        QTest::newRow("join page") << "https://join.zorbel.test/12/-34"
                                   << seen({"joinFailed The chat of this link is not available",
                                            "process https://join.zorbel.test/12/-34",
                                            "join zorbel://opench?chid=12&key=-34"});
        // QUrl writes hosts in lower case, so capitals still match the join host. The path 12/34
        // becomes chid=12 and key=34, and the message query does not end up in the join link.
        QTest::newRow("join page, host in capitals")
            << "https://JOIN.zorbel.test/12/34?srphm_msg_id=7"
            << seen({"joinFailed The chat of this link is not available",
                     "process https://join.zorbel.test/12/34?srphm_msg", "join zorbel://opench?chid=12&key=34"});
        // A missing key still leads to a join request, with the key left empty, and the core's
        // answer decides what the user is told.
        QTest::newRow("join page without key")
            << "https://join.zorbel.test/12"
            << seen({"joinFailed The chat of this link is not available", "process https://join.zorbel.test/12",
                     "join zorbel://opench?chid=12&key="});
        // With three parts the key is left empty as well; 34 is not picked out of a path of the
        // wrong form.
        QTest::newRow("join page, extra part")
            << "https://join.zorbel.test/12/34/56"
            << seen({"joinFailed The chat of this link is not available", "process https://join.zorbel.test/12/34/56",
                     "join zorbel://opench?chid=12&key="});
        // Only https makes a join page. Over http the same address is an ordinary web link and
        // ends in the browser.
        QTest::newRow("join host over http")
            << "http://join.zorbel.test/12/34"
            << seen({"process http://join.zorbel.test/12/34", "desktop http://join.zorbel.test/12/34"});
        QTest::newRow("another host's join path") << "https://join.zorbel.test.example/12/34"
                                                  << seen({"process https://join.zorbel.test.example/12/34",
                                                           "desktop https://join.zorbel.test.example/12/34"});
        QTest::newRow("web page") << "https://example.org/a?b=c"
                                  << seen({"process https://example.org/a?b=c", "desktop https://example.org/a?b=c"});
        // The message query is known to this application alone: the core's processing sees it, the
        // browser gets the address without it. The query b=c in the row above is the page's own
        // and stays.
        QTest::newRow("web page with the message query")
            << "https://example.org/a?srphm_msg_id=7"
            << seen({"process https://example.org/a?srphm_msg_id=7", "desktop https://example.org/a"});
        // QUrl encodes the host as Punycode, so both the core and the desktop get the ASCII form.
        QTest::newRow("IDN host") << QString::fromUtf8("https://bücher.example/")
                                  << seen({"process https://xn--bcher-kva.example/",
                                           "desktop https://xn--bcher-kva.example/"});
        QTest::newRow("100000 characters")
            << QStringLiteral("https://example.org/") + longPath
            << QStringList {QStringLiteral("process https://example.org/") + longPath.left(20),
                            QStringLiteral("desktop https://example.org/") + longPath.left(20)};
        QTest::newRow("mail") << "mailto:someone@example.org"
                              << seen({"process mailto:someone@example.org", "desktop mailto:someone@example.org"});
        // From here to the drive letter, the core is asked but nothing is opened afterwards. The
        // fixture's desktop records these schemes too, so a "desktop" line would show up if one
        // were handed over.
        QTest::newRow("javascript") << "javascript:alert(1)" << seen({"process javascript:alert(1)"});
        QTest::newRow("data") << "data:text/html,<b>x</b>" << seen({"process data:text/html,%3Cb%3Ex%3C/b%3E"});
        QTest::newRow("smb") << "smb://host/share" << seen({"process smb://host/share"});
        QTest::newRow("ftp") << "ftp://host/file" << seen({"process ftp://host/file"});
        // QUrl reads the drive letter as a scheme named "c", so this is not taken for a local path
        // and goes through the core like any other scheme. That is why "c" is among the recorded
        // schemes.
        QTest::newRow("drive letter") << "c:/Windows/x.exe" << seen({"process c:/Windows/x.exe"});
        // Local files, and text without any scheme, are dropped before the core is asked, hence
        // not even a "process" line.
        QTest::newRow("file") << "file:///etc/passwd" << QStringList();
        QTest::newRow("file of another host") << "file://otherhost/share/a" << QStringList();
        QTest::newRow("bare path") << "/tmp/a.png" << QStringList();
        QTest::newRow("relative path") << "a b.txt" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
    }

    void openLink()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, outcome);
        Opening opening;
        LogCapture log(QStringLiteral("app.linkService.warning=true"));
        opening.links.openLink(link);
        opening.settle();
        QCOMPARE(opening.outcome(), outcome);
    }

    // The refused links from the table above leave little or no outcome to compare, so these rows
    // pin the log line that tells one refusal from another.
    void refusalsAreWarned_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unknown host") << "app://nowhere/5"
                                      << "openLink(): Unknown path: QUrl(\"app://nowhere/5\")";
        QTest::newRow("bare path") << "/tmp/a.png"
                                   << "openLink refused to open a local path";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "openLink refused to open a local path";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "openProcessedLink refused to open \"javascript\" URL";
        QTest::newRow("deep link, core not started") << "zorbel://x"
                                                     << "URL Dispatcher is not available (requested URL ignored)";
    }

    void refusalsAreWarned()
    {
        QFETCH(QString, link);
        QFETCH(QString, warning);
        Opening opening;
        // An empty source stands for a core that has not started. It has to be replaced before the
        // link is opened, as the fixture has already set a working one.
        if (link.startsWith(QLatin1String("zorbel")))
            opening.links.setUrlDispatcherSource({});
        LogCapture log(QStringLiteral("app.linkService.warning=true"));
        opening.links.openLink(link);
        opening.settle();
        // The warning only has to be among the captured lines, so further warnings do not fail the
        // row. On failure the whole log is printed.
        QVERIFY2(log.lines.contains(warning), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(opening.desktop.urls, QList<QUrl>());
    }

    // The numbers are the core's enum values, and the row names tell their meaning: result 1 is a
    // failure; kinds 0, 1 and 2 are plain, unchanged and internal; internal types 1 and 2 are join
    // and message. Kind 3 is a value the service does not know.
    void processedLink_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("internalType");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("outcome");
        const QString join = QStringLiteral("zorbel://opench?chid=1&key=2");
        // A failed answer does not lose a web link: it still opens in the browser, without the
        // message query. Links of the application's own scheme or of smb are not passed on this
        // way.
        QTest::newRow("failed, web") << 1 << 0 << 0 << "https://a.example/?srphm_msg_id=7"
                                     << seen({"desktop https://a.example/"});
        QTest::newRow("failed, own scheme") << 1 << 0 << 0 << join << QStringList();
        QTest::newRow("failed, smb") << 1 << 0 << 0 << "smb://host/x" << QStringList();
        QTest::newRow("plain, web") << 0 << 0 << 0 << "http://a.example/p" << seen({"desktop http://a.example/p"});
        QTest::newRow("plain, own scheme") << 0 << 0 << 0 << join << QStringList();
        QTest::newRow("plain, file") << 0 << 0 << 0 << "file:///etc/passwd" << QStringList();
        QTest::newRow("unchanged, web") << 0 << 1 << 0 << "https://a.example/" << seen({"desktop https://a.example/"});
        QTest::newRow("unchanged, own scheme") << 0 << 1 << 0 << join << QStringList();
        QTest::newRow("unchanged, data") << 0 << 1 << 0 << "data:text/plain,x" << QStringList();
        // The link as asked for carries the message query, the link to act on does not, and the
        // join must use the latter.
        QTest::newRow("internal, join") << 0 << 2 << 1 << join + QStringLiteral("&srphm_msg_id=7")
                                        << QStringList {
                                               QStringLiteral("joinFailed The chat of this link is not available"),
                                               QStringLiteral("join ") + join};
        QTest::newRow("internal, message") << 0 << 2 << 2 << join << QStringList();
        // The address could be opened as a web page, yet an answer of unknown kind leads to
        // nothing.
        QTest::newRow("unknown kind") << 0 << 3 << 1 << "https://a.example/" << QStringList();
    }

    // The core's answer: url is what to act on, originalUrl the link as asked for.
    void processedLink()
    {
        QFETCH(int, result);
        QFETCH(int, kind);
        QFETCH(int, internalType);
        QFETCH(QString, url);
        QFETCH(QStringList, outcome);
        Opening opening;
        LogCapture log(QStringLiteral("app.linkService.warning=true"));
        // A join acts on the link without the query this application added.
        const QString target = kind == 2 ? QStringLiteral("zorbel://opench?chid=1&key=2") : url;
        // The link as asked for comes first, the one to act on second. They differ only for
        // internal answers (kind 2).
        const CoreApi::ProcessUrlInfo info {url, target, kind, internalType};
        // The handler is static and called directly, as if the core had just answered. No request
        // was made before it, so the expected outcomes have no "process" line.
        AppLinkService::openProcessedLink(CoreApi::ProcessUrlResult(result), info);
        opening.settle();
        QCOMPARE(opening.outcome(), outcome);
    }

    // The referrer of the message the join link came in goes with the join; without a cached
    // message, none. Found chats (also one already joined) open; for the others the user is told
    // why.
    void joinByLink_data()
    {
        // The result is what the fake core will answer and the chat id what comes with it. Results
        // 0 and 3 open the chat, the others end in a message to the user. Only message 7 is
        // cached, so the row with message 8 expects an empty referrer.
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QStringList>("told");
        const QStringList opened {QStringLiteral("openChat 44")};
        const QStringList unavailable {QStringLiteral("joinFailed The chat of this link is not available")};
        QTest::newRow("referrer of the cached message") << 7LL << "zorbel://message?chid=3" << 0 << 44LL << opened;
        QTest::newRow("message not cached") << 8LL << "" << 0 << 44LL << opened;
        QTest::newRow("no message") << 0LL << "" << 3 << 44LL << opened;
        QTest::newRow("not found") << 7LL << "zorbel://message?chid=3" << 2 << 0LL << unavailable;
        QTest::newRow("refused") << 0LL << "" << 5 << 0LL << unavailable;
        QTest::newRow("invalid") << 0LL << "" << 1 << 0LL
                                 << QStringList {QStringLiteral("joinFailed This link is not valid")};
        QTest::newRow("timeout") << 0LL << "" << 4 << 0LL
                                 << QStringList {QStringLiteral(
                                        "joinFailed No connection to the server. Try the link again later")};
        // Found, yet no chat the window could show.
        QTest::newRow("found without id") << 0LL << "" << 0 << 0LL << unavailable;
    }

    void joinByLink()
    {
        QFETCH(qint64, messageId);
        QFETCH(QString, referrer);
        QFETCH(int, result);
        QFETCH(qint64, chatId);
        QFETCH(QStringList, told);
        Opening opening;
        // Message 7 was added by the fixture, so the lookup finds it. It gets the row's referrer
        // before the join is requested, since the handler reads it from the cached entry.
        opening.messages->findMessage(7)->updateReferrer({CoreApi::APIResult::Ok, referrer});
        // The answer is stored in the fake before the request; set afterwards, it would come too
        // late for this join.
        opening.kit.chatsManager()->tell(QStringLiteral("requestGetChatByJoinUrl"),
                                         {QVariant::fromValue(CoreApi::GetChatResult(result)), chatId});
        const QString link = QStringLiteral("zorbel://opench?chid=1&key=2");
        opening.repositories.chats()->requestChatJoin(link, messageId);
        opening.settle();
        const auto calls = opening.kit.chatsManager()->calls(QStringLiteral("requestGetChatByJoinUrl"));
        // QCOMPARE leaves the function on failure, so first() below is not reached with an empty
        // list.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().arguments.mid(0, 4), (QVariantList {link, referrer, false, true}));
        QStringList outcome = opening.outcome();
        // The request itself was compared above and is the same line on every row. Without it,
        // what remains is what the user gets to see.
        outcome.removeAll(QStringLiteral("join ") + link);
        QCOMPARE(outcome, told);
    }

    // An empty link is stopped in the repository with a warning, before the chats manager is
    // called. The expected message is announced first, and QTest also fails the test if it never
    // appears.
    void emptyLinkIsNotProcessed()
    {
        Opening opening;
        // The function's name as the compiler spells it, then the text.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("ChatRepository::requestProcessUrl\\(.*\\) Internal error$")));
        opening.repositories.chats()->requestProcessUrl(QString());
        opening.settle();
        QCOMPARE(opening.kit.chatsManager()->callCount(QStringLiteral("requestProcessUrl")), 0);
    }

    // Joins counts the join requests made after the dispatcher's answer. An empty object is valid
    // JSON that names no result, so the link is tried as a join. A body that does not parse ends
    // the matter, as do a sign-in result and an object with content.
    void dispatcherAnswers_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("joins");
        QTest::newRow("not JSON") << 0 << QByteArray("not json")
                                  << "Unable to parse URL dispatch result: \"illegal value\"" << 0;
        QTest::newRow("empty object") << 0 << QByteArray("{}")
                                      << "Unable to parse URL dispatch result: no result given (the object is empty)"
                                      << 1;
        QTest::newRow("empty body") << 0 << QByteArray() << "Unable to parse URL dispatch result: \"illegal value\""
                                    << 0;
        QTest::newRow("sign-in") << 2 << QByteArray("{\"a\":1}") << "Unexpected internal AccountAuthorization URL" << 0;
        QTest::newRow("handled") << 0 << QByteArray("{\"a\":1}") << "" << 0;
    }

    void dispatcherAnswers()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        QFETCH(int, joins);
        Opening opening;
        // Result and body are answered together, because the service judges both: the same body
        // {"a":1} is accepted with result 0 and warned about with result 2.
        opening.kit.urlDispatcher()->tell(QStringLiteral("dispatchUrl"),
                                          {QVariant::fromValue(CoreApi::DispatchUrlResult(result)), body});
        LogCapture log(QStringLiteral("app.linkService.warning=true"));
        opening.links.openLink(QStringLiteral("zorbel://opench?chid=1&key=2"));
        opening.settle();
        const auto dispatched = opening.kit.urlDispatcher()->calls(QStringLiteral("dispatchUrl"));
        QCOMPARE(dispatched.size(), 1);
        // Asked on the dispatcher's own thread.
        QCOMPARE(dispatched.first().arguments.value(1).toBool(), true);
        // The whole log is compared here, so a second warning fails the row, and so does one where
        // none is expected.
        QCOMPARE(log.lines, warning.isEmpty() ? QStringList() : QStringList {warning});
        QCOMPARE(opening.kit.chatsManager()->callCount(QStringLiteral("requestGetChatByJoinUrl")), joins);
    }

    // The answer is the type of the entry the repository returns, with -1 for none. An unsupported
    // entry counts as not found, although an entry did arrive.
    void messageNotCachedIsAskedFor_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("outcome");
        QTest::newRow("no entry") << -1 << seen({"failed app://message/5/9"});
        QTest::newRow("unsupported entry") << int(MessageEntry::Unsupported) << seen({"failed app://message/5/9"});
        QTest::newRow("text entry") << int(MessageEntry::Text) << seen({"pending app://message/5/9"});
    }

    void messageNotCachedIsAskedFor()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, outcome);
        Opening opening;
        opening.links.openLink(QStringLiteral("app://message/5/9"));
        // Message 9 is not in the cache, so the service leaves one request with the repository:
        // the id asked for and the callback to answer it.
        auto &requests = opening.messages->messageRequests;
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first, 9);
        // Until the repository has answered, the link is neither pending nor failed.
        QCOMPARE(opening.outcome(), QStringList());
        const QSharedPointer<MessageEntry> entry(answer < 0 ? nullptr
                                                            : new MessageEntry(MessageEntry::Type(answer), 9));
        requests.first().second(9, entry);
        // The outcome may arrive through the event loop after the callback returns, so the
        // comparison is repeated until it holds or times out.
        QTRY_COMPARE(opening.outcome(), outcome);
    }

    // The message repository answers after the service is gone: the answer is dropped.
    void lateAnswerAfterTheServiceIsGone()
    {
        // The parts are built by hand because the service has to go away in mid-test, and the
        // fixture holds it as a plain member that lives as long as the rest.
        FakeCoreKit kit;
        RegisteredRepositories repositories {kit};
        RegisteredMessageRepository messages;
        auto links = std::make_unique<AppLinkService>();
        links->openLink(QStringLiteral("app://message/5/9"));
        QCOMPARE(messages->messageRequests.size(), 1);
        // The callback is kept by the message repository and outlives the service. Calling it now
        // must not touch the destroyed object, and the event loop then runs whatever it may have
        // posted. Nothing is compared afterwards: getting to the end is the check.
        links.reset();
        messages->messageRequests.first().second(9,
                                                 QSharedPointer<MessageEntry>(new MessageEntry(MessageEntry::Text, 9)));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        kit.settle();
    }

    // From outside the windows, a local file is a pending file; a thousand of them stay in order.
    void outsideLocalFilesArePending()
    {
        Opening opening;
        QSignalSpy changes(&opening.links, &AppLinkService::pendingFileUrlsChanged);
        // Plain paths are accepted here and turned into file URLs. The same kind of text given to
        // openLink() is refused.
        for (int index = 0; index < 1000; ++index)
            opening.links.openOutsideLink(QStringLiteral("/tmp/f%1.txt").arg(index));
        opening.links.openOutsideLink(QStringLiteral("file:///tmp/x y.png"));
        opening.links.openOutsideLink(QStringLiteral("app://chat/5"));
        // One change is signalled per file: 1000 from the loop and one for the file URL. The app
        // link goes to the pending link instead and adds neither a file nor a change.
        QCOMPARE(changes.count(), 1001);
        QCOMPARE(opening.links.pendingFileUrls().size(), 1001);
        // Index 999 is the last file of the loop and the file URL follows it, which shows that the
        // order of arrival is kept.
        QCOMPARE(opening.links.pendingFileUrls().at(999), QUrl::fromLocalFile(QStringLiteral("/tmp/f999.txt")));
        QCOMPARE(opening.links.pendingFileUrls().last(), QUrl::fromLocalFile(QStringLiteral("/tmp/x y.png")));
        QCOMPARE(opening.links.pendingAppUrl(), QUrl(QStringLiteral("app://chat/5")));
    }
};

ZORBEL_TEST(TstAppLinkOpening)
#include "tst_app_link_opening.moc"
