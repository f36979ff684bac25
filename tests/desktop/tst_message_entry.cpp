/*
 * Builds message entries from gathered data through MessageEntry::create() and compares their
 * class, fields, texts and content maps with tables of expected values. ghostOf() supplies a
 * record in which the answers it sets are Ok; a test then alters the one answer it is about, so a
 * failure points to that field. classOf() and describe() turn an entry and its content map into
 * strings that compare easily. Tests that declare a RegisteredMessageRepository have text
 * processing and load requests available while it is in scope; others run without one, and one
 * test checks that fallback itself.
 */
#include "entries/attachment_message_entry.h"
#include "entries/call_message_entry.h"
#include "entries/captcha_message_entry.h"
#include "entries/contact_message_entry.h"
#include "entries/deleted_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/message_entry.h"
#include "entries/mini_bubble_message_entry.h"
#include "entries/service_message_entry.h"
#include "entries/text_message_entry.h"
#include "entries/text_with_preview_message_entry.h"
#include "entries/voice_message_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "test_registry.h"
#include "text_literal.h"

#include "base/int64.h"

#include <QMetaEnum>
#include <QTest>
#include <QUrl>

#include <memory>

namespace message_entry_test {

using CoreApi::APIResult;
using Mime = CoreApi::MessageMimeType;
using Entry = std::unique_ptr<MessageEntry>;

// A message as the repository gathers it, every answer Ok.
MessageEntry::GhostDataType ghostOf(MessageEntry::Type type, const QString &text = QString(),
                                    const QByteArray &entities = QByteArray())
{
    // The ids 100, 7, 9, 99 and 42 all differ, so an id copied into the wrong field shows up in
    // the comparisons. replyMarkup is not filled in here; a test that needs it sets it.
    MessageEntry::GhostDataType ghost;
    ghost.messageId = 100;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.contactId = {APIResult::Ok, 9};
    ghost.text = {APIResult::Ok, text};
    ghost.messageType = {APIResult::Ok, CoreApi::MessageType::Incoming};
    ghost.dateTime = {APIResult::Ok, QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC)};
    ghost.deliveryStatus = {APIResult::Ok, CoreApi::MessageDeliveryStatus::Delivered};
    // Stays TextMessage whatever type is asked for: create() picks the class by ghost.type, not by
    // the mime type.
    ghost.mimeType = {APIResult::Ok, Mime::TextMessage};
    ghost.serviceMessageType = {APIResult::Ok, CoreApi::ServiceMessageType::UnknownServiceMessage};
    ghost.textEntities = {APIResult::Ok, entities};
    ghost.replyMessageId = {APIResult::Ok, 99};
    ghost.type = type;
    ghost.sharedContactId = {APIResult::Ok, 42};
    ghost.mentioned = {APIResult::Ok, true};
    ghost.edited = {APIResult::Ok, true};
    // False while the two flags before it are true, which tells a mix-up apart and leaves an own
    // text message editable.
    ghost.forwarded = {APIResult::Ok, false};
    ghost.referrer = {APIResult::Ok, QStringLiteral("ref")};
    return ghost;
}

// A dynamic_cast also succeeds for a base class, so a class must be tried before any class it
// derives from; moved below its base, it would be reported under the base's name. A null entry
// fails every cast and ends as "MessageEntry", so callers check for null first.
QString classOf(MessageEntry *entry)
{
    if (dynamic_cast<DeletedMessageEntry *>(entry))
        return QStringLiteral("DeletedMessageEntry");
    if (dynamic_cast<TextWithPreviewMessageEntry *>(entry))
        return QStringLiteral("TextWithPreviewMessageEntry");
    if (dynamic_cast<MiniBubbleMessageEntry *>(entry))
        return QStringLiteral("MiniBubbleMessageEntry");
    if (dynamic_cast<TextMessageEntry *>(entry))
        return QStringLiteral("TextMessageEntry");
    if (dynamic_cast<CaptchaMessageEntry *>(entry))
        return QStringLiteral("CaptchaMessageEntry");
    if (dynamic_cast<ContactMessageEntry *>(entry))
        return QStringLiteral("ContactMessageEntry");
    if (dynamic_cast<ImageMessageEntry *>(entry))
        return QStringLiteral("ImageMessageEntry");
    if (dynamic_cast<VoiceMessageEntry *>(entry))
        return QStringLiteral("VoiceMessageEntry");
    if (dynamic_cast<AttachmentMessageEntry *>(entry))
        return QStringLiteral("AttachmentMessageEntry");
    if (dynamic_cast<ServiceMessageEntry *>(entry))
        return QStringLiteral("ServiceMessageEntry");
    if (dynamic_cast<CallMessageEntry *>(entry))
        return QStringLiteral("CallMessageEntry");
    return QStringLiteral("MessageEntry");
}

