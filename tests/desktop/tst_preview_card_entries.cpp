/*
 * Builds message entries from hand-filled ghost records with MessageEntry::create() and compares
 * what they report, both through their getters and in the map from getContent(). ghostOf() gives a
 * complete record in which every answer is Ok, and previewOf() gives the link data that a test
 * puts into it when the preview matters. A RegisteredMessageRepository stands before any entry is
 * created and, being declared first, is destroyed after the entries. Nothing here waits for an
 * event loop: each value is expected as soon as create() or a setter returns.
 */
#include "entries/mini_bubble_message_entry.h"
#include "entries/text_with_preview_message_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>
#include <QUrl>

#include <memory>

namespace preview_card_entries_test {

using CoreApi::APIResult;

// The ids are fixed so that expected values can be written out: message id 100 comes back as
// id=100 in the thumbnail URL. The direction is Incoming unless the caller passes another, as
// cardIsNeverEditable() does.
MessageEntry::GhostDataType ghostOf(MessageEntry::Type type, const QString &text,
                                    CoreApi::MessageType direction = CoreApi::MessageType::Incoming)
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = 100;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.contactId = {APIResult::Ok, 9};
    ghost.text = {APIResult::Ok, text};
    ghost.messageType = {APIResult::Ok, direction};
    ghost.dateTime = {APIResult::Ok, QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC)};
    ghost.deliveryStatus = {APIResult::Ok, CoreApi::MessageDeliveryStatus::Delivered};
    // Only two kinds are told apart here: MiniBubble gets its own mime type and any other type
    // gets the link-preview one. A third entry type needs its own branch first, or its mime type
    // would disagree with ghost.type.
    ghost.mimeType = {APIResult::Ok,
                      type == MessageEntry::MiniBubble ? CoreApi::MessageMimeType::MiniBubbleMessage
                                                       : CoreApi::MessageMimeType::TextMessageWithPreview};
    ghost.textEntities = {APIResult::Ok, QByteArray()};
    ghost.replyMessageId = {APIResult::Ok, 0};
    ghost.forwarded = {APIResult::Ok, false};
    ghost.type = type;
    return ghost;
}

// The two addresses differ on purpose. url is fixed and has no scheme, and is the one quoted in
// the warning, while normalizedUrl varies by row and decides whether the link may be followed.
// Title and description contain markup, so escaping or stripping on the way to the card would show
// as a failed comparison.
CoreApi::MessagePreviewInfo previewOf(const QString &normalizedUrl, const QByteArray &image)
{
    CoreApi::MessagePreviewInfo preview;
    preview.url = "example.org/a"_s;
    preview.normalizedUrl = normalizedUrl;
    preview.title = "<b>Title</b> & co"_s;
    preview.description = "<script>x</script>"_s;
    preview.scaledImage = image;
    preview.imageWidth = 640;
    preview.imageHeight = 335;
    preview.imageUrl = "http://127.0.0.1:9/full.png"_s;
    return preview;
}

} // namespace preview_card_entries_test

