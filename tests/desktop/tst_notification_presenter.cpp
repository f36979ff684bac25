/*
 * Gives a NotificationPresenter a chat id and a message id and checks the popup it derives: title,
 * one line of text, highlight ranges as JSON and the link to open. Each test builds a PopupScene
 * before the presenter, because the presenter takes its content from the scene's repositories and
 * fake message store. The content is built once both ids are known, in either order, and again
 * when a requested message arrives or messageChanged names it. Ranges include their begin and
 * exclude their end, and a leading "Alice: " moves the message's own ranges right by 7.
 */
#include "links/app_link_service.h"
#include "notification_fixture.h"
#include "presenters/notification_presenter.h"
#include "records/chat.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include "core/utils/text/text_entity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace notification_presenter_test {

// The group chat 7 with Alice and a single chat 8 with her.
class PopupScene : public NotificationFixture
{
public:
    PopupScene() : NotificationFixture("notification-presenter-test"_s)
    {
        // A single chat is titled with the contact's name, so its lines carry no sender prefix;
        // the tests use chat 8 when ranges must stay unshifted.
        auto *single = makeChat(8, Chat::SingleChat, true);
        single->setName("Alice"_s);
        fixture.repositories().addChat(single);
    }

    // The entities as JSON values, compared by structure rather than by key order.
    static QJsonArray entities(const NotificationPresenter &presenter)
    {
        // Empty or invalid bytes also parse to an empty array. A test that expects no data at all
        // has to compare the raw bytes, as the preferences test does.
        return QJsonDocument::fromJson(presenter.messageTextEntitiesData()).array();
    }

    static QJsonArray entitiesOf(const QList<TextEntity> &list)
    {
        // Expected ranges pass through the same serialiser and parser as the actual ones, so both
        // sides have the same fields and number forms.
        return QJsonDocument::fromJson(TextEntity::listToJson(list, TextEntity::Compact)).array();
    }

    static TextEntity highlight(int begin, int end)
    {
        // The coloured stretch used for the sender's name, for links and for descriptions of
        // messages without text.
        return TextEntity::createCustomEntity("Highlight", begin, end, {});
    }

    // A text message 100 + id of chatId from Alice with its entities' JSON.
    QSharedPointer<MessageEntry> addText(qint64 messageId, qint64 chatId, const QString &text,
                                         const QByteArray &entities = "[]")
    {
        auto entry = textEntry(messageId, chatId, 50, text);
        // The entities are handed on exactly as given, which lets badTextsGiveOneLine pass ranges
        // that do not fit the text.
        entry->updateText({CoreApi::APIResult::Ok, text}, {CoreApi::APIResult::Ok, entities});
        messages->addEntry(entry);
        return entry;
    }
};

} // namespace notification_presenter_test

// One popup's content over the chat and contact repositories of the fake core and the fake message
// repository: the title and avatar of the chat, the line with its highlight ranges in UTF-16
// positions, and the link a click opens.
class TstNotificationPresenter : public QObject
{
    Q_OBJECT

    using PopupScene = notification_presenter_test::PopupScene;

private slots:
    void groupTextLeadsWithTheSendersName()
    {
        PopupScene scene;
        // A bold "b" at 2 and a link over "x.io"; the name "Alice: " is 7 units long.
        const QList<TextEntity> own {TextEntity(TextEntity::Bold, 2, 3), TextEntity(TextEntity::InlineUrl, 4, 8)};
        // With the prefix the bold range 2 to 3 becomes 9 to 10, and the link 4 to 8 becomes 11 to
        // 15 and turns into a plain highlight.
        scene.addText(11, 7, "a b x.io"_s, TextEntity::listToJson(own, TextEntity::Compact));
        NotificationPresenter presenter;
        presenter.setChatId(7);
        presenter.setMessageId(11);
        QCOMPARE(presenter.chatName(), "Team"_s);
        QCOMPARE(presenter.messageText(), "Alice: a b x.io"_s);
        // The link is only coloured: a click on the popup opens the chat.
        QCOMPARE(PopupScene::entities(presenter),
                 PopupScene::entitiesOf({PopupScene::highlight(0, 7), TextEntity(TextEntity::Bold, 9, 10),
                                         PopupScene::highlight(11, 15)}));
        QCOMPARE(presenter.callbackUrl(), AppLinkService::makeChatUrl(7));
    }

    // A notice names who did it in its own words: the group's popup does not lead with the name
    // as well ("Alice: Alice started a conference call").
    void aGroupNoticeDoesNotNameItsSenderTwice()
    {
        PopupScene scene;
        MessageEntry::GhostDataType ghost = incomingGhost(14, 7, 50, MessageEntry::Service);
        ghost.serviceMessageType.result = CoreApi::APIResult::Ok;
        ghost.serviceMessageType.type = CoreApi::ServiceMessageType::ConferenceCallStarted;
        scene.messages->addEntry(QSharedPointer<MessageEntry>(MessageEntry::create(ghost)));
        NotificationPresenter presenter;
        presenter.setChatId(7);
        presenter.setMessageId(14);
        QCOMPARE(presenter.messageText(), "Alice started a conference call"_s);
    }

