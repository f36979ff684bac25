// Arbitrary text as an in-app link, the form of every link a user clicks and every link that
// reaches the program from outside. The parsers may answer Invalid or 0 for anything; what they
// accept must build back into a link that parses to the same type and ids, and a contact link
// around the text as a name carries no markup but its own anchor.
#include "links/app_link_service.h"

#include <QString>
#include <QUrl>

#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkParsed(const QUrl &url)
{
    qint64 contactId = -1;
    const AppLinkService::AppUrlType type = AppLinkService::parseAppUrl(url, &contactId);
    check(type >= AppLinkService::Invalid && type <= AppLinkService::ResendPhoneCode);
    const qint64 chatId = AppLinkService::chatIdFromUrl(url);
    const qint64 messageId = AppLinkService::messageIdFromUrl(url);
    if (type == AppLinkService::Chat) {
        const QUrl again(AppLinkService::makeChatUrl(chatId));
        check(AppLinkService::parseAppUrl(again) == AppLinkService::Chat);
        check(AppLinkService::chatIdFromUrl(again) == chatId);
    }
    if (type == AppLinkService::Message) {
        const QUrl again(AppLinkService::makeMessageUrl(chatId, messageId));
        check(AppLinkService::parseAppUrl(again) == AppLinkService::Message);
        check(AppLinkService::chatIdFromUrl(again) == chatId);
        check(AppLinkService::messageIdFromUrl(again) == messageId);
    } else {
        check(messageId == 0 || url.host(QUrl::FullyDecoded) == QLatin1String("message"));
    }
    if (type == AppLinkService::ContactDetails) {
        qint64 again = -1;
        check(AppLinkService::parseAppUrl(QUrl(AppLinkService::makeContactUrl(contactId)), &again)
              == AppLinkService::ContactDetails);
        check(again == contactId);
    } else {
        check(contactId == -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    checkParsed(QUrl(text, QUrl::TolerantMode));
    checkParsed(QUrl(text, QUrl::StrictMode));
    checkParsed(QUrl::fromUserInput(text));

    const QString link = AppLinkService::makeContactLink(1, text);
    check(link.count(QLatin1Char('<')) == 2 && link.count(QLatin1Char('>')) == 2);
    return 0;
}
