/*
 * Checks how a chat presenter keeps the composer's draft in step with the core, and what it sends
 * on for texts, replies and edits, with the real chat service running over a fake core. A typical
 * test puts chat 5 into the repositories, binds a presenter to it, calls the presenter and then
 * reads the recorded core calls. Changes in the other direction are played as core callbacks and
 * counted as change signals of the presenter. Core calls arrive asynchronously, so a test waits
 * for the expected count, or sends a marker call through the same service before it asserts that
 * something did not happen. The second test class adds a message repository whose entries and
 * answers the test controls, because reply and edit previews come from there.
 */
#include "entries/message_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tst_chat_presenter_fixture.h"

#include "core/utils/text/text_entity.h"

#include <QSignalSpy>
#include <QTest>

using namespace chat_presenter_test;

namespace chat_presenter_draft_test {

// Builds the map the editor hands to the presenter, with the same four keys the presenter returns.
// Ids are wrapped in Int64 and 0 stands for none. The reply id comes before the edit id here,
// while a Draft initializer takes the edit id third and the reply id fourth, so the two are easy
// to swap.
QVariantMap draftMap(const QString &text, qint64 replyId = 0, qint64 editId = 0, const QByteArray &entities = {})
{
    return {{"text"_s, text},
            {"textEntities"_s, entities},
            {"replyId"_s, QVariant::fromValue(Int64(replyId))},
            {"editId"_s, QVariant::fromValue(Int64(editId))}};
}

// The core's change of the chat's draft, as it reaches the repository; true once the repository
// has announced it.
bool coreDraftChanged(PresenterWorld &world, qint64 chatId, const QString &text, int type = 0, qint64 messageId = 0)
{
    CoreApi::ChatDraftV2 draft;
    draft.text = text;
    draft.type = type;
    draft.messageId = messageId;
    // The spy has to exist before the callback is emitted, or an announcement made at once would
    // be missed.
    QSignalSpy announced(world.repositories.chats(), &ChatRepository::chatDraftChanged);
    world.chatsArea()->emitCallback("callbackChatDraftChanged", {chatId, QVariant::fromValue(draft)});
    // The wait succeeds only on a signal that arrives while it runs. If the announcement came
    // during the emit, the wait uses up its five seconds and the count then still gives true.
    return announced.wait(5000) || announced.count() == 1;
}

// What the core was last asked to store as the chat's draft.
CoreApi::ChatDraftV2 storedDraft(PresenterWorld &world)
{
    // Argument 0 of the recorded call is the chat id and argument 1 the draft. Taking the last
    // call requires that one was recorded, so callers first wait for the count or settle.
    return world.chatsArea()->calls("updateChatDraftV2Struct"_s).last().arguments.at(1).value<CoreApi::ChatDraftV2>();
}

// A call after the ones under test on the same road: once the core has it, they have arrived too.
bool settle(PresenterWorld &world)
{
    // The count is taken before the request, so a marker left by an earlier settle in the same
    // test cannot end this wait too soon.
    const int before = world.chatsArea()->callCount("setMessageReadStatus"_s);
    world.service.requestSetMessageReadStatus(1);
    return QTest::qWaitFor([&] { return world.chatsArea()->callCount("setMessageReadStatus"_s) > before; }, 5000);
}

// A text message of the chat as the message repository caches it, loaded unless told otherwise.
QSharedPointer<MessageEntry> textEntry(qint64 messageId, const QString &text, CoreApi::MessageType direction,
                                       bool forwarded = false, const QByteArray &entities = {}, bool loaded = true)
{
    // Each field carries an Ok result, as if the core had answered it. The contact id 9 is what
    // the reply tests expect back as the sender, and chat 5 is the one they bind. An entry that is
    // not marked loaded still gives its sender, but the presenter leaves its text out of the
    // draft.
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.type = MessageEntry::Text;
    ghost.chatId = {CoreApi::APIResult::Ok, 5};
    ghost.contactId = {CoreApi::APIResult::Ok, 9};
    ghost.text = {CoreApi::APIResult::Ok, text};
    ghost.textEntities = {CoreApi::APIResult::Ok, entities};
    ghost.messageType = {CoreApi::APIResult::Ok, direction};
    ghost.forwarded = {CoreApi::APIResult::Ok, forwarded};
    QSharedPointer<MessageEntry> entry(MessageEntry::create(ghost));
    if (loaded)
        entry->markLoaded();
    return entry;
}

// Chat 5 bound to the presenter, its record holding the draft.
void bindWithDraft(PresenterWorld &world, ChatPresenter &presenter, const Draft &draft)
{
    // The draft is put on the record before the presenter is bound, so it is there from the first
    // read and no core notice is involved. In the Draft initializers of the tests the third value
    // is the edit id and the fourth the reply id: {"x", {}, 12, 33} edits message 12 and replies
    // to 33.
    Chat *chat = makeChat(5, Chat::GroupChat, true);
    chat->setDraft(draft);
    world.repositories.addChat(chat);
    presenter.setChatId(5);
}

} // namespace chat_presenter_draft_test

