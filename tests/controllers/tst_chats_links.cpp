/*
 * Feeds fixed texts to the functions of chatlinks and compares what comes back: the kind of an
 * address, a signed number, the two numbers of a join link, decoded base64 text, and the message
 * link the writer builds. Five of the tests come in pairs, where the function ending in _data
 * fills a table and QtTest runs its partner once for each row. The last two tests pass a whole
 * message link to the reader, one made by the writer and one put together by hand. The tests share
 * constants but no changing state, so they can run in any order.
 */
#include "test_registry.h"

#include "core/controllers/chats_internal_links.h"

#include <QtTest>

using CoreApi::InternalUrlType;

namespace {

// Python's base64.b64encode of the texts below: between them they hold "+", "/" and "=".
const QString kUrl = QStringLiteral("https://example.com/a?b=~~>");
// The address has 27 bytes, a multiple of three, so its code is 36 characters without padding. The
// "~~>" at its end is what gives the "+".
const QString kUrlBase64 = QStringLiteral("aHR0cHM6Ly9leGFtcGxlLmNvbS9hP2I9fn4+");
const QString kNormalizedUrl = QStringLiteral("http://example.com/a?b=~~>");
// One letter less than "https" shifts the bytes: 26 of them end in one "=", and the "?" now falls
// on the third byte of a group, which gives the "/".
const QString kNormalizedUrlBase64 = QStringLiteral("aHR0cDovL2V4YW1wbGUuY29tL2E/Yj1+fj4=");
// The literal is in two pieces because a hex escape takes in all the hex digits that follow: in
// one piece, the "be" of "ber" would become part of \x9c.
const QString kTitle = QString::fromUtf8("\xc3\x9c"
                                         "ber ~~? Title>>");
// Encoded from the UTF-8 bytes, not the characters: the first letter takes two bytes, so 16
// characters make 17 bytes and one "=".
const QString kTitleBase64 = QStringLiteral("w5xiZXIgfn4/IFRpdGxlPj4=");

// Sets the three fields a message link can carry; the others keep their defaults, so a row differs
// from its neighbours just by what it passes here.
CoreApi::MessagePreviewInfo preview(const QString &url, const QString &normalizedUrl, const QString &title)
{
    CoreApi::MessagePreviewInfo info;
    info.url = url;
    info.normalizedUrl = normalizedUrl;
    info.title = title;
    return info;
}

} // namespace

