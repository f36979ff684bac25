#include "identity/app_info.h"
#include "links/app_link_service.h"
#include "log_capture.h"
#include "opened_urls.h"
#include "test_registry.h"
#include "utils/text_utils.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace app_link_test {

// Anchored at the start only, so the text after the colon may differ from row to row in
// badLinks().
const QRegularExpression kInvalidMessageUrl(QStringLiteral("^messageIdFromUrl\\(\\): Invalid URL:"));

} // namespace app_link_test

using namespace app_link_test;

// The in-app link forms, built and parsed, their bad forms, the contact links of mentions and
// notices, the constant links, and the pending link and files.
class TstAppLinkService : public QObject
{
    Q_OBJECT

private slots:
    // The type travels as an int, and hostOfEveryType() casts it back to the enum before building
    // the link.
    void hostOfEveryType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("link");
        QTest::newRow("Invalid") << int(AppLinkService::Invalid) << "app://invalid";
        QTest::newRow("AboutContainer") << int(AppLinkService::AboutContainer) << "app://about-container";
        QTest::newRow("Chat") << int(AppLinkService::Chat) << "app://chat";
        QTest::newRow("Message") << int(AppLinkService::Message) << "app://message";
        QTest::newRow("ShowPolicy") << int(AppLinkService::ShowPolicy) << "app://show-policy";
        QTest::newRow("SupportChat") << int(AppLinkService::SupportChat) << "app://support-chat";
        QTest::newRow("ContactDetails") << int(AppLinkService::ContactDetails) << "app://contact-details";
        QTest::newRow("ResendCaptcha") << int(AppLinkService::ResendCaptcha) << "app://resend-captcha";
        QTest::newRow("ResendEmail") << int(AppLinkService::ResendEmail) << "app://resend-email";
        QTest::newRow("ResendPhoneCode") << int(AppLinkService::ResendPhoneCode) << "app://resend-phone-code";
    }

    // Every type's link parses back to the type, but the host "invalid", which names none.
    void hostOfEveryType()
    {
        QFETCH(int, type);
        QFETCH(QString, link);
        const auto urlType = static_cast<AppLinkService::AppUrlType>(type);
        QCOMPARE(makeLink(urlType), link);
        QCOMPARE(int(AppLinkService::parseAppUrl(QUrl(link))), type);
        // Ties the table to the enum: ten keys, ten rows. A type added to the enum fails here
        // until the count is raised, which is the reminder to give it a row as well.
        QCOMPARE(QMetaEnum::fromType<AppLinkService::AppUrlType>().keyCount(), 10);
    }

    // A number outside the enum gives the bare scheme with no host, not the link of some other
    // type.
    void unknownTypeHasNoHost()
    {
        QCOMPARE(makeLink(static_cast<AppLinkService::AppUrlType>(42)), QStringLiteral("app://"));
    }

    // A chat link carries one id, a message link the chat id followed by the message id. Asking a
    // chat link for its message id gives 0.
    void idLinksRoundTrip()
    {
        const QString chat = AppLinkService::makeChatUrl(5);
        QCOMPARE(chat, QStringLiteral("app://chat/5"));
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(chat)), AppLinkService::Chat);
        QCOMPARE(AppLinkService::chatIdFromUrl(QUrl(chat)).value(), 5);
        QCOMPARE(AppLinkService::messageIdFromUrl(QUrl(chat)).value(), 0);

        // The largest qint64 and a negative id show that ids keep all 64 bits and their sign.
        // Passed through a double, 9223372036854775807 would come back rounded.
        const qint64 big = std::numeric_limits<qint64>::max();
        const QString message = AppLinkService::makeMessageUrl(big, -7);
        QCOMPARE(message, QStringLiteral("app://message/9223372036854775807/-7"));
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(message)), AppLinkService::Message);
        QCOMPARE(AppLinkService::chatIdFromUrl(QUrl(message)).value(), big);
        QCOMPARE(AppLinkService::messageIdFromUrl(QUrl(message)).value(), -7);
        QCOMPARE(AppLinkService::makeMessageUrl(0, 0), QStringLiteral("app://message/0/0"));

        const QString contact = AppLinkService::makeContactUrl(31);
        QCOMPARE(contact, QStringLiteral("app://contact-details/31"));
        // Starts at -1, so the 31 can only come from the call. The last call leaves the pointer
        // out, which shows that the id is optional to the caller.
        qint64 id = -1;
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(contact), &id), AppLinkService::ContactDetails);
        QCOMPARE(id, 31);
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(contact)), AppLinkService::ContactDetails);
    }

    // chatId and messageId are what the two id functions answer for the link, whatever its type.
    // The numbers are written with LL because the columns are qint64, and Qt Test insists that a
    // value has exactly its column's type.
    void badLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("warns");
        QTest::newRow("chat without id") << "app://chat" << int(AppLinkService::Chat) << 0LL << 0LL << false;
        // A message id is read only from a path of exactly two parts. With one part, three parts
        // or a trailing slash the answer is 0 with a warning, while the chat id 5 is still read
        // from the first part.
        QTest::newRow("message with one id") << "app://message/5" << int(AppLinkService::Message) << 5LL << 0LL << true;
        QTest::newRow("message with three ids")
            << "app://message/5/7/8" << int(AppLinkService::Message) << 5LL << 0LL << true;
        QTest::newRow("message with a trailing slash")
            << "app://message/5/7/" << int(AppLinkService::Message) << 5LL << 0LL << true;
        QTest::newRow("message without ids") << "app://message" << int(AppLinkService::Message) << 0LL << 0LL << true;
        // Two parts are present, so the form is right and no warning is expected; the parts merely
        // fail to convert and both ids are 0.
        QTest::newRow("ids not numbers") << "app://message/x/y" << int(AppLinkService::Message) << 0LL << 0LL << false;
        // One more than the largest qint64. The conversion fails and gives 0, where a wrapped
        // value would be a negative id that looks real.
        QTest::newRow("id past 64 bits") << "app://chat/9223372036854775808" << int(AppLinkService::Chat) << 0LL << 0LL
                                         << false;
        // %35 is the digit 5 in percent-encoding, so the path has to be decoded before it is read
        // as a number.
        QTest::newRow("percent-encoded id") << "app://chat/%35" << int(AppLinkService::Chat) << 5LL << 0LL << false;
        QTest::newRow("query ignored") << "app://chat/5?srphm_msg_id=9" << int(AppLinkService::Chat) << 5LL << 0LL
                                       << false;
        QTest::newRow("unknown host") << "app://nowhere/5" << int(AppLinkService::Invalid) << 0LL << 0LL << false;
        QTest::newRow("host invalid") << "app://invalid" << int(AppLinkService::Invalid) << 0LL << 0LL << false;
        // chatIdFromUrl() does not look at the scheme and answers 5 here. Only the type from
        // parseAppUrl() tells that this is no in-app link.
        QTest::newRow("other scheme, chat host")
            << "https://chat/5" << int(AppLinkService::Invalid) << 5LL << 0LL << false;
        // Without the two slashes "chat/5" is all path and the URL has no host, so there is
        // nothing to find the type by.
        QTest::newRow("no host") << "app:chat/5" << int(AppLinkService::Invalid) << 0LL << 0LL << false;
        QTest::newRow("not a URL") << ":::" << int(AppLinkService::Invalid) << 0LL << 0LL << false;
        QTest::newRow("empty") << "" << int(AppLinkService::Invalid) << 0LL << 0LL << false;
    }

    void badLinks()
    {
        QFETCH(QString, link);
        QFETCH(int, type);
        QFETCH(qint64, chatId);
        QFETCH(qint64, messageId);
        QFETCH(bool, warns);
        const QUrl url(link);
        QCOMPARE(int(AppLinkService::parseAppUrl(url)), type);
        QCOMPARE(AppLinkService::chatIdFromUrl(url).value(), chatId);
        // Must be set before the call that warns. Qt Test fails a test whose announced message
        // never comes, so rows without a warning must not announce one.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, kInvalidMessageUrl);
        QCOMPARE(AppLinkService::messageIdFromUrl(url).value(), messageId);
    }

    // The host alone decides the type: with an unreadable id the link is still ContactDetails, and
    // the id is written as 0, not left as it was. A caller has to check for 0 itself.
    void contactIdThatIsNoNumber()
    {
        qint64 id = -1;
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(QStringLiteral("app://contact-details/abc")), &id),
                 AppLinkService::ContactDetails);
        QCOMPARE(id, 0);
        // Set back to -1, or the 0 left by the first call would let the second check pass even if
        // nothing were written.
        id = -1;
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(QStringLiteral("app://contact-details/99999999999999999999")), &id),
                 AppLinkService::ContactDetails);
        QCOMPARE(id, 0);
    }

    // A notice names another user: the name comes out as text, never as markup.
    void contactLinkEscapesTheName()
    {
        // Holds all of the characters that HTML treats specially here: both angle brackets, the
        // double quote and the ampersand. Turning the finished link back into plain text must give
        // the same name.
        const QString name = QStringLiteral("<b>\"x\"&");
        const QString link = AppLinkService::makeContactLink(7, name);
        QCOMPARE(link, QStringLiteral("<a href=\"app://contact-details/7\">&lt;b&gt;&quot;x&quot;&amp;</a>"));
        QCOMPARE(TextUtils::htmlToPlainText(link), name);
    }

    // A mention inside message text that is already HTML: its escapes are not escaped again.
    void contactLinkInAMention()
    {
        // makeContactLink() would turn this "&amp;" into "&amp;amp;", and the reader would see
        // "Tom &amp; Jerry". The caller of makeContactLinkAroundHtml() therefore has to pass text
        // that is already escaped.
        const QString html = QStringLiteral("Tom &amp; Jerry");
        const QString message
            = QStringLiteral("hi ") + AppLinkService::makeContactLinkAroundHtml(12, html) + QStringLiteral("!");
        QCOMPARE(TextUtils::htmlToPlainText(message), QStringLiteral("hi Tom & Jerry!"));
        // Takes the address out of the finished markup, so what gets parsed is the link a reader
        // would click.
        const QRegularExpressionMatch href = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(message);
        QVERIFY(href.hasMatch());
        qint64 id = 0;
        QCOMPARE(AppLinkService::parseAppUrl(QUrl(href.captured(1)), &id), AppLinkService::ContactDetails);
        QCOMPARE(id, 12);
    }

    // Reads the values by property name, as QML does. A property that is renamed or dropped gives
    // an invalid QVariant, whose string is empty, and so fails the comparison.
    void constantLinks()
    {
        const AppLinkService service;
        QCOMPARE(service.property("policyLink").toString(), QStringLiteral("app://show-policy"));
        QCOMPARE(service.property("supportChatLink").toString(), QStringLiteral("app://support-chat"));
        QCOMPARE(service.property("messageIdQueryName").toString(), QStringLiteral("srphm_msg_id"));
        QCOMPARE(service.property("downloadLink").toString(), AppInfo::downloadUrl());
        QCOMPARE(service.property("appStoreLink").toString(), AppInfo::appStoreUrl());
        QCOMPARE(service.property("googlePlayLink").toString(), AppInfo::googlePlayUrl());
        QCOMPARE(service.property("supportEmail").toString(), AppInfo::supportEmail());
        QCOMPARE(AppLinkService::aboutContainerLink(), QStringLiteral("app://about-container"));
        QCOMPARE(AppLinkService::resendCaptchaLink(), QStringLiteral("app://resend-captcha"));
        QCOMPARE(AppLinkService::resendEmailCodeLink(), QStringLiteral("app://resend-email"));
        QCOMPARE(AppLinkService::resendPhoneCodeLink(), QStringLiteral("app://resend-phone-code"));
        // Reading externalAuthUrl from this service logs a critical message and answers an empty
        // URL. The message has to be announced before the read.
        QTest::ignoreMessage(QtCriticalMsg, "externalAuthUrl Invalid method call");
        QCOMPARE(service.property("externalAuthUrl").toUrl(), QUrl());
    }

    void pendingAppUrlNeedsTheEqualAcknowledgement()
    {
        AppLinkService service;
        QSignalSpy changes(&service, &AppLinkService::pendingAppUrlChanged);
        const QUrl pending(QStringLiteral("app://chat/5?srphm_msg_id=9"));
        service.setPendingAppUrl(pending);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(service.pendingAppUrl(), pending);

        // Both near misses differ from the pending link only in the query, one lacking it and one
        // holding 8 for 9. The comparison has to cover the whole URL, not just the host and path.
        service.acknowledgePendingAppUrl(QUrl(QStringLiteral("app://chat/5")));
        service.acknowledgePendingAppUrl(QUrl(QStringLiteral("app://chat/5?srphm_msg_id=8")));
        // Lets anything queued by the two calls run first; otherwise a late change would slip past
        // the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(service.pendingAppUrl(), pending);
        QCOMPARE(changes.count(), 1);

        service.acknowledgePendingAppUrl(pending);
        QCOMPARE(service.pendingAppUrl(), QUrl());
        // The change comes on a later turn of the event loop.
        QCOMPARE(changes.count(), 1);
        // Runs the event loop until the second signal arrives, and fails only if it does not come
        // within the timeout.
        QTRY_COMPARE(changes.count(), 2);
    }

    // Clearing signals even when the list is already empty, hence the count of 1 before any file
    // is added. Two additions make it 3 and the last clear 4, and the files keep the order in
    // which they were added.
    void pendingFiles()
    {
        AppLinkService service;
        QSignalSpy changes(&service, &AppLinkService::pendingFileUrlsChanged);
        service.clearPendingFileUrls();
        QCOMPARE(changes.count(), 1);
        const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"));
        const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"));
        service.addPendingFileUrl(first);
        service.addPendingFileUrl(second);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(service.property("pendingFileUrls").value<QList<QUrl>>(), QList<QUrl>({first, second}));
        service.clearPendingFileUrls();
        QCOMPARE(service.pendingFileUrls(), QList<QUrl>());
        QCOMPARE(changes.count(), 4);
    }

    void openExternalUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://example.org/page" << true;
        // QUrl lower-cases the scheme when it parses, so the upper-case form counts as https.
        QTest::newRow("https") << "HTTPS://example.org/page" << true;
        QTest::newRow("mailto") << "mailto:someone@example.org" << true;
        QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")).toString() << true;
        // A file URL is accepted only without a remote host: the scheme is the same as in the row
        // above, but "otherhost" makes it a share on another machine.
        QTest::newRow("remote file") << "file://otherhost/share/a.txt" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        QTest::newRow("app") << "app://chat?id=5" << false;
        QTest::newRow("no scheme") << "just/a/path" << false;
    }

    // Web pages, mails and local files go to the desktop; any other scheme, which could start a
    // program with the URL, is refused with a warning.
    void openExternalUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        // The refused schemes are listed too, so a javascript, smb or app URL passed on by mistake
        // is counted in desktop.urls and fails the test.
        OpenedUrls desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                            QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("smb"),
                            QStringLiteral("app")});
        AppLinkService links;
        LogCapture log(QStringLiteral("app.linkService.warning=true"));
        links.openExternalUrl(QUrl(url));
        QCOMPARE(desktop.urls.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(desktop.urls.first(), QUrl(url));
        // A refusal leaves exactly one line naming the function, and an opened URL leaves none.
        QCOMPARE(log.lines.filter(QStringLiteral("openExternalUrl")).size(), opened ? 0 : 1);
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object would be undefined when linking.
ZORBEL_TEST(TstAppLinkService)
#include "tst_app_link_service.moc"