    void singleChatKeepsTheTextAsItIs()
    {
        PopupScene scene;
        const QList<TextEntity> own {TextEntity(TextEntity::Italic, 0, 2)};
        // An emoji is two UTF-16 units: the italic range covers it alone.
        scene.addText(12, 8, QStringLiteral("\U0001F600 hi"), TextEntity::listToJson(own, TextEntity::Compact));
        NotificationPresenter presenter;
        presenter.setChatId(8);
        presenter.setMessageId(12);
        QCOMPARE(presenter.messageText(), QStringLiteral("\U0001F600 hi"));
        // Without a prefix nothing shifts, so the message's own list is expected back unchanged.
        QCOMPARE(PopupScene::entities(presenter), PopupScene::entitiesOf(own));
    }

    void anImageIsOneHighlightedDescription()
    {
        PopupScene scene;
        // The entry has no text of its own, so whatever follows the name is a description supplied
        // for the image type.
        scene.messages->addEntry(textEntry(13, 7, 50, QString(), MessageEntry::Image));
        NotificationPresenter presenter;
        presenter.setChatId(7);
        presenter.setMessageId(13);
        const QString line = presenter.messageText();
        // The wording is left open: the line only has to start with the 7-unit prefix and go on
        // after it.
        QVERIFY2(line.startsWith("Alice: "_s) && line.size() > 7, qPrintable(line));
        // One range runs over name and description together, not two ranges side by side.
        QCOMPARE(PopupScene::entities(presenter), PopupScene::entitiesOf({PopupScene::highlight(0, line.size())}));
    }

    void anUnknownSenderIsWaitedFor()
    {
        PopupScene scene;
        scene.fixture.addContact(51, "Bob"_s);
        auto entry = textEntry(14, 7, 51, "hello"_s);
        scene.messages->addEntry(entry);
        NotificationPresenter presenter;
        presenter.setChatId(7);
        presenter.setMessageId(14);
        // A sender who cannot be resolved yet does not hold the popup back: the text shows without
        // a name, and a wait for contact 51 on message 14 is recorded.
        QCOMPARE(presenter.messageText(), "hello"_s);
        QCOMPARE(scene.messages->waits, (QList<QPair<qint64, qint64>> {{51, 14}}));

        scene.fixture.repositories().addContact(51, "Bob"_s);
        // Attached after the first text was built, so the count of 1 is the rebuild alone.
        QSignalSpy texts(&presenter, &NotificationPresenter::messageTextChanged);
        emit scene.messages->messageChanged(14);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(presenter.messageText(), "Bob: hello"_s);
        // The range follows the actual name: "Bob: " is 5 units long, not 7.
        QCOMPARE(PopupScene::entities(presenter), PopupScene::entitiesOf({PopupScene::highlight(0, 5)}));
    }

    void anUncachedMessageIsAskedFor()
    {
        PopupScene scene;
        NotificationPresenter presenter;
        presenter.setChatId(8);
        presenter.setMessageId(15);
        QCOMPARE(presenter.messageText(), QString());
        // The fake store records a request as the message id and its callback, and answers nothing
        // by itself; the test plays the answer by calling the callback.
        QCOMPARE(scene.messages->messageRequests.size(), 1);
        QCOMPARE(scene.messages->messageRequests.first().first, 15);
        scene.messages->messageRequests.first().second(15, textEntry(15, 8, 50, "late"_s));
        QTRY_COMPARE(presenter.messageText(), "late"_s);
    }

    void theMessageBeforeTheChatIsBuiltWithTheChat()
    {
        PopupScene scene;
        scene.addText(16, 8, "first"_s);
        NotificationPresenter presenter;
        presenter.setMessageId(16);
        // Message 16 is already in the store, so the line is empty for want of a chat, not of a
        // message. Setting the chat afterwards must be enough to fill it.
        QCOMPARE(presenter.messageText(), QString());
        presenter.setChatId(8);
        QCOMPARE(presenter.messageText(), "first"_s);
    }

    void aChatOfIdZeroStillOpensALink()
    {
        PopupScene scene;
        NotificationPresenter presenter;
        // Going through chat 5 first makes the step to 0 a real change, so the link's signal has
        // something to report.
        presenter.setChatId(5);
        QSignalSpy links(&presenter, &NotificationPresenter::callbackUrlChanged);
        presenter.setChatId(0);
        QCOMPARE(links.count(), 1);
        QCOMPARE(presenter.chatName(), QString());
        QCOMPARE(presenter.callbackUrl(), AppLinkService::makeChatUrl(0));
        // The comparison before this one would also hold if both links were empty, so the link
        // itself is checked as well.
        QVERIFY(!presenter.callbackUrl().isEmpty());
    }

