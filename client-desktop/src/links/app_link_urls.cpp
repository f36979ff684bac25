/*
 * Builds and reads the in-app links from one table of hosts, made from the enum's key names and
 * used both ways: makeLink finds the host of a type, typeOfHost the type of a host. The parsers
 * take the kind of link from the host and the ids from the path, and answer Invalid, 0 or an empty
 * string for what they cannot read. Apart from that, joinLinkOfPage rewrites a join page's address
 * into the application's own scheme.
 */
#include "links/app_link_service.h"

#include "identity/app_info.h"
#include "utils/text_utils.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

using HostTable = std::vector<std::pair<QString, AppLinkService::AppUrlType>>;

// Host by host from the enum's key names, in declaration order: each capitalised word of the
// key, joined by "-", in lower case.
HostTable makeHostTable()
{
    HostTable table;
    const QMetaEnum meta = QMetaEnum::fromType<AppLinkService::AppUrlType>();
    // A capital counts only with another kind of character after it. ContactDetails gives
    // "contact-details", but a key such as OpenURL would give just "open".
    const QRegularExpression word(QStringLiteral("[A-Z][^A-Z]+"));
    for (int index = 0; index < meta.keyCount(); ++index) {
        QStringList words;
        for (auto match = word.globalMatch(QLatin1String(meta.key(index))); match.hasNext();)
            words << match.next().captured();
        table.emplace_back(words.join(QLatin1Char('-')).toLower(),
                           static_cast<AppLinkService::AppUrlType>(meta.value(index)));
    }
    return table;
}

// Built while the program loads, before main, so that any thread may read them afterwards.
const HostTable kHosts = makeHostTable();
const QString kScheme = QStringLiteral("app");
// makeLink reads kHosts and kScheme here while the program loads. Objects of one source file are
// built in the order they stand, so the patterns have to come after both.
const QString kChatPattern = makeLink(AppLinkService::Chat) + QStringLiteral("/%1");
const QString kMessagePattern = makeLink(AppLinkService::Message) + QStringLiteral("/%1/%2");

AppLinkService::AppUrlType typeOfHost(const QString &host)
{
    for (const auto &[name, type] : kHosts) {
        if (name == host)
            return type;
    }
    return AppLinkService::Invalid;
}

// The path's parts after its leading "/", empty parts kept.
QStringList pathParts(const QUrl &url)
{
    // The path "/5/7" gives "5" and "7". An empty path still gives one empty part, so taking the
    // first part is valid for every URL.
    return url.path(QUrl::FullyDecoded).mid(1).split(QLatin1Char('/'));
}

// Decimal; 0 for anything else, a number past 64 bits included.
qint64 idOf(const QString &text)
{
    // A failed conversion also gives 0, so an id of 0 cannot be told from a malformed one.
    return text.toLongLong();
}

} // namespace

QString makeLink(AppLinkService::AppUrlType type)
{
    const QString prefix = kScheme + QStringLiteral("://");
    for (const auto &[name, value] : kHosts) {
        if (value == type)
            return prefix + name;
    }
    return prefix;
}

QString AppLinkService::makeChatUrl(Int64 chatId)
{
    return kChatPattern.arg(chatId.value());
}

QString AppLinkService::makeMessageUrl(Int64 chatId, Int64 messageId)
{
    return kMessagePattern.arg(chatId.value()).arg(messageId.value());
}

QString AppLinkService::makeContactUrl(Int64 contactId)
{
    return makeLink(ContactDetails) + QLatin1Char('/') + QString::number(contactId.value());
}

QString AppLinkService::makeContactLink(qint64 contactId, const QString &text)
{
    return makeContactLinkAroundHtml(contactId, text.toHtmlEscaped());
}

QString AppLinkService::makeContactLinkAroundHtml(qint64 contactId, const QString &html)
{
    return TextUtils::makeHtmlReference(html, makeContactUrl(contactId));
}

AppLinkService::AppUrlType AppLinkService::parseAppUrl(const QUrl &url, qint64 *id)
{
    if (url.scheme() != kScheme)
        return Invalid;
    const AppUrlType type = typeOfHost(url.host(QUrl::FullyDecoded));
    if (type == Invalid) {
        qCDebug(lcAppLinkService) << "parseAppUrl(): Unknown path:" << url;
        return Invalid;
    }
    // The id is written for a contact link only; otherwise the caller's variable keeps its value.
    // All of the path after the slash has to be the number: "/3" gives 3, "/3/4" gives 0.
    if (type == ContactDetails && id)
        *id = idOf(url.path(QUrl::FullyDecoded).mid(1));
    return type;
}

Int64 AppLinkService::chatIdFromUrl(const QUrl &url)
{
    const AppUrlType type = typeOfHost(url.host(QUrl::FullyDecoded));
    if (type != Chat && type != Message)
        return 0;
    return idOf(pathParts(url).constFirst());
}

Int64 AppLinkService::messageIdFromUrl(const QUrl &url)
{
    if (typeOfHost(url.host(QUrl::FullyDecoded)) != Message)
        return 0;
    const QStringList parts = pathParts(url);
    // A trailing slash counts as a further, empty part, so "/5/7/" has three parts and is turned
    // down.
    if (parts.size() != 2) {
        qCWarning(lcAppLinkService) << "messageIdFromUrl(): Invalid URL:" << url;
        return 0;
    }
    return idOf(parts.at(1));
}

QString AppLinkService::joinLinkOfPage(const QUrl &url)
{
    const QUrl pages(AppInfo::joinPageUrl());
    // port() is -1 where the address names no port, so a link that spells out the default port
    // does not match a page address that leaves it out.
    if (!url.isValid() || pages.isEmpty() || url.scheme().compare(pages.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(pages.host(), Qt::CaseInsensitive) != 0 || url.port() != pages.port())
        return QString();
    // Both paths stay percent-encoded, so an escaped slash (%2F) inside the chat id or key does
    // not split it in two.
    const QString below = pages.path(QUrl::FullyEncoded);
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(below))
        return QString();
    // Any other form on the join pages' host is still no page for the browser: the core refuses it.
    const QStringList parts = path.mid(below.size()).split(QLatin1Char('/'));
    const QString chat = parts.value(0);
    // "7/abc" gives the chat 7 and the key abc; "7" and "7/abc/x" give the chat 7 and an empty
    // key.
    const QString key = parts.size() == 2 ? parts.value(1) : QString();
    // All three texts go in with a single arg call. Chained calls would take the %2 of an escaped
    // %2F in the chat part for a place marker.
    return QStringLiteral("%1://opench?chid=%2&key=%3").arg(AppInfo::internalScheme(), chat, key);
}

QString AppLinkService::joinFailureText(CoreApi::GetChatResult result)
{
    switch (result) {
    case CoreApi::GetChatResult::InvalidUrl:
        return tr("This link is not valid");
    case CoreApi::GetChatResult::Timeout:
        return tr("No connection to the server. Try the link again later");
    case CoreApi::GetChatResult::NotFound:
    case CoreApi::GetChatResult::Error:
    case CoreApi::GetChatResult::Ok:
    case CoreApi::GetChatResult::AlreadyJoined:
        break;
    }
    return tr("The chat of this link is not available");
}
