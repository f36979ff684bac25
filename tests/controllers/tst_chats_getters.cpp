/*
 * Asks the chats API about single messages and checks both halves of each answer, the result code
 * and the value. One table maps a getter's name to a call and flattens the answer into a code and
 * a variant, so that a single data-driven test can cover getters of different types. The other
 * tests send their own messages and follow a reply, a sticker, resizes and the read state through
 * several calls. They share one session and the text message sent in initTestCase, so that has to
 * succeed first. API calls go through onCore, which fills local variables that are read as soon as
 * it returns.
 */
#include "core_log_capture.h"
#include "test_registry.h"
#include "tst_chats_events_support.h"

#include <QtTest>

#include <functional>

using CoreApi::APIResult;
using CoreApi::MessageDeliveryStatus;
using CoreApi::StartResizeDownloadingResult;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

using Api = CoreApi::ChatsGeneratedInterface;

// Far beyond the ids of these tests' messages.
constexpr qint64 kChatsGettersUnknownMessage = 987654321;

// One answer with its type erased: getters returning strings, numbers, dates and flags all fit the
// same function signature and the same test columns.
struct Read
{
    // Starts as a failure, so a Read that was never filled cannot satisfy a row that expects Ok.
    APIResult result = APIResult::InvalidId;
    QVariant value;
};

// Serves the getters whose value can be compared as it is. Enumerations, structures and lists are
// reduced by hand in the table below.
template<typename Value> Read readOf(const CoreApi::ApiValueResult<Value> &answer)
{
    // The variant keeps the value's own type, which is why the expected column spells its types
    // out, such as qint64(0) for a size and QByteArray() for a thumbnail.
    return {answer.result, QVariant::fromValue(answer.value)};
}

// Each getter's answer, its value as a variant.
Read readGetter(Api &chats, const QString &getter, qint64 id)
{
    // Built on the first call and kept for later rows. The keys are the names used in the getter
    // column, so a getter added here is tested only once a row names it.
    static const QHash<QByteArray, std::function<Read(Api &, qint64)>> getters {
        {"type",
         [](Api &c, qint64 m) {
             // Enumerations become int here and in the rows, so both sides of the comparison hold
             // the same plain type.
             const auto r = c.getMessageType(m);
             return Read {r.result, int(r.value)};
         }},
        {"text", [](Api &c, qint64 m) { return readOf(c.getMessageText(m)); }},
        {"entities", [](Api &c, qint64 m) { return readOf(c.getMessageTextEntities(m)); }},
        {"data", [](Api &c, qint64 m) { return readOf(c.getMessageData(m)); }},
        {"date",
         [](Api &c, qint64 m) {
             // The moment of sending cannot be written into a row beforehand, so only the validity
             // of the date is kept: true for a real message, false for an unknown one.
             const auto r = c.getMessageDateTime(m);
             return Read {r.result, r.value.isValid()};
         }},
        {"destruction", [](Api &c, qint64 m) { return readOf(c.getMessageDestructionDateTime(m)); }},
        {"file name", [](Api &c, qint64 m) { return readOf(c.getMessageContentFileName(m)); }},
        {"file size", [](Api &c, qint64 m) { return readOf(c.getMessageContentFileSize(m)); }},
        {"mime type", [](Api &c, qint64 m) { return readOf(c.getMessageMimeType(m)); }},
        {"progress", [](Api &c, qint64 m) { return readOf(c.getMessageFileProgress(m)); }},
        {"chat", [](Api &c, qint64 m) { return readOf(c.getMessageChatId(m)); }},
        {"contact", [](Api &c, qint64 m) { return readOf(c.getMessageContactId(m)); }},
        {"status",
         [](Api &c, qint64 m) {
             const auto r = c.getMessageDeliveryStatus(m);
             return Read {r.result, int(r.value)};
         }},
        {"content",
         [](Api &c, qint64 m) {
             const auto r = c.getMessageContentState(m);
             return Read {r.result, int(r.value)};
         }},
        {"edited", [](Api &c, qint64 m) { return readOf(c.getMessageEditedFlag(m)); }},
        {"edited date", [](Api &c, qint64 m) { return readOf(c.getMessageEditedDateTime(m)); }},
        {"forwarded", [](Api &c, qint64 m) { return readOf(c.getMessageForwardedFlag(m)); }},
        {"reply", [](Api &c, qint64 m) { return readOf(c.getMessageReplyId(m)); }},
        {"card contact", [](Api &c, qint64 m) { return readOf(c.getContactMessageContactId(m)); }},
        {"thumbnail", [](Api &c, qint64 m) { return readOf(c.getMessageThumbnail(m)); }},
        {"info",
         [](Api &c, qint64 m) {
             // Of the whole structure only the text is compared. The sticker test below reads
             // another of its fields.
             const auto r = c.getMessageInfo(m);
             return Read {r.result, r.value.text};
         }},
        {"resizes",
         [](Api &c, qint64 m) {
             // Only the number of resizes is kept, so a refused request shows as 0.
             const auto r = c.getImageMessageResizes(m);
             return Read {r.result, int(r.value.size())};
         }},
        {"new device",
         [](Api &c, qint64 m) {
             const auto r = c.getMessageNewDeviceInfo(m);
             return Read {r.result, r.value.deviceName};
         }},
    };
    // A name without an entry yields an empty std::function, and calling that throws
    // std::bad_function_call. A misspelt getter in a row therefore breaks the run instead of
    // comparing as a wrong value.
    return getters.value(getter.toLatin1())(chats, id);
}

} // namespace