    void thePreferencesHideTheContent()
    {
        PopupScene scene;
        scene.addText(17, 7, "secret"_s,
                      TextEntity::listToJson({TextEntity(TextEntity::Bold, 0, 6)}, TextEntity::Compact));
        // Each half sets its preferences before it makes its own presenter, so the test says
        // nothing about a change while a popup is shown.
        scene.settings.setShowPreviewInNotification(false);
        NotificationPresenter hidden;
        hidden.setChatId(7);
        hidden.setMessageId(17);
        QCOMPARE(hidden.messageText(), NotificationPresenter::hiddenPreviewText());
        // The bold range over "secret" must go with the text, since a range would reveal its
        // length. The bytes are empty, not an empty JSON list.
        QCOMPARE(hidden.messageTextEntitiesData(), QByteArray());

        scene.settings.setShowPreviewInNotification(true);
        // The preview is switched back on first, so the missing "Alice: " comes from the author
        // setting alone.
        scene.settings.setShowAuthorInNotification(false);
        NotificationPresenter anonymous;
        anonymous.setChatId(7);
        anonymous.setMessageId(17);
        QCOMPARE(anonymous.messageText(), "secret"_s);
    }

    // What other clients may send: the line stays one plain line with ranges inside it.
    void badTextsGiveOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("entities");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("ranges");

        const auto json
            = [](const QList<TextEntity> &list) { return TextEntity::listToJson(list, TextEntity::Compact); };
        // Every row is shown in the group chat, so each expected list starts with the highlight of
        // "Alice: ", from 0 to 7.
        const QByteArray prefix = json({PopupScene::highlight(0, 7)});
        // Each of the three characters becomes one blank, which keeps the length and so the ranges
        // valid. QStringLiteral keeps the NUL inside the text; a conversion from a plain C string
        // would stop there.
        QTest::newRow("line breaks, NUL and a tab")
            << QStringLiteral("a\nb\0c\td") << QByteArray("[]") << "Alice: a b c d"_s << prefix;
        QTest::newRow("markup stays text")
            << "<b>x</b>&amp;"_s << QByteArray("[]") << "Alice: <b>x</b>&amp;"_s << prefix;
        QTest::newRow("right-to-left override")
            << QStringLiteral("\u202Eabc") << QByteArray("[]") << QStringLiteral("Alice: \u202Eabc") << prefix;
        // For the 3 units of "abc", 1 to 40 and -2 to 1 do not fit and are dropped whole, not
        // clipped. 0 to 2 and 1 to 3 fit and survive as 7 to 9 and 8 to 10, although they overlap.
        const QByteArray outside
            = TextEntity::listToJson({TextEntity(TextEntity::Bold, 1, 40), TextEntity(TextEntity::Bold, -2, 1),
                                      TextEntity(TextEntity::Bold, 0, 2), TextEntity(TextEntity::Italic, 1, 3)},
                                     TextEntity::Compact);
        QTest::newRow("ranges past the end, negative, overlapping")
            << "abc"_s << outside << "Alice: abc"_s
            << json({PopupScene::highlight(0, 7), TextEntity(TextEntity::Bold, 7, 9),
                     TextEntity(TextEntity::Italic, 8, 10)});
        const QString longText = QString(192, QLatin1Char('x')) + QStringLiteral("\U0001F600\U0001F600");
        // 7 + 192 units, then a pair that would end at 201: the line stops before it.
        QTest::newRow("cut before a pair")
            << longText << QByteArray("[]") << "Alice: "_s + QString(192, QLatin1Char('x')) << prefix;
        // Without a pair at the edge the line is filled to the limit: 7 + 193 = 200 units, with no
        // mark added for the cut.
        QTest::newRow("100 kB") << QString(100 * 1024, QLatin1Char('y')) << QByteArray("[]")
                                << "Alice: "_s + QString(193, QLatin1Char('y')) << prefix;
    }

    void badTextsGiveOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, entities);
        QFETCH(QString, line);
        QFETCH(QByteArray, ranges);
        PopupScene scene;
        scene.addText(18, 7, text, entities);
        NotificationPresenter presenter;
        presenter.setChatId(7);
        presenter.setMessageId(18);
        QCOMPARE(presenter.messageText(), line);
        // The limit covers the whole line, sender's name included, so the room left for the
        // message shrinks as the name grows.
        QVERIFY(presenter.messageText().size() <= NotificationPresenter::kMaxTextLength);
        QCOMPARE(PopupScene::entities(presenter), QJsonDocument::fromJson(ranges).array());
    }
};

ZORBEL_TEST(TstNotificationPresenter)

#include "tst_notification_presenter.moc"