// The readers and the writer of the application's own links, on texts from outside.
class TstChatsLinks : public QObject
{
    Q_OBJECT

private slots:
    // Scheme and host decide the kind, in capitals or not; the numbers in the query play no part,
    // as the message row without a msgid shows.
    void classify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<InternalUrlType>("type");
        QTest::newRow("join link") << QStringLiteral("zorbel://opench?chid=42&key=7") << InternalUrlType::OpenChat;
        QTest::newRow("message link") << QStringLiteral("zorbel://message?chid=42&msgid=0") << InternalUrlType::Message;
        QTest::newRow("capitals") << QStringLiteral("ZORBEL://OpenCh?chid=42&key=7") << InternalUrlType::OpenChat;
        QTest::newRow("capital message host") << QStringLiteral("Zorbel://MESSAGE?chid=1") << InternalUrlType::Message;
        QTest::newRow("web address with the path")
            << QStringLiteral("https://host/opench?chid=42&key=7") << InternalUrlType::NotInternal;
        // Without "//" the word opench is a path and the host is empty, so the right word in the
        // wrong place does not count.
        QTest::newRow("no host, the path opench")
            << QStringLiteral("zorbel:opench?chid=42&key=7") << InternalUrlType::NotInternal;
        // The host must match as a whole: "openchat" begins with "opench" and is still refused.
        QTest::newRow("another host") << QStringLiteral("zorbel://openchat?chid=42") << InternalUrlType::NotInternal;
        QTest::newRow("empty") << QString() << InternalUrlType::NotInternal;
        // The start alone would be a good join link. The padding is as long as the limit itself,
        // so the text exceeds it whatever the limit's value is.
        QTest::newRow("overlong") << QStringLiteral("zorbel://opench?chid=42&key=7&pad=")
                + QString(chatlinks::kMaxLinkLength, QLatin1Char('a'))
                                  << InternalUrlType::NotInternal;
    }

    void classify()
    {
        QFETCH(QString, text);
        QFETCH(InternalUrlType, type);
        QCOMPARE(chatlinks::classify(text), type);
    }

    // The accepted form is an optional minus and ASCII digits, within 64 bits. In the refused rows
    // the value is a filler that the test does not compare.
    void signedDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QStringLiteral("42") << true << qint64(42);
        QTest::newRow("negative") << QStringLiteral("-42") << true << qint64(-42);
        QTest::newRow("largest") << QStringLiteral("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QStringLiteral("-9223372036854775808") << true
                                  << std::numeric_limits<qint64>::min();
        // One above the largest value, and in the next row one below the smallest: both must be
        // refused, not wrapped round or cut to the limit.
        QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << false << qint64(0);
        QTest::newRow("underflow") << QStringLiteral("-9223372036854775809") << false << qint64(0);
        QTest::newRow("plus") << QStringLiteral("+42") << false << qint64(0);
        QTest::newRow("leading blank") << QStringLiteral(" 42") << false << qint64(0);
        QTest::newRow("trailing blank") << QStringLiteral("42 ") << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("minus alone") << QStringLiteral("-") << false << qint64(0);
        QTest::newRow("hexadecimal") << QStringLiteral("0x2a") << false << qint64(0);
        // Non-ASCII digits: a reader that asks Unicode whether a character is a digit would let
        // them through.
        QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa4\xd9\xa2") << false << qint64(0);
    }

    void signedDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        // An optional keeps a refused text apart from a text that reads as 0.
        const utility::optional<qint64> read = chatlinks::readSignedDecimal64(text);
        QCOMPARE(bool(read), valid);
        if (valid)
            QCOMPARE(*read, value);
    }

    // Both numbers must read, or there is no link at all: one bad field is not replaced by 0.
    void joinLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<qint64>("key");
        QTest::newRow("both numbers") << QStringLiteral("zorbel://opench?chid=42&key=-7") << true << qint64(42)
                                      << qint64(-7);
        QTest::newRow("key missing") << QStringLiteral("zorbel://opench?chid=42") << false << qint64(0) << qint64(0);
        QTest::newRow("key empty") << QStringLiteral("zorbel://opench?chid=42&key=") << false << qint64(0) << qint64(0);
        // Not form-decoded: "+" is no blank, and no sign either.
        QTest::newRow("plus in the key") << QStringLiteral("zorbel://opench?chid=42&key=+7") << false << qint64(0)
                                         << qint64(0);
        QTest::newRow("chid overflows") << QStringLiteral("zorbel://opench?chid=99999999999999999999&key=7") << false
                                        << qint64(0) << qint64(0);
        // Both numbers are good here; the host alone makes the reader refuse.
        QTest::newRow("message link") << QStringLiteral("zorbel://message?chid=42&key=7") << false << qint64(0)
                                      << qint64(0);
    }

    void joinLink()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, chatId);
        QFETCH(qint64, key);
        const utility::optional<chatlinks::JoinLink> link = chatlinks::readJoinLink(text);
        QCOMPARE(bool(link), valid);
        // A refused row ends here, since an empty optional must not be dereferenced.
        if (!valid)
            return;
        QCOMPARE(link->serverChatId, chatId);
        QCOMPARE(link->key, key);
    }

    // Decoding is strict: one character outside the standard alphabet refuses the whole text,
    // where a lenient decoder would skip it and return something else.
    void base64Text_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << kTitleBase64 << true << kTitle;
        // Twelve characters with two of padding hold seven bytes, yet the text expected back has
        // three: what follows the zero byte is dropped without an error.
        QTest::newRow("up to the first zero byte") << QStringLiteral("YWJjAGRlZg==") << true << QStringLiteral("abc");
        QTest::newRow("a blank inside") << QStringLiteral("w5xiZXIg fn4/IFRpdGxlPj4=") << false << QString();
        // The title's code with "_" in place of "/", which is the other base64 alphabet.
        QTest::newRow("URL-safe alphabet") << QStringLiteral("w5xiZXIgfn4_IFRpdGxlPj4=") << false << QString();
        // The last character has no Latin-1 form, so narrowing the text to bytes before checking
        // it would hide the bad input.
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("w5x\xe2\x82\xac") << false << QString();
    }

    void base64Text()
    {
        QFETCH(QString, encoded);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        const utility::optional<QString> decoded = chatlinks::decodeBase64Text(encoded);
        QCOMPARE(bool(decoded), valid);
        if (valid)
            QCOMPARE(*decoded, text);
    }

    void writesMessageLink_data()
    {
        QTest::addColumn<CoreApi::MessagePreviewInfo>("preview");
        QTest::addColumn<bool>("hasPreview");
        QTest::addColumn<QString>("link");
        // The part every expected link begins with; msgid is 0 in all of them.
        const QString head = QStringLiteral("zorbel://message?chid=42&msgid=0");
        QTest::newRow("three fields") << preview(kUrl, kNormalizedUrl, kTitle) << true
                                      << head + QStringLiteral("&url=") + kUrlBase64 + QStringLiteral("&normalizedUrl=")
                + kNormalizedUrlBase64 + QStringLiteral("&title=") + kTitleBase64;
        // The two addresses go together: without the normalized one the page's own address is left
        // out as well, while the title stays.
        QTest::newRow("no normalized URL")
            << preview(kUrl, QString(), kTitle) << true << head + QStringLiteral("&title=") + kTitleBase64;
        QTest::newRow("no preview") << CoreApi::MessagePreviewInfo() << false << head;
        // Neither address is http or https and the title is empty, so nothing follows the head,
        // just as with no preview.
        QTest::newRow("a page that is no web address")
            << preview(QStringLiteral("file:///etc/passwd"), QStringLiteral("file:///etc/passwd"), QString()) << true
            << head;
    }

    void writesMessageLink()
    {
        QFETCH(CoreApi::MessagePreviewInfo, preview);
        QFETCH(bool, hasPreview);
        QFETCH(QString, link);
        // A column holds values, not pointers, so hasPreview tells when to pass null. The preview
        // in that row is a filler.
        QCOMPARE(chatlinks::writeMessageLink(42, hasPreview ? &preview : nullptr), link);
    }

    // What the writer wrote reads back whole, "+", "/" and "=" included.
    void messageLinkRoundTrip()
    {
        const CoreApi::MessagePreviewInfo page = preview(kUrl, kNormalizedUrl, kTitle);
        // A negative chat ID, so that the minus sign makes the round trip too.
        const QString written = chatlinks::writeMessageLink(-42, &page);
        QCOMPARE(chatlinks::classify(written), InternalUrlType::Message);
        const utility::optional<chatlinks::MessageLink> read = chatlinks::readMessageLink(written);
        QVERIFY(read);
        // The reader hands chid over as text, not as a number.
        QCOMPARE(read->chid, QStringLiteral("-42"));
        QCOMPARE(read->url, kUrl);
        QCOMPARE(read->normalizedUrl, kNormalizedUrl);
        QCOMPARE(read->title, kTitle);
    }

    // Addresses of another scheme, or that do not decode, read as missing; the rest of the link
    // still reads.
    void messageLinkAddressesOnlyWeb()
    {
        const QString fileUrl = QStringLiteral("ZmhlSEilWf2hdLBrlYGuu6jb"); // file:///etc/passwd
        // Both addresses are bad in different ways: the first decodes to a file address, the
        // second is no base64. The good title after them shows that reading goes on past both.
        const QString text = QStringLiteral("zorbel://message?chid=42&msgid=0&url=") + fileUrl
            + QStringLiteral("&normalizedUrl=%%%&title=") + kTitleBase64;
        const utility::optional<chatlinks::MessageLink> read = chatlinks::readMessageLink(text);
        QVERIFY(read);
        // A null QString equals an empty one, so this does not tell the two apart.
        QCOMPARE(read->url, QString());
        QCOMPARE(read->normalizedUrl, QString());
        QCOMPARE(read->title, kTitle);
        QVERIFY(!chatlinks::readMessageLink(QStringLiteral("zorbel://opench?chid=42&key=7")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it,
// under this file's own base name.
ZORBEL_TEST(TstChatsLinks)
#include "tst_chats_links.moc"
