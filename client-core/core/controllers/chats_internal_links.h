#pragma once

#include "core/types/chat_link_api_types.h"
#include "core/types/message_types.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The links of the application's own scheme: telling them apart, reading the join link and the
// message link, and writing the message link that a comments chat keeps as its referrer. Every text
// here comes from outside (other users, the command line, a second instance, the system), so the
// readers are strict and bounded, and none of them opens, starts or logs anything. Pure functions;
// any thread.
namespace chatlinks {

// Longer link texts are refused unread.
constexpr int kMaxLinkLength = 16384;

CoreApi::InternalUrlType classify(const QString &text);

// A signed decimal 64-bit number: an optional "-" and digits only, within range.
utility::optional<qint64> readSignedDecimal64(const QString &text);

// The value of the first query item of that name, percent-decoded but not form-decoded: "+" stays.
utility::optional<QString> queryValue(const QString &link, const QString &name);

// Standard Base64 read strictly, then UTF-8 up to the first zero byte; nothing when the text is not
// Base64.
utility::optional<QString> decodeBase64Text(const QString &encoded);

struct JoinLink
{
    qint64 serverChatId = 0;
    qint64 key = 0;
};

// An "opench" link with a numeric "chid" and "key".
utility::optional<JoinLink> readJoinLink(const QString &text);

// What a message link carries. url and normalizedUrl are given only as http or https addresses;
// anything else, or what does not decode, reads as empty.
struct MessageLink
{
    QString chid;
    QString url;
    QString normalizedUrl;
    QString title;
};

// Nothing unless the text is a "message" link.
utility::optional<MessageLink> readMessageLink(const QString &text);

// The message link naming the chat by its id on the server. The page's addresses go in only when
// both are there and both are http or https; the title whenever it is there.
QString writeMessageLink(qint64 serverChatId, const CoreApi::MessagePreviewInfo *preview);

// Whether the text is an absolute http or https address.
bool isWebAddress(const QString &text);

} // namespace chatlinks