// What the application reads of one message through alice's chats API, and the read state and
// resize downloads it asks for.
class TstChatsGetters : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests, and when it fails Qt Test runs none of them. That is why
    // they use session_, chats_ and text_ without checking them again.
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        // Has to come before the pointer is used. When no session could be made, the session's own
        // reason becomes the failure text.
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        // The same wording is expected by the text, data and info rows, so a change here has to be
        // made there too.
        text_ = zorbel::test::bobSends(*session_, QStringLiteral("Read every field of me"));
        QVERIFY(text_ != 0);
    }

    // The getter column is a key of the table in readGetter, and known chooses between bob's text
    // and an id that no message has. Row names may differ from the getter, as with "no reply",
    // which asks "reply".
    void eachGetterAnswersByTheModelsCode_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariant>("value");
        // An invalid date, expected with Ok from a message that has no such date and with
        // InvalidId from an unknown one. The result code is what tells the two cases apart.
        const QVariant noDate = QVariant::fromValue(QDateTime());
        const int ok = int(APIResult::Ok);
        const int invalid = int(APIResult::InvalidId);
        // bob's text: what a text message has, and has not.
        QTest::newRow("type") << "type" << true << ok << QVariant(int(CoreApi::MessageType::Incoming));
        QTest::newRow("text") << "text" << true << ok << QVariant(QStringLiteral("Read every field of me"));
        QTest::newRow("data") << "data" << true << ok << QVariant(QStringLiteral("Read every field of me"));
        QTest::newRow("date") << "date" << true << ok << QVariant(true);
        QTest::newRow("destruction") << "destruction" << true << ok << noDate;
        QTest::newRow("file name") << "file name" << true << ok << QVariant(QString());
        QTest::newRow("file size") << "file size" << true << ok << QVariant(qint64(0));
        QTest::newRow("mime type") << "mime type" << true << ok
                                   << QVariant(QByteArrayLiteral("com.zorbel.textmessage"));
        // A placeholder and not the expected value: the test swaps "@chat" and "@bob" for the
        // session's ids before comparing. No row can therefore expect either of these words as a
        // real text.
        QTest::newRow("chat") << "chat" << true << ok << QVariant(QStringLiteral("@chat"));
        QTest::newRow("contact") << "contact" << true << ok << QVariant(QStringLiteral("@bob"));
        QTest::newRow("edited") << "edited" << true << ok << QVariant(false);
        QTest::newRow("edited date") << "edited date" << true << ok << noDate;
        QTest::newRow("forwarded") << "forwarded" << true << ok << QVariant(false);
        QTest::newRow("no reply") << "reply" << true << ok << QVariant(qint64(0));
        QTest::newRow("info") << "info" << true << ok << QVariant(QStringLiteral("Read every field of me"));
        // Asked of the wrong kind: the model's code 5 is no Ok.
        QTest::newRow("resizes of a text") << "resizes" << true << invalid << QVariant(0);
        // The empty device name comes with InvalidId here, while the empty file name above comes
        // with Ok: lacking a file is a normal answer for a text, being asked for a device is not.
        QTest::newRow("new device of a text") << "new device" << true << invalid << QVariant(QString());
        // An unknown message: every value empty.
        const QList<QPair<const char *, QVariant>> empty {{"type", int(CoreApi::MessageType::Incoming)},
                                                          {"text", QString()},
                                                          {"entities", QByteArray()},
                                                          {"data", QString()},
                                                          {"date", false},
                                                          {"destruction", noDate},
                                                          {"file name", QString()},
                                                          {"file size", qint64(0)},
                                                          {"mime type", QByteArray()},
                                                          {"progress", qint64(0)},
                                                          {"chat", qint64(0)},
                                                          {"contact", qint64(0)},
                                                          {"status", 0},
                                                          {"content", 0},
                                                          {"edited", false},
                                                          {"edited date", noDate},
                                                          {"forwarded", false},
                                                          {"reply", qint64(0)},
                                                          {"card contact", qint64(0)},
                                                          {"thumbnail", QByteArray()},
                                                          {"info", QString()},
                                                          {"resizes", 0},
                                                          {"new device", QString()}};
        // Each getter in the table gets a row here, including those without a row for bob's text,
        // such as "thumbnail" and "progress". The prefix keeps the names apart, so "type" and
        // "unknown: type" can be picked singly. Both of those expect Incoming as the value, and
        // only the code differs.
        for (const auto &row : empty)
            QTest::newRow(qPrintable(QStringLiteral("unknown: ") + QLatin1String(row.first)))
                << QString::fromLatin1(row.first) << false << invalid << row.second;
    }

    // Runs once for each row, resolves the placeholders, asks the getter on the core and compares
    // the code and then the value.
    void eachGetterAnswersByTheModelsCode()
    {
        QFETCH(QString, getter);
        QFETCH(bool, known);
        QFETCH(int, result);
        QFETCH(QVariant, value);
        // Known only once the session is up.
        if (value.type() == QVariant::String && value.toString() == QLatin1String("@chat"))
            value = QVariant(session_->aliceChat());
        else if (value.type() == QVariant::String && value.toString() == QLatin1String("@bob"))
            value = QVariant(session_->bobContact());
        // Declared outside the lambda, which fills it by reference. The comparisons stay on the
        // test's side, because QCOMPARE leaves only the function it stands in when it fails.
        Read read;
        session_->onCore([&] { read = readGetter(*chats_, getter, known ? text_ : kChatsGettersUnknownMessage); });
        QCOMPARE(int(read.result), result);
        QCOMPARE(read.value, value);
    }

    // Follows one reply through two states: while the answered message exists, its id is returned,
    // and after its removal -1. The "no reply" row expects 0 instead, so a caller can tell
    // "answers nothing" from "answers something no longer here".
    void aReplyNamesTheMessageItAnswers()
    {
        const qint64 answered = zorbel::test::bobSends(*session_, QStringLiteral("Answer this"));
        QVERIFY(answered != 0);
        CoreApi::SendOptions options;
        options.replyToMessageId = answered;
        const ChatsSession::Sent sent = session_->sendText(session_->aliceChat(), QStringLiteral("Done"), options);
        QCOMPARE(int(sent.result), int(CoreApi::SendMessageResult::Ok));
        CoreApi::Int64Result reply;
        session_->onCore([&] { reply = chats_->getMessageReplyId(sent.messageId); });
        QCOMPARE(int(reply.result), int(APIResult::Ok));
        QCOMPARE(reply.value, answered);
        // Gone from this device, the answered message is no longer found: -1, still Ok.
        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        // The removal and the second read share one step on the core. The read overwrites reply,
        // so the checks below see the new answer and not the one already compared.
        session_->onCore([&] {
            messages->removeChatMessages(session_->aliceChat(), {answered});
            reply = chats_->getMessageReplyId(sent.messageId);
        });
        QCOMPARE(int(reply.result), int(APIResult::Ok));
        QCOMPARE(reply.value, qint64(-1));
    }

    // Sends a sticker and reads it back by two ways, the data getter and the message info.
    void aStickersDataIsItsText()
    {
        // The list has to be taken before sending, because awaitNewMessage is given it to tell the
        // new message from those already in the chat.
        const QList<qint64> known = session_->messagesOf(session_->privateChat());
        const QString sticker = QStringLiteral("{\"pack\":7,\"sticker\":3}");
        session_->onCore([&] { chats_->sendChatSticker(session_->privateChat(), sticker); });
        const qint64 id = session_->awaitNewMessage(session_->privateChat(), known);
        QVERIFY(id != 0);
        CoreApi::StringResult data;
        CoreApi::MessageInfoResult info;
        session_->onCore([&] {
            data = chats_->getMessageData(id);
            info = chats_->getMessageInfo(id);
        });
        QCOMPARE(int(data.result), int(APIResult::Ok));
        // Compared as a whole string, so even a reordering of the JSON fields on the way would
        // fail here.
        QCOMPARE(data.value, sticker);
        QCOMPARE(int(info.result), int(APIResult::Ok));
        QCOMPARE(info.value.messageMimeType, int(CoreApi::MessageMimeType::StickerMessage));
    }

    // A wrong kind and an unknown message both come back as InvalidId. The logged code 5 is the
    // only trace of the difference, so the line itself is checked.
    void theWrongKindIsLoggedWithTheModelsCode()
    {
        // The capture has to exist before the call whose line it is to hold.
        CoreLogCapture log;
        CoreApi::ImageMessageResizesResult resizes;
        session_->onCore([&] { resizes = chats_->getImageMessageResizes(text_); });
        QCOMPARE(int(resizes.result), int(APIResult::InvalidId));
        QVERIFY(resizes.value.isEmpty());
        // Exactly one line: one refused call may neither stay silent nor report twice.
        QCOMPARE(log.linesHolding({QStringLiteral("unhandled result type 5")}).size(), 1);
    }

    // Sets up a voice message in the private chat and an image from bob, then asks for three
    // downloads that must each be refused for a different reason.
    void resizeDownloadsAreMapped()
    {
        // A voice message has no resizes at all.
        const QString voice = session_->putFile(QStringLiteral("/voice-note.ogg"), QByteArray(512, 'v'));
        QVERIFY(!voice.isEmpty());
        const QList<qint64> notes = session_->messagesOf(session_->privateChat());
        session_->onCore([&] { chats_->sendChatVoiceMessage(session_->privateChat(), voice, QString()); });
        const qint64 voiceMessage = session_->awaitNewMessage(session_->privateChat(), notes);
        QVERIFY(voiceMessage != 0);

        // Taken just before bob sends, and from alice's chat with him, since the voice message
        // above went to another chat.
        const QList<qint64> known = session_->messagesOf(session_->aliceChat());
        QVERIFY(!session_->bob()
                     .command(op("send_image",
                                 {{QStringLiteral("chat"), double(session_->bobChat())},
                                  {QStringLiteral("name"), QStringLiteral("getters.jpg")},
                                  {QStringLiteral("width"), 600},
                                  {QStringLiteral("height"), 400}}),
                              3 * kStallMs)
                     .isEmpty());
        const qint64 image = session_->awaitNewMessage(session_->aliceChat(), known);
        QVERIFY(image != 0);
        CoreApi::ImageMessageResizesResult resizes;
        session_->onCore([&] { resizes = chats_->getImageMessageResizes(image); });
        QCOMPARE(int(resizes.result), int(APIResult::Ok));
        // Without this check an empty list would make the number asked for below 0, and the
        // refusal would no longer be about going past the last resize.
        QVERIFY(!resizes.value.isEmpty());

        // All three start as Ok, the one answer none of them may end with, so a call that did not
        // run cannot pass.
        StartResizeDownloadingResult ofVoice = StartResizeDownloadingResult::Ok;
        StartResizeDownloadingResult pastTheLast = StartResizeDownloadingResult::Ok;
        StartResizeDownloadingResult ofUnknown = StartResizeDownloadingResult::Ok;
        // Resizes are numbered from 0, so the list's size is the first number out of range: with
        // two resizes, 0 and 1 exist and 2 is asked for. The voice and unknown requests use 0, the
        // lowest number, so that the message and not the number is what gets refused.
        session_->onCore([&] {
            ofVoice = chats_->startResizeDownloading(voiceMessage, 0);
            pastTheLast = chats_->startResizeDownloading(image, qint8(resizes.value.size()));
            ofUnknown = chats_->startResizeDownloading(kChatsGettersUnknownMessage, 0);
        });
        QCOMPARE(int(ofVoice), int(StartResizeDownloadingResult::NotImageMessage));
        QCOMPARE(int(pastTheLast), int(StartResizeDownloadingResult::InvalidResizeNumber));
        QCOMPARE(int(ofUnknown), int(StartResizeDownloadingResult::InvalidId));
    }

    // Marks messages read in three ways: through a later message of her own, again on one already
    // read, and on an id that does not exist.
    void readingFollowsTheIncomingMessages()
    {
        const qint64 earlier = zorbel::test::bobSends(*session_, QStringLiteral("Read me through yours"));
        QVERIFY(earlier != 0);
        // Pins the state before marking. Without it, a message that arrived as Read would let the
        // check further down pass for nothing.
        QCOMPARE(statusOf(earlier), MessageDeliveryStatus::Delivered);
        // Marking her own answer marks what she answered.
        const ChatsSession::Sent own = session_->sendText(session_->aliceChat(), QStringLiteral("Seen it"));
        QCOMPARE(int(own.result), int(CoreApi::SendMessageResult::Ok));
        // The id passed is that of her own message, yet the status checked next is the one of
        // bob's earlier text.
        session_->onCore([&] { chats_->setMessageReadStatus(own.messageId, true); });
        QCOMPARE(statusOf(earlier), MessageDeliveryStatus::Read);

        // Already read: nothing to do, nothing to say.
        CoreLogCapture log;
        // The capture starts after the first marking, so only this call and the next can add lines
        // to it.
        session_->onCore([&] { chats_->setMessageReadStatus(earlier, true); });
        QCOMPARE(statusOf(earlier), MessageDeliveryStatus::Read);
        QVERIFY(log.linesHolding({QStringLiteral("setMessageReadStatus failed")}).isEmpty());
        session_->onCore([&] { chats_->setMessageReadStatus(kChatsGettersUnknownMessage, true); });
        // The unknown id must leave one line. This also shows that the capture does see such
        // failures, which gives the empty result above its meaning.
        QCOMPARE(log.linesHolding({QStringLiteral("setMessageReadStatus failed")}).size(), 1);
    }

private:
    // The qualified name is needed, because this method hides the free function of the same name
    // inside the class.
    MessageDeliveryStatus statusOf(qint64 messageId) { return zorbel::test::statusOf(*session_, messageId); }

    // Obtained from ChatsSession::instance() and not deleted by this class.
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    // 0 means no message, the value bobSends returns when the text did not come.
    qint64 text_ = 0;
};

ZORBEL_TEST(TstChatsGetters)
#include "tst_chats_getters.moc"