// One "key type value" line per key of a content map, in key order.
QStringList describe(const QVariantMap &map)
{
    // QVariantMap iterates in key order, so the lines can be compared as a list without sorting.
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant &value = it.value();
        // Int64 is written by its own toString() and byte arrays are read as UTF-8; other values
        // rely on QVariant's conversion. An empty QUrl gives an empty text, so its line ends in a
        // blank, as in "imageUrl QUrl ".
        const QString text = value.userType() == qMetaTypeId<Int64>() ? value.value<Int64>().toString()
            : value.userType() == QMetaType::QByteArray               ? QString::fromUtf8(value.toByteArray())
                                                                      : value.toString();
        // The type name is part of the line, so a value that changes from Int64 to a plain integer
        // fails even when its digits are the same. Passing the three strings in one arg() call
        // keeps a "%1" inside a text from being replaced.
        lines << QStringLiteral("%1 %2 %3").arg(it.key(), QLatin1String(value.typeName()), text);
    }
    return lines;
}

// The end is exclusive: 0 to 2 covers all of "hi", and the "a<" of "a<\nb". The offsets count
// units of the raw text, not of its escaped form, where "<" is four characters long.
const QByteArray kBoldWhole = "{\"version\":1,\"entities\":[{\"type\":\"Bold\",\"begin\":0,\"end\":2}]}";

} // namespace message_entry_test

using namespace message_entry_test;

// Lets these enumerations be used as data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(MessageEntry::Type)
Q_DECLARE_METATYPE(MessageEntry::Direction)
Q_DECLARE_METATYPE(MessageEntry::DeliveryStatus)

// The message entries: the factory and its type mapping, the fields copied from gathered data, the
// text forms and the content map of each class, and what entries ask of the repositories.
class TstMessageEntry : public QObject
{
    Q_OBJECT

private slots:
    void mapTypeFromResult_data()
    {
        // Enumerators are passed as plain numbers so that rows can hold values outside the
        // enumeration, such as 99. It also ties the test to the numbers themselves: renumbering
        // the enumerators breaks it.
        QTest::addColumn<int>("mimeResult");
        QTest::addColumn<int>("mime");
        QTest::addColumn<int>("serviceResult");
        QTest::addColumn<int>("service");
        QTest::addColumn<MessageEntry::Type>("expected");
        const int ok = int(APIResult::Ok);
        const int invalid = int(APIResult::InvalidId);
        QTest::newRow("text") << ok << 0 << ok << 0 << MessageEntry::Text;
        QTest::newRow("voice") << ok << 1 << ok << 0 << MessageEntry::Voice;
        QTest::newRow("file") << ok << 2 << ok << 0 << MessageEntry::Attachment;
        QTest::newRow("service") << ok << 3 << ok << 2 << MessageEntry::Service;
        // Service value 1 makes a call only together with mime value 3; the row "unknown value"
        // has the same 1 and stays Unsupported.
        QTest::newRow("call notice") << ok << 3 << ok << 1 << MessageEntry::Call;
        // The value still says call, but its result failed, so it is ignored and the general
        // Service type remains.
        QTest::newRow("call notice, failed service") << ok << 3 << invalid << 1 << MessageEntry::Service;
        QTest::newRow("image") << ok << 4 << ok << 0 << MessageEntry::Image;
        // A known mime value can be Unsupported too; this is not kept for numbers out of range.
        QTest::newRow("sticker") << ok << 5 << ok << 0 << MessageEntry::Unsupported;
        QTest::newRow("backup") << ok << 6 << ok << 0 << MessageEntry::Unsupported;
        QTest::newRow("contact") << ok << 7 << ok << 0 << MessageEntry::Contact;
        QTest::newRow("with preview") << ok << 8 << ok << 0 << MessageEntry::TextWithPreview;
        QTest::newRow("mini bubble") << ok << 9 << ok << 0 << MessageEntry::MiniBubble;
        QTest::newRow("removed") << ok << 10 << ok << 0 << MessageEntry::Deleted;
        QTest::newRow("none") << ok << 11 << ok << 0 << MessageEntry::Unsupported;
        QTest::newRow("unknown value") << ok << 99 << ok << 1 << MessageEntry::Unsupported;
        // Value 0 would mean text; the failed result outweighs it.
        QTest::newRow("failed text") << invalid << 0 << ok << 0 << MessageEntry::Unsupported;
    }