using namespace chat_presenter_draft_test;

// The composer's side of the chat presenter over the fake core: the draft written once per change
// and its echo skipped, foreign drafts taken over, replies, and texts sent and edited.
class TstChatPresenterDraft : public QObject
{
    Q_OBJECT

private slots:
    void theDraftReadsAsAMap()
    {
        PresenterWorld world;
        Chat *chat = makeChat(5, Chat::GroupChat, true);
        const QByteArray bold = TextEntity::listToJson({{TextEntity::Bold, 0, 2}}, TextEntity::Compact);
        chat->setDraft({"hi there"_s, bold, 0, 0});
        world.repositories.addChat(chat);
        ChatPresenter presenter;
        // Before a chat is bound the map is empty, without even the four fixed keys.
        QVERIFY(presenter.draft().isEmpty());
        presenter.setChatId(5);
        const QVariantMap map = presenter.draft();
        // QVariantMap keeps its keys sorted, so the expected list is alphabetical. The exact
        // comparison also shows that no preview keys appear when both ids are 0.
        QCOMPARE(map.keys(), QStringList({"editId"_s, "replyId"_s, "text"_s, "textEntities"_s}));
        QCOMPARE(map.value("text"_s).toString(), "hi there"_s);
        QCOMPARE(map.value("textEntities"_s).toByteArray(), bold);
        QCOMPARE(map.value("replyId"_s).value<Int64>().value(), 0);
        QCOMPARE(map.value("editId"_s).value<Int64>().value(), 0);
    }

