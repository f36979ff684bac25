// Arbitrary text into the readers of the application's own links: classification, the join link,
// the message link and its parts. The writer's link for a preview cut from the input must read back
// to what went in, as far as the link carries it.
#include "core/controllers/chats_internal_links.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void readEverything(const QString &text)
{
    chatlinks::classify(text);
    chatlinks::readJoinLink(text);
    chatlinks::readMessageLink(text);
    chatlinks::readSignedDecimal64(text);
    chatlinks::decodeBase64Text(text);
    chatlinks::queryValue(text, QStringLiteral("chid"));
}

QString upToZero(const QString &text)
{
    const int zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

void roundTrip(const QByteArray &input)
{
    if (input.size() < 8)
        return;
    qint64 serverChatId = 0;
    for (int i = 0; i < 8; ++i)
        serverChatId = qint64(quint64(serverChatId) << 8 | quint8(input.at(i)));
    // Three fields, cut at newlines.
    const QList<QByteArray> fields = input.mid(8).split('\n');
    CoreApi::MessagePreviewInfo preview;
    preview.url = QString::fromUtf8(fields.value(0));
    preview.normalizedUrl = QString::fromUtf8(fields.value(1));
    preview.title = QString::fromUtf8(fields.value(2));
    const QString link = chatlinks::writeMessageLink(serverChatId, &preview);
    const utility::optional<chatlinks::MessageLink> read = chatlinks::readMessageLink(link);
    if (link.size() > chatlinks::kMaxLinkLength) {
        if (read)
            std::abort();
        return;
    }
    if (!read || chatlinks::readSignedDecimal64(read->chid) != serverChatId)
        std::abort();
    const bool web = chatlinks::isWebAddress(preview.url) && chatlinks::isWebAddress(preview.normalizedUrl);
    // Past the first zero character an address reads differently; such an address need not read back.
    const bool whole = !preview.url.contains(QChar(0)) && !preview.normalizedUrl.contains(QChar(0));
    if (web && whole && (read->url != preview.url || read->normalizedUrl != preview.normalizedUrl))
        std::abort();
    if (!web && (!read->url.isEmpty() || !read->normalizedUrl.isEmpty()))
        std::abort();
    if (read->title != upToZero(preview.title))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    readEverything(QString::fromUtf8(input));
    roundTrip(input);
    return 0;
}