    void mapTypeFromResult()
    {
        QFETCH(int, mimeResult);
        QFETCH(int, mime);
        QFETCH(int, serviceResult);
        QFETCH(int, service);
        QFETCH(MessageEntry::Type, expected);
        const CoreApi::MessageMimeTypeResult mimeType {APIResult(mimeResult), Mime(mime)};
        const CoreApi::ServiceMessageTypeResult serviceType {APIResult(serviceResult),
                                                             CoreApi::ServiceMessageType(service)};
        QCOMPARE(MessageEntry::mapTypeFromResult(mimeType, serviceType), expected);
    }

    void directionOfTheCoresMessageType_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("value");
        QTest::addColumn<MessageEntry::Direction>("expected");
        // The first column is the APIResult, with 0 for Ok and 1 for a failure; the second is the
        // core's message type.
        QTest::newRow("incoming") << 0 << 0 << MessageEntry::Incoming;
        QTest::newRow("sent") << 0 << 1 << MessageEntry::Outgoing;
        // Sending from another device of the user counts as outgoing as well.
        QTest::newRow("sent from another device") << 0 << 2 << MessageEntry::Outgoing;
        QTest::newRow("service") << 0 << 3 << MessageEntry::NoDirection;
        QTest::newRow("negative") << 0 << -1 << MessageEntry::NoDirection;
        // Value 0 alone would give Incoming, so the row fails if the result is not looked at.
        QTest::newRow("failed") << 1 << 0 << MessageEntry::NoDirection;
    }

    void directionOfTheCoresMessageType()
    {
        QFETCH(int, result);
        QFETCH(int, value);
        QFETCH(MessageEntry::Direction, expected);
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::Text);
        ghost.messageType = {APIResult(result), CoreApi::MessageType(value)};
        // The direction is checked on two paths: first as create() sets it, then through
        // updateDirection().
        const Entry entry(MessageEntry::create(ghost));
        QCOMPARE(entry->direction(), expected);
        // Moves the entry to a known direction first, so the next update has something to change.
        // In the "failed" row it goes from Incoming back to NoDirection; an update that skipped
        // failed answers would leave Incoming and fail.
        entry->updateDirection({APIResult::Ok, CoreApi::MessageType::Incoming});
        entry->updateDirection(ghost.messageType);
        QCOMPARE(entry->direction(), expected);
    }

    void deliveryStatusOfTheCoresStatus_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("value");
        QTest::addColumn<MessageEntry::DeliveryStatus>("expected");
        QTest::newRow("uploaded") << 0 << 0 << MessageEntry::StatusUploaded;
        QTest::newRow("delivered") << 0 << 1 << MessageEntry::StatusDelivered;
        QTest::newRow("read") << 0 << 2 << MessageEntry::StatusRead;
        QTest::newRow("uploading") << 0 << 3 << MessageEntry::StatusUploading;
        QTest::newRow("error") << 0 << 4 << MessageEntry::StatusError;
        // 4 is the last status with a meaning, so 5 is the first value past the end.
        QTest::newRow("beyond") << 0 << 5 << MessageEntry::UnknownStatus;
        QTest::newRow("negative") << 0 << -1 << MessageEntry::UnknownStatus;
        // Value 2 would be read as StatusRead if the failure were ignored.
        QTest::newRow("failed") << 1 << 2 << MessageEntry::UnknownStatus;
    }

    void deliveryStatusOfTheCoresStatus()
    {
        QFETCH(int, result);
        QFETCH(int, value);
        QFETCH(MessageEntry::DeliveryStatus, expected);
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::Text);
        ghost.deliveryStatus = {APIResult(result), CoreApi::MessageDeliveryStatus(value)};
        const Entry entry(MessageEntry::create(ghost));
        QCOMPARE(entry->deliveryStatus(), expected);
        // Starts from Read for the same reason as in the direction test: a failed or out-of-range
        // status has to replace the old one with UnknownStatus, not leave it standing.
        entry->updateDeliveryStatus({APIResult::Ok, CoreApi::MessageDeliveryStatus::Read});
        entry->updateDeliveryStatus(ghost.deliveryStatus);
        QCOMPARE(entry->deliveryStatus(), expected);
    }

    // Kinds without a class of their own are shown as unsupported.
    void createBuildsTheClassOfEachType_data()
    {
        QTest::addColumn<MessageEntry::Type>("type");
        QTest::addColumn<QString>("className");
        // Separate from the requested type because create() may change it: a Sticker request gives
        // a plain MessageEntry whose type() is Unsupported.
        QTest::addColumn<MessageEntry::Type>("entryType");
        QTest::newRow("unknown") << MessageEntry::UnknownType << "MessageEntry" << MessageEntry::Unsupported;
        QTest::newRow("text") << MessageEntry::Text << "TextMessageEntry" << MessageEntry::Text;
        QTest::newRow("with preview") << MessageEntry::TextWithPreview << "TextWithPreviewMessageEntry"
                                      << MessageEntry::TextWithPreview;
        QTest::newRow("attachment") << MessageEntry::Attachment << "AttachmentMessageEntry" << MessageEntry::Attachment;
        QTest::newRow("service") << MessageEntry::Service << "ServiceMessageEntry" << MessageEntry::Service;
        QTest::newRow("captcha") << MessageEntry::Captcha << "CaptchaMessageEntry" << MessageEntry::Captcha;
        QTest::newRow("mini bubble") << MessageEntry::MiniBubble << "MiniBubbleMessageEntry"
                                     << MessageEntry::MiniBubble;
        QTest::newRow("image") << MessageEntry::Image << "ImageMessageEntry" << MessageEntry::Image;
        QTest::newRow("call") << MessageEntry::Call << "CallMessageEntry" << MessageEntry::Call;
        QTest::newRow("voice") << MessageEntry::Voice << "VoiceMessageEntry" << MessageEntry::Voice;
        QTest::newRow("contact") << MessageEntry::Contact << "ContactMessageEntry" << MessageEntry::Contact;
        QTest::newRow("deleted") << MessageEntry::Deleted << "DeletedMessageEntry" << MessageEntry::Deleted;
        QTest::newRow("unsupported") << MessageEntry::Unsupported << "MessageEntry" << MessageEntry::Unsupported;
        QTest::newRow("sticker") << MessageEntry::Sticker << "MessageEntry" << MessageEntry::Unsupported;
        QTest::newRow("custom") << MessageEntry::CustomType << "MessageEntry" << MessageEntry::Unsupported;
        QTest::newRow("date") << MessageEntry::Date << "MessageEntry" << MessageEntry::Unsupported;
        QTest::newRow("unread sign") << MessageEntry::UnreadSign << "MessageEntry" << MessageEntry::Unsupported;
    }

    void createBuildsTheClassOfEachType()
    {
        QFETCH(MessageEntry::Type, type);
        QFETCH(QString, className);
        QFETCH(MessageEntry::Type, entryType);
        const Entry entry(MessageEntry::create(ghostOf(type, QStringLiteral("hello"))));
        // create() returns null for a type it does not know, and classOf() would report that as
        // "MessageEntry", so this check has to come first.
        QVERIFY(entry);
        QCOMPARE(classOf(entry.get()), className);
        QCOMPARE(entry->type(), entryType);
        QCOMPARE(entry->id(), qint64(100));
        // Files and images have their data with them, calls their record; a voice message waits for
        // its second step.
        const bool loaded = entryType == MessageEntry::Attachment || entryType == MessageEntry::Image
            || entryType == MessageEntry::Call;
        // The other kinds in the table start as NotLoaded, text and unsupported entries included.
        QCOMPARE(entry->state(), int(loaded ? Loadable::Loaded : Loadable::NotLoaded));
        if (entryType == MessageEntry::Unsupported)
            QCOMPARE(entry->getContent().value(QStringLiteral("text")).toString(), "Unsupported message type"_s);
    }

    void createRefusesATypeBeyondTheEnumeration_data()
    {
        QTest::addColumn<int>("type");
        // The row relies on 17 being no enumerator; a new type that takes this number needs the
        // row moved past it.
        QTest::newRow("17") << 17;
        QTest::newRow("negative") << -1;
    }

    void createRefusesATypeBeyondTheEnumeration()
    {
        QFETCH(int, type);
        // Must exist before create() is called, or the message would be logged without being
        // captured.
        LogCapture log(QStringLiteral("default=true"));
        QVERIFY(MessageEntry::create(ghostOf(MessageEntry::Type(type))) == nullptr);
        // Other messages may be logged too; only those with this text count, and there must be
        // exactly one.
        const QStringList lines = log.lines.filter(QStringLiteral("Unknown entry type"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("MessageEntry::create"_s), qPrintable(lines.first()));
    }

    void setDataCopiesTheCommonFields()
    {
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::Text, QStringLiteral("hi"), kBoldWhole);
        // The markup arrives as JSON text and is read back below as parsed flags and placeholder;
        // flags 3 is expected to equal EnableReply.
        ghost.replyMarkup = {APIResult::Ok, QByteArrayLiteral("{\"flags\":3,\"placeholderText\":\"Say\"}")};
        const Entry entry(MessageEntry::create(ghost));
        QCOMPARE(entry->chatId(), qint64(7));
        QCOMPARE(entry->contactId(), qint64(9));
        QCOMPARE(entry->dateTime(), ghost.dateTime.value);
        QCOMPARE(entry->replyMessageId(), qint64(99));
        QCOMPARE(entry->sharedContactId(), qint64(42));
        QVERIFY(entry->isMentioned());
        QVERIFY(entry->isEdited());
        QVERIFY(!entry->isForwarded());
        QCOMPARE(entry->referrer(), "ref"_s);
        // The size is checked before first(), which needs a non-empty list.
        QCOMPARE(entry->textEntities().size(), 1);
        QCOMPARE(entry->textEntities().first().type, TextEntity::Bold);
        QCOMPARE(entry->replyMarkup().flags, ReplyMarkup::ReplyFlags(ReplyMarkup::EnableReply));
        QCOMPARE(entry->replyMarkup().placeholderText, "Say"_s);
    }

    // Every field of a failed answer takes its empty value.
    void failedAnswersGiveEmptyFields()
    {
        // With a repository registered, the empty texts below come from the failed answer and not
        // from a missing text processor.
        RegisteredMessageRepository repository;
        // Only values are assigned, never a result, so each answer keeps its default result, which
        // counts as failed. The values are non-empty on purpose: one that leaks through is seen.
        MessageEntry::GhostDataType ghost;
        ghost.messageId = 5;
        ghost.type = MessageEntry::Text;
        ghost.text.value = QStringLiteral("not shown");
        ghost.textEntities.value = kBoldWhole;
        ghost.chatId.value = 7;
        ghost.replyMarkup.value = QByteArrayLiteral("{\"flags\":3}");
        ghost.mentioned.value = true;
        ghost.edited.value = true;
        ghost.forwarded.value = true;
        ghost.referrer.value = QStringLiteral("ref");
        const Entry entry(MessageEntry::create(ghost));
        QCOMPARE(entry->chatId(), qint64(0));
        QCOMPARE(entry->contactId(), qint64(0));
        QCOMPARE(entry->direction(), MessageEntry::NoDirection);
        // dateTime was given no value either; an invalid QDateTime is how an entry says that it
        // has no time.
        QVERIFY(!entry->dateTime().isValid());
        QCOMPARE(entry->deliveryStatus(), MessageEntry::UnknownStatus);
        QCOMPARE(entry->replyMarkup().flags, ReplyMarkup::ReplyFlags(ReplyMarkup::None));
        QVERIFY(entry->textEntities().isEmpty());
        QCOMPARE(entry->replyMessageId(), qint64(0));
        QCOMPARE(entry->sharedContactId(), qint64(0));
        QVERIFY(!entry->isMentioned());
        QVERIFY(!entry->isEdited());
        QVERIFY(!entry->isForwarded());
        // Stricter than isEmpty(): the referrer must be a null string, not merely one without
        // characters.
        QVERIFY(entry->referrer().isNull());
        QVERIFY(entry->displayText({}).isEmpty());
        QVERIFY(entry->displayText(MessageEntry::Html).isEmpty());
    }

    void contentMapOfEachClass_data()
    {
        QTest::addColumn<MessageEntry::Type>("type");
        QTest::addColumn<QStringList>("expected");
        // One raw text, "a<\nb", in three forms. The HTML form is escaped and has the bold tags
        // around its first two units, the original is untouched, and the preview has a blank for
        // the line feed.
        QTest::newRow("text") << MessageEntry::Text
                              << QStringList({"text QString <b>a&lt;</b>\nb"_s,
                                              "textEntitiesData QByteArray "_s + QString::fromUtf8(kBoldWhole),
                                              "textOriginal QString a<\nb"_s, "textPreview QString a< b"_s});
        // The message's own text must not appear under any key, textOriginal included.
        QTest::newRow("deleted") << MessageEntry::Deleted
                                 << QStringList({"text QString This message was deleted"_s,
                                                 "textOriginal QString This message was deleted"_s,
                                                 "textPreview QString This message was deleted"_s});
        // Without an image URL the captcha falls back to the unsupported text. Its map has no
        // textOriginal.
        QTest::newRow("captcha without a URL")
            << MessageEntry::Captcha
            << QStringList({"imageUrl QUrl "_s, "text QString Unsupported message type"_s,
                            "textPreview QString Unsupported message type"_s});
        // A contact's map carries no text at all, just the shared id 42 from ghostOf(), typed as
        // Int64.
        QTest::newRow("contact") << MessageEntry::Contact << QStringList({"sharedContactId Int64 42"_s});
        // Unlike a deleted message, an unsupported one still hands out its raw text in
        // textOriginal.
        QTest::newRow("unsupported") << MessageEntry::Sticker
                                     << QStringList({"text QString Unsupported message type"_s,
                                                     "textOriginal QString a<\nb"_s,
                                                     "textPreview QString Unsupported message type"_s});
    }

    void contentMapOfEachClass()
    {
        QFETCH(MessageEntry::Type, type);
        QFETCH(QStringList, expected);
        // Needed for the bold tags and for textOriginal, which come from the text processor that a
        // repository brings with it.
        RegisteredMessageRepository repository;
        const Entry entry(MessageEntry::create(ghostOf(type, QStringLiteral("a<\nb"), kBoldWhole)));
        QStringList lines = describe(entry->getContent());
        // Line breaks are made uniform so that the table can write them as \n; that the HTML form
        // uses <br> is checked in previewOfALongText().
        lines.replaceInStrings(QStringLiteral("<br>"), QStringLiteral("\n"));
        QCOMPARE(lines, expected);
    }

    void forwardableTypes_data()
    {
        QTest::addColumn<MessageEntry::Type>("type");
        QTest::addColumn<bool>("forwardable");
        // The complete list of types that may be forwarded; a type that is absent here is expected
        // to be refused.
        const QList<MessageEntry::Type> forwardable {
            MessageEntry::Text,  MessageEntry::TextWithPreview, MessageEntry::Attachment, MessageEntry::MiniBubble,
            MessageEntry::Image, MessageEntry::Voice,           MessageEntry::Contact};
        const QMetaEnum types = QMetaEnum::fromType<MessageEntry::Type>();
        // Walks the enumeration's own meta data, so a newly added type gets a row by itself and
        // fails if it is forwardable without being listed above.
        for (int i = 0; i < types.keyCount(); ++i) {
            // value(i) is used instead of i because enumerators need not be numbered from 0
            // without gaps.
            const auto type = MessageEntry::Type(types.value(i));
            QTest::newRow(types.key(i)) << type << forwardable.contains(type);
        }
    }

    void forwardableTypes()
    {
        QFETCH(MessageEntry::Type, type);
        QFETCH(bool, forwardable);
        // Constructed directly, since create() would turn types such as Sticker or Date into
        // Unsupported and they would never be tested under their own value.
        QCOMPARE(MessageEntry(type, 1).isForwardable(), forwardable);
    }

    void forwardableEntries()
    {
        // Asks the entries that create() builds, so an answer overridden in a subclass is covered
        // as well. The temporary Entry frees each object at the end of its statement.
        QVERIFY(Entry(MessageEntry::create(ghostOf(MessageEntry::Text)))->isForwardable());
        QVERIFY(Entry(MessageEntry::create(ghostOf(MessageEntry::Contact)))->isForwardable());
        QVERIFY(!Entry(MessageEntry::create(ghostOf(MessageEntry::Deleted)))->isForwardable());
        QVERIFY(!Entry(MessageEntry::create(ghostOf(MessageEntry::Captcha)))->isForwardable());
        QVERIFY(!Entry(MessageEntry::create(ghostOf(MessageEntry::Call)))->isForwardable());
        QVERIFY(!Entry(MessageEntry::create(ghostOf(MessageEntry::Service)))->isForwardable());
    }

    void textEntryIsEditableWhenOwnAndNotForwarded_data()
    {
        QTest::addColumn<int>("coreDirection");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("editable");
        // The numbers are those of the direction test: 0 is incoming, 1 sent, 2 sent from another
        // device.
        QTest::newRow("incoming") << 0 << false << false;
        QTest::newRow("own") << 1 << false << true;
        QTest::newRow("own from another device") << 2 << false << true;
        // Being the user's own is not enough; forwarding takes the right to edit away.
        QTest::newRow("own, forwarded") << 1 << true << false;
    }

    void textEntryIsEditableWhenOwnAndNotForwarded()
    {
        QFETCH(int, coreDirection);
        QFETCH(bool, forwarded);
        QFETCH(bool, editable);
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::Text, QStringLiteral("hi"));
        ghost.messageType = {APIResult::Ok, CoreApi::MessageType(coreDirection)};
        ghost.forwarded = {APIResult::Ok, forwarded};
        QCOMPARE(Entry(MessageEntry::create(ghost))->isEditable(), editable);
        // The same data as a deleted message is never editable, even in the rows where the text
        // message is.
        ghost.type = MessageEntry::Deleted;
        QVERIFY(!Entry(MessageEntry::create(ghost))->isEditable());
    }

    // The plain form is the preview: 1000 units, line feeds as blanks; the raw text stays whole.
    void previewOfALongText()
    {
        RegisteredMessageRepository repository;
        QString text;
        // 30 lines of 49 letters and a line feed make 1500 units. The letter changes from line to
        // line, so a preview cut from the wrong place does not match by chance.
        for (int line = 0; line < 30; ++line)
            text += QString(49, QLatin1Char('a' + line % 26)) + QLatin1Char('\n');
        QCOMPARE(text.size(), 1500);
        const Entry entry(MessageEntry::create(ghostOf(MessageEntry::Text, text)));
        const QString preview = entry->displayText({});
        // 1000 units are exactly 20 lines, so the cut falls right after a line feed and the
        // preview ends in a blank; it must not be trimmed.
        QCOMPARE(preview, text.left(1000).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QCOMPARE(entry->textForReply(), preview);
        QCOMPARE(entry->getContent().value(QStringLiteral("textOriginal")).toString(), text);
        // All 30 breaks are there, the last one at the very end: the limit of 1000 does not apply
        // to the HTML form.
        QCOMPARE(entry->displayText(MessageEntry::Html).count(QStringLiteral("<br>")), 30);
    }

    // A cut between the halves of a surrogate pair moves before the pair.
    void previewKeepsCharactersWhole_data()
    {
        // One character outside the basic plane, which takes two UTF-16 units, a high and a low
        // surrogate, in a QString.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");
        // The pair sits at indexes 999 and 1000. Cutting at 1000 would keep only its first half,
        // so the preview is 999 units long.
        QTest::newRow("pair across unit 1000")
            << QString(999, QLatin1Char('a')) + emoji + QLatin1Char('b') << QString(999, QLatin1Char('a'));
        // The pair sits at 998 and 999 and fits whole; the preview has the full 1000 units, so the
        // cut must not step back merely because a surrogate is near.
        QTest::newRow("pair ending at unit 1000")
            << QString(998, QLatin1Char('a')) + emoji + QLatin1Char('b') << QString(998, QLatin1Char('a')) + emoji;
        // The unit at 999 is a high surrogate, but a "b" follows it, so no pair is split and the
        // cut stays at 1000. Looking only at the unit before the cut would wrongly drop it.
        QTest::newRow("lone high surrogate at unit 999") << QString(999, QLatin1Char('a')) + QChar(0xD800)
                + QLatin1Char('b') << QString(999, QLatin1Char('a')) + QChar(0xD800);
    }

    void previewKeepsCharactersWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        const Entry entry(MessageEntry::create(ghostOf(MessageEntry::Text, text)));
        QCOMPARE(entry->displayText({}), preview);
    }

    // Without a repository there is no processor: the HTML form is the text escaped, so that the
    // sender's markup stays text, and the raw text is not taken.
    void withoutARepositoryTheTextIsOnlyEscaped()
    {
        // The bold entity is passed in but leaves no tags, and the address does not become a link:
        // both would be the processor's work.
        const Entry entry(MessageEntry::create(
            ghostOf(MessageEntry::Text, QStringLiteral("<b>x</b>\nhttp://a.example"), kBoldWhole)));
        QCOMPARE(entry->displayText(MessageEntry::Html), "&lt;b&gt;x&lt;/b&gt;<br>http://a.example"_s);
        // The plain form is not escaped; it has the raw characters, with the line feed as a blank.
        QCOMPARE(entry->displayText({}), "<b>x</b> http://a.example"_s);
        QVERIFY(entry->getContent().value(QStringLiteral("textOriginal")).toString().isNull());
    }

    void loadAsksTheRepository()
    {
        RegisteredMessageRepository repository;
        const Entry text(MessageEntry::create(ghostOf(MessageEntry::Text)));
        text->load();
        // Exactly one request, for the id from ghostOf(); creating the entry asked for nothing.
        QCOMPARE(repository->loads, QList<qint64>({100}));
    }

    // The captcha's first use asks for its image; without one it shows the unsupported text.
    void captchaAsksForItsImage()
    {
        RegisteredMessageRepository repository;
        MessageEntry::GhostDataType ghost = ghostOf(MessageEntry::Captcha, QStringLiteral("Type the <code>"));
        // An id other than the usual 100 shows that the request uses the entry's own id.
        ghost.messageId = 31;
        const Entry entry(MessageEntry::create(ghost));
        // The cast relies on create() building a CaptchaMessageEntry for this type, which
        // createBuildsTheClassOfEachType() checks.
        auto *captcha = static_cast<CaptchaMessageEntry *>(entry.get());
        QVERIFY(repository->loads.isEmpty());
        QCOMPARE(captcha->displayText(MessageEntry::Html), "Captcha"_s);
        QCOMPARE(captcha->textForReply(), "Captcha"_s);
        QVERIFY(captcha->imageUrl().isEmpty());
        // The list grows through the whole test: the three reads above made one request together,
        // and getContent() further down makes the second. A read added in between may change these
        // counts.
        QCOMPARE(repository->loads, QList<qint64>({31}));

        // The return value tells whether the URL changed: true for the first, false when the same
        // URL is set again.
        QVERIFY(captcha->updateImageUrl({APIResult::Ok, QStringLiteral("https://c.example/i.png")}));
        QVERIFY(!captcha->updateImageUrl({APIResult::Ok, QStringLiteral("https://c.example/i.png")}));
        const QVariantMap content = captcha->getContent();
        QCOMPARE(repository->loads, QList<qint64>({31, 31}));
        QCOMPARE(content.value(QStringLiteral("imageUrl")).toUrl(), QUrl(QStringLiteral("https://c.example/i.png")));
        // With an image present the content shows the message's own text, escaped here and raw in
        // the preview, instead of the unsupported text.
        QCOMPARE(content.value(QStringLiteral("text")).toString(), "Type the &lt;code&gt;"_s);
        QCOMPARE(content.value(QStringLiteral("textPreview")).toString(), "Type the <code>"_s);

        // A failed answer clears the URL.
        QVERIFY(captcha->updateImageUrl({APIResult::InvalidId, QStringLiteral("https://c.example/j.png")}));
        // The failed answer brought a URL of its own, j.png, which must not be taken over. That
        // update returned true because the stored URL went from i.png to empty.
        QVERIFY(captcha->imageUrl().isEmpty());
        // The URL is already empty, so a second failure changes nothing and reports false.
        QVERIFY(!captcha->updateImageUrl({APIResult::InvalidId, QString()}));
    }

    void fixedTextsOfTheOtherKinds()
    {
        const Entry deleted(MessageEntry::create(ghostOf(MessageEntry::Deleted, QStringLiteral("gone"), kBoldWhole)));
        // The flags make no difference to a fixed text, so even HTML combined with SingleLine
        // gives the same words.
        QCOMPARE(deleted->displayText(MessageEntry::Html | MessageEntry::SingleLine), "This message was deleted"_s);
        QCOMPARE(deleted->textForReply(), "This message was deleted"_s);
        // It keeps what it was built with, and shows none of it.
        QCOMPARE(deleted->textEntities().size(), 1);
        const Entry contact(MessageEntry::create(ghostOf(MessageEntry::Contact)));
        QCOMPARE(contact->displayText(MessageEntry::Html), "Contact"_s);
        QCOMPARE(contact->textForReply(), "Contact"_s);
        const Entry unsupported(MessageEntry::create(ghostOf(MessageEntry::Sticker, QStringLiteral("x"))));
        QCOMPARE(unsupported->displayText(MessageEntry::Html), "Unsupported message type"_s);
        // An unsupported entry shows a text but offers none for a reply, unlike the deleted and
        // contact entries above.
        QVERIFY(unsupported->textForReply().isEmpty());
        QVERIFY(unsupported->commentsReferenceUrl().isEmpty());
        QVERIFY(unsupported->thumbnail().isEmpty());
        QVERIFY(!unsupported->hasAttachment());
        QVERIFY(!unsupported->isEditable());
    }

    // The records of attachment data travel through variants.
    void attachmentRecordsAreMetatypes()
    {
        AttachmentData data;
        data.messageId = 3;
        data.filePath = {APIResult::Ok, QStringLiteral("/.chats/1/a.txt")};
        // A failed answer is included because the result has to survive the trip as well as the
        // value.
        data.thumbnail = {APIResult::InvalidId, QByteArray()};
        // Putting a record into a QVariant and taking it out again yields a default-constructed
        // one if the types do not match, so the fields are compared afterwards.
        const AttachmentData back = QVariant::fromValue(data).value<AttachmentData>();
        QCOMPARE(back.messageId, qint64(3));
        QCOMPARE(back.filePath, data.filePath);
        QCOMPARE(back.thumbnail.result, APIResult::InvalidId);
        const ImageData image {4, {APIResult::Ok, QStringLiteral("https://c.example/i.png")}};
        QCOMPARE(QVariant::fromValue(image).value<ImageData>().imageUrl, image.imageUrl);
    }
};

// As the class with Q_OBJECT is declared in this .cpp file, the moc output is included after it,
// where the class is complete.
ZORBEL_TEST(TstMessageEntry)
#include "tst_message_entry.moc"