    void twoEqualDraftsAreWrittenOnceAndTheEchoIsSkipped()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // The spy starts after binding, so signals caused by setting the chat are not counted.
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        presenter.setDraft(draftMap("hel"_s));
        presenter.setDraft(draftMap("hel"_s));
        // Settling comes before the count, because a wrong second write could still be on its way
        // and a count of 1 would then prove nothing.
        QVERIFY(settle(world));
        QCOMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 1);
        QCOMPARE(storedDraft(world).text, "hel"_s);
        QVERIFY(coreDraftChanged(world, 5, "hel"_s));
        QCOMPARE(draftChanged.count(), 0);
    }

    // The presenter cannot tell its echo from another device's change: the first notice after a
    // write is taken as the echo, whatever it carries; the next is compared.
    void aForeignChangeBeforeTheEchoIsTakenAsTheEcho()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        presenter.setDraft(draftMap("mine"_s));
        QVERIFY(coreDraftChanged(world, 5, "theirs"_s));
        QCOMPARE(draftChanged.count(), 0);
        // The skip was used up by "theirs", so this notice is compared. It carries the text the
        // presenter itself wrote last, hence no signal; "later" differs and gives the first one.
        QVERIFY(coreDraftChanged(world, 5, "mine"_s));
        QCOMPARE(draftChanged.count(), 0);
        QVERIFY(coreDraftChanged(world, 5, "later"_s));
        QCOMPARE(draftChanged.count(), 1);
        QCOMPARE(presenter.draft().value("text"_s).toString(), "later"_s);
        // Another chat's notices are not this presenter's.
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true));
        // The helper returns true because the repository announces the change of chat 6. The
        // presenter, bound to chat 5, must leave its count at 1.
        QVERIFY(coreDraftChanged(world, 6, "elsewhere"_s));
        QCOMPARE(draftChanged.count(), 1);
    }

    // A write to chat 5 leaves one echo outstanding. If that survived the switch to chat 6, the
    // first real change there would be swallowed, and the same text written to chat 6 would be
    // taken for unchanged.
    void rebindingForgetsTheSkips()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        presenter.setDraft(draftMap("for five"_s));
        presenter.setChatId(6);
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        QVERIFY(coreDraftChanged(world, 6, "six"_s));
        QCOMPARE(draftChanged.count(), 1);
        // The previous chat's draft is forgotten too: writing it here is a change.
        presenter.setDraft(draftMap("for five"_s));
        QVERIFY(settle(world));
        // One write went to chat 5 before the switch and one to chat 6 after it, both with the
        // same text. The chat id of the last call tells them apart.
        QCOMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 2);
        QCOMPARE(world.chatsArea()->calls("updateChatDraftV2Struct"_s).last().arguments.at(0).toLongLong(), 6);
    }

    // Qt Test pairs this function with the test of the same name without "_data" and runs that
    // once per row. The expected type is 1 for a reply, 2 for an edit and 0 for neither. An Int64,
    // an int and a string of digits are accepted as ids; "abc" or a list reads as 0, and the draft
    // is then stored as plain text.
    void idsOfTheMapAreReadSafely_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("messageId");
        QTest::newRow("Int64 reply") << "replyId"_s << QVariant::fromValue(Int64(7)) << 1 << qint64(7);
        QTest::newRow("int edit") << "editId"_s << QVariant(12) << 2 << qint64(12);
        QTest::newRow("digits") << "replyId"_s << QVariant("44"_s) << 1 << qint64(44);
        QTest::newRow("text where an id belongs") << "replyId"_s << QVariant("abc"_s) << 0 << qint64(0);
        QTest::newRow("a list where an id belongs") << "editId"_s << QVariant(QVariantList {1, 2}) << 0 << qint64(0);
        QTest::newRow("missing") << "nothing"_s << QVariant(5) << 0 << qint64(0);
    }

    void idsOfTheMapAreReadSafely()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(qint64, messageId);
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // The map holds just the text and the key under test, so entities and the other id are
        // absent. The text must be written whatever becomes of the id.
        presenter.setDraft({{"text"_s, "x"_s}, {key, value}});
        QTRY_COMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 1);
        QCOMPARE(storedDraft(world).type, type);
        QCOMPARE(storedDraft(world).messageId, messageId);
        QCOMPARE(storedDraft(world).text, "x"_s);
    }

    void aReplyKeepsTheTextAndDropsAnEdit()
    {
        PresenterWorld world;
        Chat *chat = makeChat(5, Chat::GroupChat, true);
        chat->setDraft({"half written"_s, {}, 0, 0});
        world.repositories.addChat(chat);
        ChatPresenter presenter;
        presenter.setChatId(5);
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        // Setting a reply writes the whole draft again. The text comes from the draft already
        // held, so "half written" goes back to the core together with type 1 and message 33.
        presenter.setDraftReplyMessageId(33);
        QTRY_COMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 1);
        QCOMPARE(storedDraft(world).text, "half written"_s);
        QCOMPARE(storedDraft(world).type, 1);
        QCOMPARE(storedDraft(world).messageId, 33);
        // Not counted as the presenter's own: the change reaches the editor.
        QVERIFY(coreDraftChanged(world, 5, "half written"_s, 1, 33));
        QCOMPARE(draftChanged.count(), 1);
        QCOMPARE(presenter.draft().value("replyId"_s).value<Int64>().value(), 33);

        // The core now turns the draft into an edit of message 12. Its text belongs to that
        // message, so the reply to 34 that follows must start with empty text and entities instead
        // of carrying "old words" along.
        QVERIFY(coreDraftChanged(world, 5, "old words"_s, 2, 12));
        presenter.setDraftReplyMessageId(34);
        QTRY_COMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 2);
        QCOMPARE(storedDraft(world).text, QString());
        QCOMPARE(storedDraft(world).textEntities, QByteArray());
        QCOMPARE(storedDraft(world).type, 1);
        QCOMPARE(storedDraft(world).messageId, 34);
    }

    // Each row gives a chat in which the user may not write, for a different reason. With
    // kNotAMember the user is left out of the member list, which then holds the peer alone.
    void noReplyWhereSendingIsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<int>("selfRole");
        QTest::addColumn<bool>("deviceBot");
        QTest::newRow("closed for the user") << int(Chat::GroupChat) << true << int(Chat::Excluded) << false;
        QTest::newRow("blocked peer") << int(Chat::SingleChat) << true << kNotAMember << false;
        QTest::newRow("broadcast without admin rights") << int(Chat::Channel) << false << int(Chat::User) << false;
        QTest::newRow("device bot") << int(Chat::Private) << true << kNotAMember << true;
    }

    void noReplyWhereSendingIsRefused()
    {
        QFETCH(int, type);
        QFETCH(bool, encrypted);
        QFETCH(int, selfRole);
        QFETCH(bool, deviceBot);
        PresenterWorld world;
        // The last argument blocks the peer in every row, though just the single chat row is named
        // after it. The chat is not free to join in any of them.
        QVERIFY(addChatOfKind(world, Chat::Type(type), encrypted, false, selfRole, deviceBot, true));
        ChatPresenter presenter;
        // This call comes before a chat is bound and must write nothing either. The same request
        // is repeated after binding, and the zero count below covers both.
        presenter.setDraftReplyMessageId(33);
        presenter.setChatId(5);
        presenter.setDraftReplyMessageId(33);
        QVERIFY(settle(world));
        QCOMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), 0);
    }

    void textsGoToTheServiceWithTheChat()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        const QByteArray bold = TextEntity::listToJson({{TextEntity::Bold, 2, 4}}, TextEntity::Compact);
        presenter.sendTextMessage("one"_s);
        presenter.sendTextMessage("two"_s, bold);
        presenter.sendTextMessage("three"_s, bold, "callback");
        presenter.sendTextMessage("four"_s, bold, "callback", 9);
        // Blank text is dropped even with entities and a reply id, so five sends give four core
        // calls. The edit with message id 0 is dropped in the same way, which leaves one edit.
        presenter.sendTextMessage(" \t "_s, bold, {}, 9);
        presenter.editTextMessage("  hi"_s, bold, 12);
        presenter.editTextMessage("ignored"_s, bold, 0);
        QVERIFY(settle(world));
        const QList<FakeCoreObject::Call> sent = world.chatsArea()->calls("sendChatMessageV2"_s);
        QCOMPARE(sent.size(), 4);
        // The recorded arguments are chat, text, entities and replied message, with 0 where no
        // reply was given. The "callback" argument of the third and fourth send does not show up
        // among them.
        QCOMPARE(sent.at(0).arguments, QVariantList({qint64(5), "one"_s, QByteArray(), qint64(0)}));
        QCOMPARE(sent.at(1).arguments, QVariantList({qint64(5), "two"_s, bold, qint64(0)}));
        QCOMPARE(sent.at(2).arguments, QVariantList({qint64(5), "three"_s, bold, qint64(0)}));
        QCOMPARE(sent.at(3).arguments, QVariantList({qint64(5), "four"_s, bold, qint64(9)}));
        const QList<FakeCoreObject::Call> edited = world.chatsArea()->calls("editMessageV2"_s);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().arguments.at(0).toLongLong(), 12);
        QCOMPARE(edited.first().arguments.at(1).toString(), "hi"_s);
        // Trimming moves the entities along with the text. Two leading blanks are cut from "  hi",
        // so the bold that began at 2 now begins at 0, on the "h".
        QCOMPARE(TextEntity::listFromJson(edited.first().arguments.at(2).toByteArray()).first().begin, 0);
    }

    void withoutAChatServiceNothingIsWritten()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // The root is cleared after binding, so the presenter keeps chat 5 but finds no service
        // when it is next used. This works because the service is looked up at the call, not held
        // from construction.
        ClientRoot::clear();
        // What binding the chat asked of the fake core may still be logging on its worker.
        world.kit.settle();
        LogCapture log(kPresenterLog);
        presenter.setDraft(draftMap("hi"_s));
        presenter.sendTextMessage("hi"_s);
        presenter.editTextMessage("hi"_s, {}, 3);
        presenter.setDraftReplyMessageId(4);
        QCOMPARE(log.lines.filter("ChatPresenter"_s),
                 QStringList({"\"ChatPresenter\" setDraft Chat service is not available!"_s,
                              "\"ChatPresenter\" sendTextMessage Chat service is not available!"_s,
                              "\"ChatPresenter\" editTextMessage Chat service is not available!"_s,
                              "\"ChatPresenter\" setDraftReplyMessageId Chat service is not available!"_s}));
        // No write happened, so the next notice is not skipped as its echo.
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        QVERIFY(coreDraftChanged(world, 5, "elsewhere"_s));
        QCOMPARE(draftChanged.count(), 1);
    }

    // The folder is common to the presenters, but its change signal is not: the instance that was
    // set emits, once for two equal values, and the other stays silent. Code that shows the folder
    // of one presenter gets no signal when it is changed through another. Neither a chat nor a
    // service is needed for this.
    void theFileFolderIsSharedByEveryPresenter()
    {
        ChatPresenter first;
        ChatPresenter second;
        QSignalSpy firstChanged(&first, &ChatPresenter::chooseFilesFolderChanged);
        QSignalSpy secondChanged(&second, &ChatPresenter::chooseFilesFolderChanged);
        first.setChooseFilesFolder("/home/ann/Pictures"_s);
        first.setChooseFilesFolder("/home/ann/Pictures"_s);
        QCOMPARE(second.chooseFilesFolder(), "/home/ann/Pictures"_s);
        QCOMPARE(firstChanged.count(), 1);
        QCOMPARE(secondChanged.count(), 0);
        second.setChooseFilesFolder(QString());
        QCOMPARE(first.chooseFilesFolder(), QString());
    }
};

