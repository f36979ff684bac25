/*
 * Checks how ChatService prepares texts and passes message and chat requests to a recording fake
 * of the chats area. The static trimming is tried directly on rows of text and entities; sending
 * and editing then show the trimmed text and moved entities going through the core's entity search
 * and on to delivery. Requests to the core run later, in the order they were made, so a test waits
 * for the last call it expects before it reads the recorded ones. Refusals with a direct delegate
 * are heard at once and are checked without waiting.
 */
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/attachment_data.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/utils/text/text_entity.h"

#include <QTest>

namespace chat_service_messages_test {

using Entities = QList<TextEntity>;

QByteArray json(const Entities &entities)
{
    return TextEntity::listToJson(entities, TextEntity::Compact);
}

// Type, begin and end of each entity, the part of an entity that trimming moves.
QList<QVector<int>> ranges(const QByteArray &json)
{
    QList<QVector<int>> result;
    for (const TextEntity &entity : TextEntity::listFromJson(json))
        result.append({int(entity.type), entity.begin, entity.end});
    return result;
}

// Entities wrapped in an object with a version field. Trimming does not move ranges in this form:
// the bytes either pass untouched or are dropped whole, as the edge rows below show.
QByteArray versionTwo()
{
    return R"({"version":2,"entities":[{"type":"bold","begin":0,"end":2}]})";
}

ChatService::ChatsApiSource messagesAreaOf(FakeCoreKit &kit)
{
    return [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; };
}

} // namespace chat_service_messages_test

using namespace chat_service_messages_test;

