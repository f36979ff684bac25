/*
 * Sorts, reads and writes links of the application's own scheme. classify decides by scheme and
 * host; readJoinLink and readMessageLink call it first and then take their fields out through
 * queryValue, which parses the link anew on each call. Numbers go through readSignedDecimal64.
 * Addresses and titles travel as UTF-8 text in Base64, which writeMessageLink produces and
 * decodeBase64Text turns back.
 */
#include "core/controllers/chats_internal_links.h"

#include "core/utils/config/config.h"

#include <QUrl>
#include <QVector>

#include <limits>

namespace chatlinks {

namespace {

const QString kOpenChatHost = QStringLiteral("opench");
const QString kMessageHost = QStringLiteral("message");

// The size counts UTF-16 units, and a text of exactly kMaxLinkLength still passes.
bool tooLong(const QString &text)
{
    return text.size() > kMaxLinkLength;
}

QString encodeBase64Text(const QString &text)
{
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Empty when the text does not decode to an http or https address.
QString webAddressItem(const QString &link, const QString &name)
{
    const utility::optional<QString> encoded = queryValue(link, name);
    if (!encoded)
        return QString();
    const utility::optional<QString> decoded = decodeBase64Text(*encoded);
    if (!decoded || !isWebAddress(*decoded))
        return QString();
    return *decoded;
}

// A missing item and one that does not decode both come back empty, so the caller cannot tell them
// apart.
QString textItem(const QString &link, const QString &name)
{
    const utility::optional<QString> encoded = queryValue(link, name);
    if (!encoded)
        return QString();
    return decodeBase64Text(*encoded).value_or(QString());
}

} // namespace

CoreApi::InternalUrlType classify(const QString &text)
{
    if (tooLong(text))
        return CoreApi::InternalUrlType::NotInternal;
    const QUrl url(text, QUrl::TolerantMode);
    // QUrl gives the scheme and the host in lower case, so a host typed as "OPENCH" still matches
    // kOpenChatHost.
    if (url.scheme() != Config::internalScheme())
        return CoreApi::InternalUrlType::NotInternal;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host == kOpenChatHost)
        return CoreApi::InternalUrlType::OpenChat;
    if (host == kMessageHost)
        return CoreApi::InternalUrlType::Message;
    return CoreApi::InternalUrlType::NotInternal;
}

// "-42" is gathered as 0, -4, -42. Leading zeros pass and "-0" gives 0, while "+5", an empty text
// and a lone "-" give nothing.
utility::optional<qint64> readSignedDecimal64(const QString &text)
{
    int position = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        position = 1;
    if (position >= text.size())
        return std::nullopt;
    // Gathered as a negative number, whose range is the larger one.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const QChar character = text.at(position);
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return std::nullopt;
        const int digit = character.unicode() - '0';
        // Checked before the multiplication, since signed overflow is undefined. The division
        // rounds toward zero, which makes the bound exact: with -922337203685477580 gathered, a
        // final 8 just reaches the lowest value, but for a 9 the bound is -922337203685477579 and
        // the text is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so "9223372036854775808" without a sign must
    // stop here; negating it would overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

utility::optional<QString> queryValue(const QString &link, const QString &name)
{
    if (tooLong(link))
        return std::nullopt;
    const QUrl url(link, QUrl::TolerantMode);
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    // Split while still percent-encoded, so that an "&" written as %26 inside a value does not end
    // the item.
    const QVector<QStringRef> items = query.splitRef(QLatin1Char('&'));
    for (const QStringRef &item : items) {
        const int equals = item.indexOf(QLatin1Char('='));
        const QStringRef key = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(key.toUtf8()) != name)
            continue;
        // A name without "=" counts as present with an empty value, unlike a name that is not
        // there at all.
        if (equals < 0)
            return QString();
        // Cut at the first "=" only, so the "=" padding at the end of a Base64 value survives.
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

utility::optional<QString> decodeBase64Text(const QString &encoded)
{
    // No URL-safe option is given, so "-" and "_" count as decoding errors.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters beyond Latin-1 would have been turned into '?', which is no Base64 either.
    bool latin1 = true;
    // The bound is ASCII: characters from 0x80 up are refused too, even those that Latin-1 could
    // hold.
    for (const QChar character : encoded)
        latin1 = latin1 && character.unicode() < 0x80;
    if (!decoded || !latin1)
        return std::nullopt;
    QByteArray bytes = decoded.decoded;
    // Cut before the conversion, because fromUtf8 would carry zero bytes into the text as
    // characters.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

utility::optional<JoinLink> readJoinLink(const QString &text)
{
    if (classify(text) != CoreApi::InternalUrlType::OpenChat)
        return std::nullopt;
    const utility::optional<QString> chid = queryValue(text, QStringLiteral("chid"));
    const utility::optional<QString> key = queryValue(text, QStringLiteral("key"));
    if (!chid || !key)
        return std::nullopt;
    // Both numbers may be negative or zero; only the form and the range are checked.
    const utility::optional<qint64> serverChatId = readSignedDecimal64(*chid);
    const utility::optional<qint64> joinKey = readSignedDecimal64(*key);
    if (!serverChatId || !joinKey)
        return std::nullopt;
    return JoinLink {*serverChatId, *joinKey};
}

utility::optional<MessageLink> readMessageLink(const QString &text)
{
    if (classify(text) != CoreApi::InternalUrlType::Message)
        return std::nullopt;
    // From here on a link is always returned: fields that are missing or unreadable stay empty,
    // and chid is passed on as text without a check that it is a number.
    MessageLink link;
    link.chid = queryValue(text, QStringLiteral("chid")).value_or(QString());
    link.url = webAddressItem(text, QStringLiteral("url"));
    link.normalizedUrl = webAddressItem(text, QStringLiteral("normalizedUrl"));
    link.title = textItem(text, QStringLiteral("title"));
    return link;
}

QString writeMessageLink(qint64 serverChatId, const CoreApi::MessagePreviewInfo *preview)
{
    QString link = Config::internalScheme() + QStringLiteral("://message?chid=") + QString::number(serverChatId)
        + QStringLiteral("&msgid=0");
    if (!preview)
        return link;
    // The Base64 goes in without percent-encoding. Its "+" and "=" survive the way back because
    // queryValue leaves "+" alone and cuts at the first "=". A title "Hi" is added below as
    // "&title=SGk=".
    if (isWebAddress(preview->url) && isWebAddress(preview->normalizedUrl))
        link += QStringLiteral("&url=") + encodeBase64Text(preview->url) + QStringLiteral("&normalizedUrl=")
            + encodeBase64Text(preview->normalizedUrl);
    if (!preview->title.isEmpty())
        link += QStringLiteral("&title=") + encodeBase64Text(preview->title);
    return link;
}

bool isWebAddress(const QString &text)
{
    if (text.isEmpty() || tooLong(text))
        return false;
    // The scheme alone decides, compared in lower case because QUrl lowers it.
    const QString scheme = QUrl(text, QUrl::TolerantMode).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace chatlinks