// The draft's reply and edit keys from the message repository's entries, and opening a message
// for edit.
class TstChatPresenterDraftEntries : public QObject
{
    Q_OBJECT

private slots:
    void aLoadedReplyShowsItsSenderAndText()
    {
        PresenterWorld world;
        // Declared after the world and before the presenter, so on leaving the test the presenter
        // is destroyed first, then the message repository, then the world.
        RegisteredMessageRepository messages;
        messages->addEntry(textEntry(33, "see you\nat nine"_s, CoreApi::MessageType::Incoming));
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"ok"_s, {}, 0, 33});
        const QVariantMap map = presenter.draft();
        QCOMPARE(map.value("replySenderId"_s).value<Int64>().value(), 9);
        // The line break in the message has become a blank, so the text fits on one line. The
        // entry was already loaded, and the empty list of loads below shows that no further load
        // was asked for.
        QCOMPARE(map.value("replyText"_s).toString(), "see you at nine"_s);
        QVERIFY(!map.contains("editTextPreview"_s));
        QVERIFY(messages->loads.isEmpty());
    }

    void aReplyStillLoadingIsAnnouncedOnceItHasLoaded()
    {
        PresenterWorld world;
        RegisteredMessageRepository messages;
        const QSharedPointer<MessageEntry> reply
            = textEntry(33, "later"_s, CoreApi::MessageType::Incoming, false, {}, false);
        messages->addEntry(reply);
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"ok"_s, {}, 0, 33});
        QVariantMap map = presenter.draft();
        QCOMPARE(map.value("replySenderId"_s).value<Int64>().value(), 9);
        QVERIFY(!map.contains("replyText"_s));
        presenter.draft();
        // Each read of the draft asks again for the load as long as the entry is not loaded, so
        // two reads give two requests.
        QCOMPARE(messages->loads, (QList<qint64> {33, 33}));
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        emit messages->messageChanged(34);
        QCOMPARE(draftChanged.count(), 0);
        // The entry is marked loaded before the change is emitted, because the presenter announces
        // the draft for a loaded reply. A change of message 34 meant nothing to it, and after this
        // one notice further changes of 33 do not announce the draft again.
        reply->markLoaded();
        emit messages->messageChanged(33);
        // Read twice, connected once: one notice.
        QCOMPARE(draftChanged.count(), 1);
        QCOMPARE(presenter.draft().value("replyText"_s).toString(), "later"_s);
        emit messages->messageChanged(33);
        QCOMPARE(draftChanged.count(), 1);
    }

    // The first read lacks the keys; the message arrives after it, is announced, and the next read
    // has them.
    void messagesNotCachedAreAskedForAndAnnounced()
    {
        PresenterWorld world;
        RegisteredMessageRepository messages;
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"x"_s, {}, 12, 33});
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        QCOMPARE(presenter.draft().size(), 4);
        QCOMPARE(messages->messageRequests.size(), 2);
        // The reply is asked for before the edit, which the test relies on when it answers the
        // requests by index.
        QCOMPARE(messages->messageRequests.at(0).first, 33);
        QCOMPARE(messages->messageRequests.at(1).first, 12);
        const QSharedPointer<MessageEntry> reply = textEntry(33, "the question"_s, CoreApi::MessageType::Incoming);
        // The entry goes into the repository before the request is answered. The announcement
        // makes the editor read the draft again, and that read must find the message there.
        messages->addEntry(reply);
        messages->messageRequests.at(0).second(33, reply);
        QTRY_COMPARE(draftChanged.count(), 1);
        const QSharedPointer<MessageEntry> edited = textEntry(12, "my words"_s, CoreApi::MessageType::Sent);
        messages->addEntry(edited);
        messages->messageRequests.at(1).second(12, edited);
        QTRY_COMPARE(draftChanged.count(), 2);
        const QVariantMap map = presenter.draft();
        QCOMPARE(map.value("replyText"_s).toString(), "the question"_s);
        QCOMPARE(map.value("editTextPreview"_s).toString(), "my words"_s);
        // Still two requests: the last read found both messages in the repository and asked for
        // nothing.
        QCOMPARE(messages->messageRequests.size(), 2);
    }

    // The core answers a message it does not know without an entry; announcing that would make the
    // editor read the draft and ask again, without end.
    void aMessageTheCoreDoesNotKnowIsNotAnnounced()
    {
        PresenterWorld world;
        RegisteredMessageRepository messages;
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"x"_s, {}, 0, 33});
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        presenter.draft();
        QCOMPARE(messages->messageRequests.size(), 1);
        messages->messageRequests.first().second(33, {});
        QVERIFY(settle(world));
        // Events are processed once more so that an announcement queued by the empty answer would
        // be delivered before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(draftChanged.count(), 0);
    }

    void idsThatNameNoMessageAddNoKeys_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<qint64>("editId");
        QTest::newRow("none") << qint64(0) << qint64(0);
        QTest::newRow("the editor's none") << qint64(-1) << qint64(-1);
        QTest::newRow("not cached") << qint64(77) << qint64(78);
    }

    void idsThatNameNoMessageAddNoKeys()
    {
        QFETCH(qint64, replyId);
        QFETCH(qint64, editId);
        PresenterWorld world;
        RegisteredMessageRepository messages;
        // Entries really exist under the ids 0 and -1. The missing keys therefore show that the
        // presenter does not look these ids up, and not merely that nothing was found.
        messages->addEntry(textEntry(0, "zero"_s, CoreApi::MessageType::Sent));
        messages->addEntry(textEntry(-1, "minus one"_s, CoreApi::MessageType::Sent));
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"x"_s, {}, editId, replyId});
        QCOMPARE(presenter.draft().keys(), QStringList({"editId"_s, "replyId"_s, "text"_s, "textEntities"_s}));
        QVERIFY(messages->loads.isEmpty());
    }

    void theEditPreviewIsTheTextsFirstThousandUnits()
    {
        PresenterWorld world;
        RegisteredMessageRepository messages;
        QString text;
        // 150 lines of ten units make 1500, well over the limit. Unit 1000 is the line break of
        // the hundredth line; it becomes a blank and stays, so the preview is exactly 1000 long
        // and is not trimmed at its end.
        for (int line = 0; line < 150; ++line)
            text += "123456789\n"_s;
        messages->addEntry(textEntry(12, text, CoreApi::MessageType::Sent));
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {text, {}, 12, 0});
        const QString preview = presenter.draft().value("editTextPreview"_s).toString();
        QCOMPARE(preview.size(), 1000);
        QCOMPARE(preview, text.left(1000).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    void withoutAMessageRepositoryTheDraftHasItsFourKeys()
    {
        PresenterWorld world;
        ChatPresenter presenter;
        bindWithDraft(world, presenter, {"x"_s, {}, 12, 33});
        // What binding the chat asked of the fake core may still be logging on its worker.
        world.kit.settle();
        LogCapture log(kPresenterLog);
        // The draft has both a reply and an edit id, and each lookup logs on its own. That is why
        // one read accounts for the first two of the four expected lines.
        QCOMPARE(presenter.draft().size(), 4);
        presenter.openMessageForEdit(12);
        emit presenter.messageDisplayed(12);
        QCOMPARE(log.lines.filter("ChatPresenter"_s),
                 QStringList({"\"ChatPresenter\" draft Message repository is not available!"_s,
                              "\"ChatPresenter\" draft Message repository is not available!"_s,
                              "\"ChatPresenter\" openMessageForEdit Message repository is not available!"_s,
                              "\"ChatPresenter\" onMessageDisplayed Message repository is not available!"_s}));
    }

    void onlyTheUsersOwnTextsOpenForEdit_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<bool>("opened");
        QTest::newRow("sent here") << qint64(40) << true;
        QTest::newRow("sent from another device") << qint64(41) << true;
        QTest::newRow("incoming") << qint64(42) << false;
        QTest::newRow("forwarded") << qint64(43) << false;
        QTest::newRow("not cached") << qint64(44) << false;
        QTest::newRow("id 0") << qint64(0) << false;
    }

    void onlyTheUsersOwnTextsOpenForEdit()
    {
        QFETCH(qint64, messageId);
        QFETCH(bool, opened);
        PresenterWorld world;
        RegisteredMessageRepository messages;
        const QByteArray bold = TextEntity::listToJson({{TextEntity::Bold, 0, 4}}, TextEntity::Compact);
        messages->addEntry(textEntry(40, "mine"_s, CoreApi::MessageType::Sent, false, bold));
        messages->addEntry(textEntry(41, "mine"_s, CoreApi::MessageType::SentFromOtherDevice, false, bold));
        messages->addEntry(textEntry(42, "theirs"_s, CoreApi::MessageType::Incoming));
        messages->addEntry(textEntry(43, "passed on"_s, CoreApi::MessageType::Sent, true));
        ChatPresenter presenter;
        // The chat starts with typed text and a reply to message 7. Opening a message for edit
        // replaces all of it: the stored draft has the message's text and entities, and type 2
        // with its id in place of the reply.
        bindWithDraft(world, presenter, {"typing"_s, {}, 0, 7});
        QSignalSpy draftChanged(&presenter, &ChatPresenter::draftChanged);
        presenter.openMessageForEdit(messageId);
        QVERIFY(settle(world));
        QCOMPARE(world.chatsArea()->callCount("updateChatDraftV2Struct"_s), opened ? 1 : 0);
        // The refused rows end here, since no draft was stored and reading the last one would fail
        // on an empty list.
        if (!opened)
            return;
        const CoreApi::ChatDraftV2 stored = storedDraft(world);
        QCOMPARE(stored.text, "mine"_s);
        QCOMPARE(stored.textEntities, bold);
        QCOMPARE(stored.type, 2);
        QCOMPARE(stored.messageId, messageId);
        // The change comes back as a foreign one, with the edit's preview for the header.
        QVERIFY(coreDraftChanged(world, 5, "mine"_s, 2, messageId));
        QCOMPARE(draftChanged.count(), 1);
        QCOMPARE(presenter.draft().value("editTextPreview"_s).toString(), "mine"_s);
    }

    // No chat is bound, and the displayed ids are one cached message and one unknown. Neither may
    // lead to a load or a core call.
    void aDisplayedTextStartsNothing()
    {
        PresenterWorld world;
        RegisteredMessageRepository messages;
        messages->addEntry(textEntry(40, "mine"_s, CoreApi::MessageType::Sent));
        ChatPresenter presenter;
        emit presenter.messageDisplayed(40);
        emit presenter.messageDisplayed(41);
        QVERIFY(settle(world));
        // The single recorded call is the marker that settle itself sent.
        QCOMPARE(world.chatsArea()->calls().size(), 1);
        QVERIFY(messages->loads.isEmpty());
    }
};

// The moc include at the end is needed because both Q_OBJECT classes are defined in a .cpp file.
// Qt Test finds the private slots to run through the meta-object code it brings in.
ZORBEL_TEST(TstChatPresenterDraft)
ZORBEL_TEST(TstChatPresenterDraftEntries)
#include "tst_chat_presenter_draft.moc"