// The link-preview and invitation-card entries: what a preview keeps of the core's answer, which
// links the card may follow, the picture URL it hands out, and the card before and after its data.
class TstPreviewCardEntries : public QObject
{
    Q_OBJECT

private slots:
    // Warned and followable are separate columns because one does not follow from the other: ftp
    // is warned about and not followed, while the httpx row is not followed either but logs
    // nothing.
    void previewKeepsTheAnswer_data()
    {
        QTest::addColumn<CoreApi::APIResult>("result");
        QTest::addColumn<QString>("normalizedUrl");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("thumbnailUrl");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("followable");
        const QString title = "<b>Title</b> & co"_s;
        // Expected only where the result is Ok and the picture has bytes. An Ok answer with an
        // empty picture gives an empty URL, so the card is not pointed at an image that does not
        // exist.
        const QString thumbnail = "image://provider/thumbnail?id=100"_s;
        const QByteArray big(200000, 'x');
        QTest::newRow("https") << CoreApi::APIResult::Ok << "https://example.org/a"_s << QByteArray("png") << title
                               << thumbnail << false << true;
        QTest::newRow("http") << CoreApi::APIResult::Ok << "http://example.org/a"_s << QByteArray("png") << title
                              << thumbnail << false << true;
        // A refused link costs the card nothing else: title and picture are still expected here.
        QTest::newRow("ftp kept, not followed")
            << CoreApi::APIResult::Ok << "ftp://x"_s << QByteArray("png") << title << thumbnail << true << false;
        QTest::newRow("javascript") << CoreApi::APIResult::Ok << "javascript:alert(1)"_s << QByteArray() << title
                                    << QString() << true << false;
        QTest::newRow("local file") << CoreApi::APIResult::Ok << "file:///etc/passwd"_s << QByteArray() << title
                                    << QString() << true << false;
        // The scheme starts with "http", so a plain prefix test would let it through; the row
        // holds the follow check to the whole scheme.
        QTest::newRow("http-looking scheme") << CoreApi::APIResult::Ok << "httpx://example.org"_s << QByteArray()
                                             << title << QString() << false << false;
        QTest::newRow("no picture") << CoreApi::APIResult::Ok << "https://example.org/a"_s << QByteArray() << title
                                    << QString() << false << true;
        // All 200000 bytes are compared through thumbnail(), so a size cap or a cut would fail the
        // row.
        QTest::newRow("a large picture is kept")
            << CoreApi::APIResult::Ok << "https://example.org/a"_s << big << title << thumbnail << false << true;
        // The record still holds a title, a picture and an https address, but the result is not
        // Ok. None of them may reach the card, and no warning is expected, since the address is
        // not at fault.
        QTest::newRow("failed") << CoreApi::APIResult::InvalidId << "https://example.org/a"_s << QByteArray("png")
                                << QString() << QString() << false << false;
    }