// The chat service's texts: the trimming that moves the entities with the text, sending and editing
// through the core's chats area, the read mark and the unread counter.
class TstChatServiceMessages : public QObject
{
    Q_OBJECT

private slots:
    void trimMessageMovesTheEntities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entities");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QList<QVector<int>>>("expected");
        const int bold = TextEntity::Bold;
        const int url = TextEntity::InlineUrl;
        // Two leading blanks go, so both ends move back by two: 2..4 becomes 0..2. The trailing
        // blanks do not affect the range.
        QTest::newRow("bold over the word")
            << "  hi  "_s << json({{TextEntity::Bold, 2, 4}}) << "hi"_s << QList<QVector<int>> {{bold, 0, 2}};
        // The tab and U+3000 take one UTF-16 unit each. The range 0..4 moves by two to -2..2, and
        // its start is clipped to 0.
        QTest::newRow("tab and ideographic space")
            << "\t\u3000hi\u3000"_s << json({{TextEntity::Bold, 0, 4}}) << "hi"_s << QList<QVector<int>> {{bold, 0, 2}};
        // The range covers only the "h" at index 2, so it stays one unit long after the move: 2..3
        // becomes 0..1.
        QTest::newRow("next line, line and paragraph separators")
            << "\u0085\u2028hi\u2029"_s << json({{TextEntity::Bold, 2, 3}}) << "hi"_s
            << QList<QVector<int>> {{bold, 0, 1}};
        // Bold covers nothing but removed blanks, so no range is left and the entity disappears.
        // The link moves from 2..4 to 0..2.
        QTest::newRow("only the leading blanks marked")
            << "  hi"_s << json({{TextEntity::Bold, 0, 2}, {TextEntity::InlineUrl, 2, 4}}) << "hi"_s
            << QList<QVector<int>> {{url, 0, 2}};
        // One leading blank goes. Bold 1..40 moves to 0..39 and is cut at the text's length, 2;
        // the link 9..12 moves to 8..11, wholly past the end, and is dropped.
        QTest::newRow("a range past the text is clipped or dropped")
            << " hi "_s << json({{TextEntity::Bold, 1, 40}, {TextEntity::InlineUrl, 9, 12}}) << "hi"_s
            << QList<QVector<int>> {{bold, 0, 2}};
        // Not white space: the zero-width space and a lone surrogate stay, as the user wrote them.
        QTest::newRow("zero-width space and lone surrogate")
            << ("\u200B "_s + QChar(0xD800) + " "_s) << json({{TextEntity::Bold, 2, 3}})
            << ("\u200B "_s + QChar(0xD800)) << QList<QVector<int>> {{bold, 2, 3}};
    }

    void trimMessageMovesTheEntities()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entities);
        QFETCH(QString, trimmed);
        QFETCH(QList<QVector<int>>, expected);
        // Both arguments are changed in place, so the fetched locals hold the outcome.
        ChatService::trimMessage(&text, &entities);
        QCOMPARE(text, trimmed);
        QCOMPARE(ranges(entities), expected);
    }

    // The entities are compared byte for byte here, not by their ranges: when no blank is removed,
    // the input must come back exactly as given, even if it cannot be read as a list.
    void trimMessageEdges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entities");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QByteArray>("trimmedEntities");
        const QByteArray bold = json({{TextEntity::Bold, 0, 2}});
        QTest::newRow("nothing to trim keeps the bytes") << "hi"_s << bold << "hi"_s << bold;
        QTest::newRow("nothing to trim keeps version 2") << "hi"_s << versionTwo() << "hi"_s << versionTwo();
        QTest::newRow("nothing to trim keeps malformed bytes")
            << "hi"_s << QByteArray("{not json") << "hi"_s << QByteArray("{not json");
        // One trailing blank is enough to lose these entities, although the range 0..2 would not
        // have had to move. What counts is whether the text changed.
        QTest::newRow("version 2 trimmed comes back empty") << "hi "_s << versionTwo() << "hi"_s << QByteArray();
        QTest::newRow("malformed trimmed comes back empty")
            << " hi"_s << QByteArray("{not json") << "hi"_s << QByteArray();
    }

    void trimMessageEdges()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entities);
        QFETCH(QString, trimmed);
        QFETCH(QByteArray, trimmedEntities);
        ChatService::trimMessage(&text, &entities);
        QCOMPARE(text, trimmed);
        QCOMPARE(entities, trimmedEntities);
    }

    void whiteSpaceOnlyBecomesNull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << "   "_s;
        // Every class that QChar::isSpace counts.
        QTest::newRow("controls") << "\t\n\x0B\x0C\r"_s;
        QTest::newRow("no-break, next line and ogham") << "\u00A0\u0085\u1680"_s;
        QTest::newRow("separators") << "\u2000\u200A\u2028\u2029\u202F\u205F\u3000"_s;
    }

    void whiteSpaceOnlyBecomesNull()
    {
        QFETCH(QString, text);
        // An entity over the first character shows that no range outlives the text it belonged to.
        QByteArray entities = json({{TextEntity::Bold, 0, 1}});
        ChatService::trimMessage(&text, &entities);
        // Null is stricter than empty: an emptied but non-null string would fail here.
        QVERIFY(text.isNull());
        QVERIFY(entities.isEmpty());
    }

    void sendTrimsAndLetsTheCoreFindEntities()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        // The mention covers "@alice" at 5..11. Two leading blanks go, which makes it 3..9, and
        // the contact id 42 has to survive the move.
        const QByteArray mention = json({TextEntity::createContactMention(5, 11, 42)});
        service.requestSendChatMessage(7, "  hi @alice \n"_s, mention, "button", 90);
        // The send is the last step, so once it has been counted the entity search is already on
        // record and can be read without another wait.
        QTRY_COMPARE(kit.chatsManager()->callCount("sendChatMessageV2"_s), 1);
        const QVariantList found = kit.chatsManager()->calls("findTextEntitiesV2"_s).first().arguments;
        QCOMPARE(found.at(0).toString(), "hi @alice"_s);
        const QList<TextEntity> moved = TextEntity::listFromJson(found.at(1).toByteArray());
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().begin, 3);
        QCOMPARE(moved.first().end, 9);
        QCOMPARE(moved.first().mentionedContactId(), 42);
        // The callback data stays behind: the core hears chat, text, entities and the reply id.
        QCOMPARE(kit.chatsManager()->calls("sendChatMessageV2"_s).first().arguments,
                 QVariantList({qint64(7), "hi @alice"_s, found.at(1), qint64(90)}));
    }

    void sendWithoutAnythingToTrimKeepsTheBytes()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        // A text of 1048576 letters with no blank at either end must arrive whole. As nothing is
        // trimmed, the version 2 entities keep their bytes on the way to the core too.
        QString big(1 << 20, u'a');
        service.requestSendChatMessage(7, big, versionTwo(), {}, 0);
        QTRY_COMPARE(kit.chatsManager()->callCount("sendChatMessageV2"_s), 1);
        const QVariantList sent = kit.chatsManager()->calls("sendChatMessageV2"_s).first().arguments;
        QCOMPARE(sent.at(1).toString(), big);
        QCOMPARE(sent.at(2).toByteArray(), versionTwo());
    }

    void nothingIsSentForWhiteSpace()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        // Blanks alone count as no text, so the entity that comes with them does not cause a send.
        service.requestSendChatMessage(7, " \u3000\t "_s, json({{TextEntity::Bold, 0, 2}}), {}, 0);
        service.requestSendChatMessage(7, QString(), {}, {}, 0);
        service.requestEditChatMessage("\n\n"_s, {}, 12);
        // This text is fine, but the message id is 0, which is refused just as an empty text is.
        service.requestEditChatMessage("new"_s, {}, 0);
        // Queued after them on the same thread: once it has run, the ones before would have too.
        service.requestSetMessageReadStatus(3);
        QTRY_COMPARE(kit.chatsManager()->callCount("setMessageReadStatus"_s), 1);
        QCOMPARE(kit.chatsManager()->callCount("findTextEntitiesV2"_s), 0);
        QCOMPARE(kit.chatsManager()->callCount("sendChatMessageV2"_s), 0);
        QCOMPARE(kit.chatsManager()->callCount("editMessageV2"_s), 0);
    }

    // An edit trimmed of its leading blanks moves its entities with the text and has the core find
    // the rest, as a sent text does.
    void editMovesTheEntitiesWithTheTrimmedText()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        // Bold covers "hi" at 2..4 and moves to 0..2 with the two blanks gone.
        service.requestEditChatMessage("  hi there"_s, json({{TextEntity::Bold, 2, 4}}), 12);
        QTRY_COMPARE(kit.chatsManager()->callCount("editMessageV2"_s), 1);
        const QVariantList edited = kit.chatsManager()->calls("editMessageV2"_s).first().arguments;
        QCOMPARE(edited.at(0).toLongLong(), 12);
        QCOMPARE(edited.at(1).toString(), "hi there"_s);
        QCOMPARE(ranges(edited.at(2).toByteArray()), (QList<QVector<int>> {{int(TextEntity::Bold), 0, 2}}));
        // The core searches the edited text as it does a sent one, given the moved entities.
        QCOMPARE(kit.chatsManager()->calls("findTextEntitiesV2"_s).first().arguments,
                 QVariantList({"hi there"_s, edited.at(2)}));
    }

    void readMarkAndUnreadCounterReachTheCore()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        service.requestSetMessageReadStatus(55);
        service.requestClearChatUnreadMessageCount(7);
        // Chat id 0 is passed on to the core here, unlike in forwarding and sharing, where the
        // service refuses it. Hence two calls are awaited.
        service.requestClearChatUnreadMessageCount(0);
        QTRY_COMPARE(kit.chatsManager()->callCount("clearChatUnreadMessageCount"_s), 2);
        // The caller gives only the message id; the service adds the true.
        QCOMPARE(kit.chatsManager()->calls("setMessageReadStatus"_s).first().arguments,
                 QVariantList({qint64(55), true}));
        QCOMPARE(kit.chatsManager()->calls("clearChatUnreadMessageCount"_s).at(0).arguments, QVariantList({qint64(7)}));
        QCOMPARE(kit.chatsManager()->calls("clearChatUnreadMessageCount"_s).at(1).arguments, QVariantList({qint64(0)}));
    }

    void withoutTheCoreNothingIsAsked()
    {
        FakeCoreKit kit;
        ChatService service([] { return std::shared_ptr<CoreApi::ChatsGeneratedInterface>(); });
        service.requestSendChatMessage(7, "hi"_s, {}, {}, 0);
        service.requestEditChatMessage("hi"_s, {}, 12);
        service.requestSetMessageReadStatus(3);
        service.requestClearChatUnreadMessageCount(7);
        QCoreApplication::processEvents();
        QVERIFY(kit.chatsManager()->calls().isEmpty());
    }

    void forwardAnswersTheFirstFailure_data()
    {
        // The core's results are listed in the order of the messages. The caller hears one value:
        // the first that is not Ok, or Ok if there is none.
        QTest::addColumn<QVariantList>("results");
        QTest::addColumn<int>("answer");
        const int ok = int(CoreApi::MessageForwardResult::Ok);
        const int unavailable = int(CoreApi::MessageForwardResult::ChatUnavailable);
        const int noContent = int(CoreApi::MessageForwardResult::ContentNotAvailable);
        QTest::newRow("every one forwarded") << QVariantList({ok, ok, ok}) << ok;
        QTest::newRow("the second refused") << QVariantList({ok, unavailable, ok}) << unavailable;
        // Both failures differ, so the row tells the first from the last: the result at index 0
        // wins over the one at index 1.
        QTest::newRow("the first of two failures") << QVariantList({noContent, unavailable, ok}) << noContent;
        // An empty list holds no failure to report, yet it must not pass for success, so
        // ForwardFailed is answered.
        QTest::newRow("no result at all") << QVariantList() << int(CoreApi::MessageForwardResult::ForwardFailed);
    }

    void forwardAnswersTheFirstFailure()
    {
        QFETCH(QVariantList, results);
        QFETCH(int, answer);
        FakeCoreKit kit;
        kit.chatsManager()->tell("forwardMessages"_s, results);
        ChatService service(messagesAreaOf(kit));
        QList<int> answers;
        service.requestForwardMessages(
            7, {10, 11, 12}, {this, [&](const CoreApi::MessageForwardResult &result) { answers.append(int(result)); }});
        // The whole list is compared, so three forwarded messages must yield a single answer, not
        // one each.
        QTRY_COMPARE(answers, QList<int>({answer}));
        const QVariantList forwarded = kit.chatsManager()->calls("forwardMessages"_s).first().arguments;
        // The core takes the message ids first and the target chats second, and the one chat id 7
        // travels as a list.
        QCOMPARE(forwarded.at(0).value<QList<qint64>>(), QList<qint64>({10, 11, 12}));
        QCOMPARE(forwarded.at(1).value<QList<qint64>>(), QList<qint64>({7}));
    }

    // Nothing that cannot be forwarded or shared reaches the core; a forward's caller still hears.
    void forwardAndShareRefuseMissingIds()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        QList<int> answers;
        // A direct delegate lets the answers be compared right after the calls, with no wait in
        // between.
        const auto answer = Delegate<const CoreApi::MessageForwardResult &>::direct(
            [&](const CoreApi::MessageForwardResult &result) { answers.append(int(result)); });
        // The capture has to exist before the requests, since it collects the lines they log.
        LogCapture log("com.zorbel.services.ChatService=true"_s);
        service.requestForwardMessages(0, {10}, answer);
        service.requestForwardMessages(7, {}, answer);
        service.requestShareContact(0, 9);
        service.requestShareContact(7, 0);
        // Four requests give only two answers: sharing takes no delegate, so its refusals show up
        // in the log alone.
        QCOMPARE(answers,
                 QList<int>({int(CoreApi::MessageForwardResult::ChatUnavailable),
                             int(CoreApi::MessageForwardResult::ForwardFailed)}));
        QCOMPARE(log.lines,
                 QStringList({"\"ChatService\" requestForwardMessages Chat ID is not valid!"_s,
                              "\"ChatService\" requestForwardMessages Message IDs is empty!"_s,
                              "\"ChatService\" requestShareContact Chat ID is not valid!"_s,
                              "\"ChatService\" requestShareContact Contact ID is not valid!"_s}));
        // A valid share comes last. Once it has arrived, a total of one recorded call proves that
        // none of the refused requests was merely late.
        service.requestShareContact(7, 9);
        QTRY_COMPARE(kit.chatsManager()->callCount("sendChatContactMessage"_s), 1);
        QCOMPARE(kit.chatsManager()->calls().size(), 1);
        QCOMPARE(kit.chatsManager()->calls("sendChatContactMessage"_s).first().arguments,
                 QVariantList({qint64(7), qint64(9)}));
    }

    // The core judges the ids and answers the caller's own delegate.
    void removalIsAnsweredByTheCore()
    {
        FakeCoreKit kit;
        const QList<CoreApi::MessageRemoveResultStruct> none;
        // The refusal is scripted in the fake, so the test shows the service relaying the core's
        // verdict, not judging the number of ids itself.
        kit.chatsManager()->tell(
            "removeChatMessages"_s,
            {QVariant::fromValue(CoreApi::RemoveChatMessagesResult::TooManyMessages), QVariant::fromValue(none)});
        ChatService service(messagesAreaOf(kit));
        QList<qint64> ids;
        for (qint64 id = 1; id <= 101; ++id)
            ids.append(id);
        QList<int> answers;
        service.requestRemoveChatMessages(
            7, ids,
            {this,
             [&](CoreApi::RemoveChatMessagesResult result, const QList<CoreApi::MessageRemoveResultStruct> &results) {
                 // Each answer adds two numbers, the result and the count of per-message results,
                 // so one answer reads as {TooManyMessages, 0}.
                 answers.append(int(result));
                 answers.append(results.size());
             }});
        QTRY_COMPARE(answers, QList<int>({int(CoreApi::RemoveChatMessagesResult::TooManyMessages), 0}));
        const QVariantList removed = kit.chatsManager()->calls("removeChatMessages"_s).first().arguments;
        QCOMPARE(removed.at(0).toLongLong(), 7LL);
        // All 101 ids must arrive in their order, neither cut short nor split over several calls.
        QCOMPARE(removed.at(1).value<QList<qint64>>(), ids);
    }

    void historyMuteAndDeleteReachTheCore()
    {
        FakeCoreKit kit;
        ChatService service(messagesAreaOf(kit));
        service.requestClearChatMessages(7);
        service.setChatMuted(7, true);
        service.setChatMuted(7, false);
        service.requestDeleteChat(-3);
        // Deletion was requested last, so its arrival means that the three calls before it are
        // recorded as well.
        QTRY_COMPARE(kit.chatsManager()->callCount("requestDeleteChat"_s), 1);
        QStringList names;
        QList<QVariantList> arguments;
        for (const FakeCoreObject::Call &call : kit.chatsManager()->calls()) {
            names.append(call.name);
            arguments.append(call.arguments);
        }
        // Comparing the full list of names fixes the order of the calls and also rules out any
        // extra one.
        QCOMPARE(names,
                 QStringList({"clearChatMessages"_s, "setChatMuted"_s, "setChatMuted"_s, "requestDeleteChat"_s}));
        // The negative chat id reaches the core unchanged; the service does not reject it.
        QCOMPARE(arguments, QList<QVariantList>({{qint64(7)}, {qint64(7), true}, {qint64(7), false}, {qint64(-3)}}));
    }

    // The chat service holds no captcha: the caller gets an empty image at once, after a warning.
    void captchaAnswersAnEmptyImage()
    {
        ChatService service([] { return std::shared_ptr<CoreApi::ChatsGeneratedInterface>(); });
        QList<qint64> answers;
        LogCapture log("com.zorbel.services.ChatService=true"_s);
        service.requestCaptchaData(5, IChatService::CaptchaDataDelegate::direct([&](const ImageData &image) {
                                       // The id is stored before the check on purpose of order: a
                                       // failing QVERIFY returns from this lambda only, not from
                                       // the test.
                                       answers.append(image.messageId);
                                       QVERIFY(image.imageUrl.value.isEmpty());
                                   }));
        // The image carries message id 0, not the 5 that was asked for, so the request's id is not
        // copied into the empty answer.
        QCOMPARE(answers, QList<qint64>({0}));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().endsWith("Should not be called (not applicable for this service implementation)"_s));
    }
};

ZORBEL_TEST(TstChatServiceMessages)
#include "tst_chat_service_messages.moc"