    void previewKeepsTheAnswer()
    {
        using namespace preview_card_entries_test;
        QFETCH(CoreApi::APIResult, result);
        QFETCH(QString, normalizedUrl);
        QFETCH(QByteArray, image);
        QFETCH(QString, title);
        QFETCH(QString, thumbnailUrl);
        QFETCH(bool, warned);
        QFETCH(bool, followable);
        RegisteredMessageRepository repository;
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::TextWithPreview, "see example.org/a"_s);
        ghost.previewInfo = {result, previewOf(normalizedUrl, image)};
        // Capturing has to start before create(), because the warning is looked for right after
        // it, before any getter has been called.
        LogCapture log(QStringLiteral("default=true"));
        std::unique_ptr<MessageEntry> created(MessageEntry::create(ghost));
        // The factory returns the base type, so the cast checks that the record's type led to the
        // link-preview class.
        auto *entry = dynamic_cast<TextWithPreviewMessageEntry *>(created.get());
        QVERIFY(entry != nullptr);
        // The filtered list is compared whole: a warned row needs exactly one such line with
        // exactly this text, and the other rows need none. Unrelated log lines are filtered out
        // and do no harm.
        QCOMPARE(log.lines.filter("Invalid normalized URL for"_s),
                 warned ? QStringList {"Invalid normalized URL for \"example.org/a\""_s} : QStringList());
        QCOMPARE(entry->displayText(MessageEntry::Html), title);
        QCOMPARE(entry->thumbnailUrl().toString(), thumbnailUrl);
        // In the failed row the record holds "png", yet thumbnail() must be empty: the bytes count
        // only together with an Ok result.
        QCOMPARE(entry->thumbnail(), result == CoreApi::APIResult::Ok ? image : QByteArray());
        const QVariantMap content = entry->getContent();
        QCOMPARE(content.value("title"_s).toString(), title);
        QCOMPARE(content.value("thumbnailUrl"_s).toUrl().toString(), thumbnailUrl);
        QCOMPARE(content.value("canFollowLink"_s).toBool(), followable);
        // The text of the message stays what it is: a quote shows it, not the title.
        QCOMPARE(entry->textForReply(), "see example.org/a"_s);
        QCOMPARE(content.value("textOriginal"_s).toString(), "see example.org/a"_s);
        QCOMPARE(entry->commentsReferenceUrl(), QString());
    }

    // Covers the keys that the table test above does not read, with one valid preview.
    void previewContentCarriesEveryField()
    {
        using namespace preview_card_entries_test;
        RegisteredMessageRepository repository;
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::TextWithPreview, "t"_s);
        ghost.previewInfo = {CoreApi::APIResult::Ok, previewOf("https://example.org/a"_s, "png")};
        std::unique_ptr<MessageEntry> entry(MessageEntry::create(ghost));
        const QVariantMap content = entry->getContent();
        QCOMPARE(content.value("url"_s).toString(), "example.org/a"_s);
        QCOMPARE(content.value("descriptionText"_s).toString(), "<script>x</script>"_s);
        QCOMPARE(content.value("imageWidth"_s).toInt(), 640);
        QCOMPARE(content.value("imageHeight"_s).toInt(), 335);
        // The address of the full picture is carried as text and is never turned into an image URL.
        QCOMPARE(content.value("imageUrl"_s).userType(), int(QMetaType::QString));
        // The stored type itself is compared, because QVariant converts between QString and QUrl
        // and a comparison of values would pass for either.
        QCOMPARE(content.value("thumbnailUrl"_s).userType(), int(QMetaType::QUrl));
        QVERIFY(content.contains("textEntitiesData"_s));
    }

    // One entry is read twice, first with nothing but the message text and then after the setters
    // have run, as when the chat's data arrives later than the message.
    void cardBeforeAndAfterItsData()
    {
        using namespace preview_card_entries_test;
        RegisteredMessageRepository repository;
        std::unique_ptr<MessageEntry> created(
            MessageEntry::create(ghostOf(MessageEntry::MiniBubble, "https://zorbel.example/c/abc"_s)));
        auto *card = dynamic_cast<MiniBubbleMessageEntry *>(created.get());
        QVERIFY(card != nullptr);
        // The short URL is the message's own text, which is why the card has it before any setter
        // is called.
        QCOMPARE(card->chatShortUrl(), "https://zorbel.example/c/abc"_s);
        QVariantMap content = card->getContent();
        QCOMPARE(content.value("shortUrl"_s).toString(), "https://zorbel.example/c/abc"_s);
        QCOMPARE(content.value("chatDisplayName"_s).toString(), QString());
        QCOMPARE(content.value("internalUrl"_s).toString(), QString());
        QCOMPARE(content.value("chatDescription"_s).toString(), QString());
        QCOMPARE(content.value("avatarUrl"_s).toUrl(), QUrl());

        card->setChatDisplayName("<i>News</i>"_s);
        card->setInternalUrl("app://chat/5"_s);
        card->setAvatarData("avatar");
        card->setAvatarUrl(QUrl("image://zorbel/chat?messageId=100"_s));
        // The map is a value and does not follow the entry, so it has to be fetched again to see
        // what the setters changed.
        content = card->getContent();
        QCOMPARE(content.value("chatDisplayName"_s).toString(), "<i>News</i>"_s);
        QCOMPARE(content.value("internalUrl"_s).toString(), "app://chat/5"_s);
        QCOMPARE(content.value("avatarUrl"_s).toUrl().toString(), "image://zorbel/chat?messageId=100"_s);
        // No description was set, so this one stays empty and shows that the name did not land in
        // the wrong field.
        QCOMPARE(content.value("chatDescription"_s).toString(), QString());
        // Both getters give the bytes passed to setAvatarData(), so code that asks any entry for
        // its thumbnail gets the channel picture from a card.
        QCOMPARE(card->thumbnail(), QByteArray("avatar"));
        QCOMPARE(card->avatar(), QByteArray("avatar"));
    }

    // The card is outgoing and not forwarded, and the preview entry below has the same text and
    // direction but is editable. The refusal therefore comes from the kind of entry alone.
    void cardIsNeverEditable()
    {
        using namespace preview_card_entries_test;
        RegisteredMessageRepository repository;
        std::unique_ptr<MessageEntry> outgoing(
            MessageEntry::create(ghostOf(MessageEntry::MiniBubble, "s"_s, CoreApi::MessageType::Sent)));
        QCOMPARE(outgoing->direction(), MessageEntry::Outgoing);
        QVERIFY(!outgoing->isForwarded());
        QVERIFY(!outgoing->isEditable());
        // A preview of the user's own is edited as its text is.
        std::unique_ptr<MessageEntry> preview(
            MessageEntry::create(ghostOf(MessageEntry::TextWithPreview, "s"_s, CoreApi::MessageType::Sent)));
        QVERIFY(preview->isEditable());
    }
};

// The test class is declared in a .cpp file, so its meta-object code comes from the .moc include
// that follows; without it the class does not link.
ZORBEL_TEST(TstPreviewCardEntries)
#include "tst_preview_card_entries.moc"
