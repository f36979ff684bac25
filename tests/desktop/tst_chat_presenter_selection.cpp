/*
 * Runs a ChatPresenter against a chat service that keeps requests instead of carrying them out,
 * and checks the selection, its flags and signals, forwarding and deleting. A test builds a
 * SelectionWorld first, which puts the services in ClientRoot, and then the presenter, so the
 * presenter is destroyed while the root is still set. It calls the presenter, looks at what the
 * service was asked, and then gives the kept answer by hand with a result of its choice. What
 * follows from an answer comes through the event loop, so the tests wait for it, or let the loop
 * run before they claim that nothing came.
 */
#include "entries/message_entry.h"
#include "fake_message_repository.h"
#include "presenters/chat_presenter.h"
#include "registry/client_root.h"
#include "self_id_contact_service.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_presenter_selection_test {

using Ids = QList<qint64>;
using CoreApi::APIResult;
using CoreApi::MessageForwardResult;
using CoreApi::RemoveChatMessagesResult;

// The chat service as far as forwarding and deleting go: each request kept with its answer, for
// the test to give.
class ForwardService : public SilentChatService
{
public:
    // One forward request as the presenter made it. The delegate is kept uncalled, so the request
    // stays pending until a test calls answer.
    struct Forward
    {
        qint64 chatId;
        Ids ids;
        Delegate<const CoreApi::MessageForwardResult &> answer;
    };
    struct Open
    {
        qint64 contactId;
        // Takes the result and the id of the opened chat, which is a different number from the
        // contact id above.
        Delegate<OpenChatResult, long long> answer;
    };
    struct Remove
    {
        qint64 chatId;
        Ids ids;
        RemoveMessagesDelegate answer;
    };

    void requestForwardMessages(qint64 chatId, QList<qint64> ids,
                                Delegate<const CoreApi::MessageForwardResult &> answer) override
    {
        forwards.append({chatId, ids, answer});
    }
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override
    {
        opens.append({contactId, answer});
    }
    // This request takes the chat id unsigned, unlike the two above. It is cast back to qint64 so
    // that tests compare one signed type everywhere.
    void requestRemoveChatMessages(quint64 chatId, QList<qint64> ids, RemoveMessagesDelegate answer) override
    {
        removes.append({qint64(chatId), ids, answer});
    }

    // The lists grow in the order of the calls, so index 0 is the first request. Check the size
    // before using at(0), which is out of range when nothing was asked.
    QList<Forward> forwards;
    QList<Open> opens;
    QList<Remove> removes;
};

// Only the own id matters to the presenter.
struct SelfOnlyContactService : SelfIdContactService
{
    // A default that is not zero, so there is an own contact to forward to. A test may overwrite
    // selfId afterwards.
    SelfOnlyContactService() { selfId = 10; }
};

// The presenter's world: the two services in the root (either can be left out) and a message
// repository the test fills.
struct SelectionWorld
{
    // Both factories capture this, so the world must stay where it was built for as long as the
    // root is set.
    explicit SelectionWorld(bool withChatService = true, bool withContactService = true)
    {
        // All four sources start empty. One that is not filled in below stays empty, which is how
        // a missing service is played.
        ClientRoot::Sources sources {{}, {}, {}, {}};
        if (withChatService)
            sources.chatService = [this] { return static_cast<IChatService *>(&service); };
        if (withContactService)
            sources.contactService = [this] { return static_cast<IContactService *>(&contacts); };
        ClientRoot::set(sources);
    }
    // The destructor's body runs before the members are destroyed, so the root lets go of the
    // services while they still exist.
    ~SelectionWorld() { ClientRoot::clear(); }

    // A message of chat 0 (the unbound presenter's) at a second of the given minute.
    void addMessage(qint64 id, MessageEntry::Type type, int second,
                    CoreApi::MessageContentState state = CoreApi::MessageContentState::Available)
    {
        MessageEntry::GhostDataType ghost;
        ghost.messageId = id;
        ghost.chatId = {APIResult::Ok, 0};
        ghost.type = type;
        ghost.text = {APIResult::Ok, QStringLiteral("text")};
        // The second is the only part of the time that differs between messages, so it alone
        // decides their order. It must lie within 0 to 59, or QTime is invalid.
        ghost.dateTime = {APIResult::Ok, QDateTime(QDate(2026, 1, 2), QTime(10, 0, second), Qt::UTC)};
        // The state counts for attachments only; a text message ignores the argument and carries
        // no attachment data.
        if (type == MessageEntry::Attachment) {
            AttachmentData data;
            data.messageId = id;
            data.filePath = {APIResult::Ok, QStringLiteral("/.chats/0/f.txt")};
            data.fileSize = {APIResult::Ok, 10};
            data.contentState = {APIResult::Ok, state};
            data.progress = {APIResult::Ok, 0};
            ghost.attachmentData = data;
        }
        messages->addEntry(QSharedPointer<MessageEntry>(MessageEntry::create(ghost)));
    }

    ForwardService service;
    SelfOnlyContactService contacts;
    RegisteredMessageRepository messages;
};

// Unwraps the ids in the order the presenter gives them, so a comparison with a list checks the
// order as well as the content.
Ids selected(const ChatPresenter &presenter)
{
    Ids ids;
    for (const QVariant &value : presenter.selectedMessages())
        ids << value.value<Int64>().value();
    return ids;
}

// Wraps plain ids as Int64 variants, the same form that selected() unwraps, for the presenter's
// calls that take a list.
QVariantList variants(const Ids &ids)
{
    QVariantList list;
    for (qint64 id : ids)
        list << QVariant::fromValue(Int64(id));
    return list;
}

// The answers are posted: once they are in, the spy holds the text once, or nothing for none.
bool shownOnce(QSignalSpy &spy, const QString &text)
{
    // An absence cannot be waited for. The event loop is run instead, so that a posted answer has
    // been delivered by the time the spy is found empty.
    if (text.isEmpty()) {
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return spy.isEmpty();
    }
    // Returns as soon as the first signal is there and gives up after 5 seconds. The text is the
    // first argument of the signal.
    return QTest::qWaitFor([&spy] { return !spy.isEmpty(); }, 5000) && spy.size() == 1
        && spy.at(0).at(0).toString() == text;
}

// The ids rise in the same order as the times the flag test gives these messages, seconds 1 to 4,
// so a list picked in id order is also in time order.
constexpr qint64 kSelectedText = 1;
constexpr qint64 kFile = 2;
constexpr qint64 kNotDownloaded = 3;
constexpr qint64 kOtherSelectedText = 4;

} // namespace chat_presenter_selection_test

using namespace chat_presenter_selection_test;

// The messages the user picks in the message view with what may be done with them, and forwarding
// and deleting through the chat service with the texts of their outcomes.
class TstChatPresenterSelection : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls a _data slot before the slot of the same name and runs that slot once per row,
    // with the columns fetched by name.
    void theFlagsFollowWhatIsSelected_data()
    {
        QTest::addColumn<Ids>("picked");
        QTest::addColumn<bool>("haveAttachment");
        QTest::addColumn<bool>("canForward");
        QTest::addColumn<bool>("canSave");
        // An empty selection may be forwarded but not saved: saving needs at least one attachment,
        // while forwarding is only held back by one that is not downloaded.
        QTest::newRow("nothing") << Ids {} << false << true << false;
        QTest::newRow("texts only") << Ids {kSelectedText, kOtherSelectedText} << false << true << false;
        QTest::newRow("text and downloaded file") << Ids {kSelectedText, kFile} << true << true << true;
        // One file still to be downloaded switches off both forwarding and saving, even with a
        // downloaded file beside it.
        QTest::newRow("and a file not downloaded")
            << Ids {kSelectedText, kFile, kNotDownloaded} << true << false << false;
        QTest::newRow("only a file not downloaded") << Ids {kNotDownloaded} << true << false << false;
    }

    void theFlagsFollowWhatIsSelected()
    {
        QFETCH(Ids, picked);
        SelectionWorld world;
        // All four messages are in the repository for each row, so the flags have to come from the
        // picked ones and not from whatever is cached.
        world.addMessage(kSelectedText, MessageEntry::Text, 1);
        world.addMessage(kFile, MessageEntry::Attachment, 2);
        world.addMessage(kNotDownloaded, MessageEntry::Attachment, 3,
                         CoreApi::MessageContentState::AvailableForDownload);
        world.addMessage(kOtherSelectedText, MessageEntry::Text, 4);
        ChatPresenter presenter;
        for (qint64 id : picked)
            presenter.addSelectedMessage(id);
        // Holds without sorting the expected list because the rows name their ids oldest first.
        QCOMPARE(selected(presenter), picked);
        QTEST(presenter.selectedMessagesHaveAttachment(), "haveAttachment");
        QTEST(presenter.canForwardSelectedMessages(), "canForward");
        QTEST(presenter.canSaveSelectedMessageAttachments(), "canSave");
        for (qint64 id : picked)
            QVERIFY(presenter.selectedMessagesContains(id));
    }

    // Oldest first whatever the clicks, two messages of one moment both kept, an id at most once,
    // and every change announced by the four signals in their order.
    void theSelectionIsOrderedByTimeAndAnnounced()
    {
        SelectionWorld world;
        // Message 7 is the latest although its id is the lowest, so sorting by id alone would
        // fail. Messages 8 and 9 share a second to make a tie.
        world.addMessage(7, MessageEntry::Text, 30);
        world.addMessage(8, MessageEntry::Text, 10);
        world.addMessage(9, MessageEntry::Text, 10);
        ChatPresenter presenter;
        QSignalSpy ids(&presenter, &ChatPresenter::selectedMessagesChanged);
        // Spies on the fourth signal of the group, while ids spies on the first. Their counts
        // together show that a change is announced through to the end.
        QSignalSpy last(&presenter, &ChatPresenter::canSaveSelectedMessageAttachmentsChanged);
        QStringList order;
        connect(&presenter, &ChatPresenter::selectedMessagesChanged, this, [&order] { order << "ids"_s; });
        connect(&presenter, &ChatPresenter::selectedMessagesHaveAttachmentChanged, this,
                [&order] { order << "attachment"_s; });
        connect(&presenter, &ChatPresenter::canForwardSelectedMessagesChanged, this,
                [&order] { order << "forward"_s; });
        connect(&presenter, &ChatPresenter::canSaveSelectedMessageAttachmentsChanged, this,
                [&order] { order << "save"_s; });
        presenter.addSelectedMessage(7);
        // A single added message sends all four signals, also those whose flag keeps its value: a
        // text leaves the attachment flag false and it is announced all the same.
        QCOMPARE(order, (QStringList {"ids"_s, "attachment"_s, "forward"_s, "save"_s}));
        presenter.addSelectedMessage(9);
        presenter.addSelectedMessage(8);
        // Picked as 7, 9, 8 but listed as 8, 9, 7: the tie at second 10 is not settled by the
        // order of picking.
        QCOMPARE(selected(presenter), (Ids {8, 9, 7}));
        presenter.addSelectedMessage(8);
        // Four calls but three announcements, because the second add of 8 found it already
        // selected.
        QCOMPARE(ids.count(), 3);
        presenter.removeSelectedMessage(9);
        QCOMPARE(selected(presenter), (Ids {8, 7}));
        // Three effective adds and one removal make four.
        QCOMPARE(last.count(), 4);
    }

    // Nothing changes, so nothing is announced.
    void aSelectionThatDoesNotChangeSaysNothing_data()
    {
        QTest::addColumn<qint64>("added");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<bool>("clear");
        // Id 55 is in no message of the repository, so it cannot be selected. The 0 in the second
        // column stands for no removal, which relies on 0 being ignored.
        QTest::newRow("not cached") << qint64(55) << qint64(0) << false;
        QTest::newRow("zero") << qint64(0) << qint64(0) << false;
        QTest::newRow("minus one") << qint64(-1) << qint64(-1) << false;
        // The message exists in the repository but was never picked, so removing it must be as
        // silent as removing an unknown id.
        QTest::newRow("remove absent") << qint64(0) << qint64(kSelectedText) << false;
        QTest::newRow("clear empty") << qint64(0) << qint64(0) << true;
    }

    void aSelectionThatDoesNotChangeSaysNothing()
    {
        QFETCH(qint64, added);
        QFETCH(qint64, removed);
        QFETCH(bool, clear);
        SelectionWorld world;
        world.addMessage(kSelectedText, MessageEntry::Text, 1);
        ChatPresenter presenter;
        QSignalSpy changed(&presenter, &ChatPresenter::selectedMessagesChanged);
        // Both calls are made in each row, also with 0; only the clearing depends on its column.
        presenter.addSelectedMessage(added);
        presenter.removeSelectedMessage(removed);
        if (clear)
            presenter.clearSelectedMessages();
        QCOMPARE(changed.count(), 0);
        QVERIFY(selected(presenter).isEmpty());
    }

    void forwardResultsShowTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("several");
        QTest::addColumn<QString>("text");
        // An empty text means that no notification may come at all, not that an empty one is
        // shown.
        QTest::newRow("one, forwarded") << 0 << false << QString();
        QTest::newRow("one, content not loaded") << 3 << false << "Message content not loaded"_s;
        QTest::newRow("one, failed") << 1 << false << "Failed to forward message"_s;
        // A code without a text of its own falls back to the general failure text, the same as
        // code 1.
        QTest::newRow("one, unknown code") << 99 << false << "Failed to forward message"_s;
        QTest::newRow("several, forwarded") << 0 << true << QString();
        QTest::newRow("several, content not loaded") << 3 << true << "Message content not loaded"_s;
        QTest::newRow("several, unknown code") << 99 << true << "Failed to forward message"_s;
    }

    void forwardResultsShowTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(bool, several);
        QFETCH(QString, text);
        SelectionWorld world;
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        if (several)
            presenter.forwardMessages(40, variants({5, 6}));
        else
            presenter.forwardMessage(40, 5);
        // Checked without waiting: with a chat id given, the request has reached the service by
        // the time the call returns.
        QCOMPARE(world.service.forwards.size(), 1);
        QCOMPARE(world.service.forwards.at(0).chatId, 40);
        QCOMPARE(world.service.forwards.at(0).ids, several ? (Ids {5, 6}) : (Ids {5}));
        // The number is cast straight to the enum, which lets a row give a result such as 99 that
        // the presenter has no text for.
        world.service.forwards.at(0).answer(MessageForwardResult(code));
        QVERIFY(shownOnce(shown, text));
    }

    // To a contact: its single chat is opened, once also for several messages, and what does not
    // open shows nothing.
    void forwardingToAContactOpensItsChatFirst_data()
    {
        QTest::addColumn<bool>("several");
        QTest::addColumn<int>("openResult");
        // The ids that should be forwarded once the open is answered; an empty list marks the rows
        // where nothing may follow.
        QTest::addColumn<Ids>("forwarded");
        QTest::newRow("one, opened") << false << int(OpenChatResult::Opened) << Ids {5};
        QTest::newRow("several, opened") << true << int(OpenChatResult::Opened) << Ids {5, 6};
        QTest::newRow("one, not opened") << false << int(OpenChatResult::OpenFailed) << Ids {};
        QTest::newRow("several, server error") << true << int(OpenChatResult::ServerError) << Ids {};
    }

    void forwardingToAContactOpensItsChatFirst()
    {
        QFETCH(bool, several);
        QFETCH(int, openResult);
        QFETCH(Ids, forwarded);
        SelectionWorld world;
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        if (several)
            presenter.forwardMessagesToContact(30, variants({5, 6}));
        else
            presenter.forwardMessage(30, 5, false);
        QCOMPARE(world.service.opens.size(), 1);
        QCOMPARE(world.service.opens.at(0).contactId, 30);
        // Chat 77 differs from contact 30, so a forward to 77 proves that the target was taken
        // from the answer. The failing rows pass 77 too, and it must not be used.
        world.service.opens.at(0).answer(OpenChatResult(openResult), 77);
        if (forwarded.isEmpty()) {
            QTest::qWait(0);
            QCoreApplication::processEvents();
            QVERIFY(world.service.forwards.isEmpty());
        } else {
            // The forward is sent from the posted answer, so it has to be waited for, unlike the
            // open request above.
            QTRY_COMPARE(world.service.forwards.size(), 1);
            QCOMPARE(world.service.forwards.at(0).chatId, 77);
            QCOMPARE(world.service.forwards.at(0).ids, forwarded);
        }
        QCOMPARE(world.service.opens.size(), 1);
        // The forward is left unanswered here, so any notification would have come from the
        // opening, which stays silent when it fails.
        QCOMPARE(shown.count(), 0);
    }

    void toFavoritesGoesToTheOwnChat_data()
    {
        QTest::addColumn<bool>("chatService");
        QTest::addColumn<bool>("contactService");
        QTest::addColumn<qint64>("selfId");
        // The result to answer the open request with, or -1 where the presenter must give up
        // before asking for a chat.
        QTest::addColumn<int>("openResult");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<bool>("failureShown");
        QTest::newRow("opened") << true << true << qint64(10) << int(OpenChatResult::Opened) << true << false;
        QTest::newRow("not opened") << true << true << qint64(10) << int(OpenChatResult::OpenFailed) << false << true;
        // An own id of 0 means there is nobody to open a chat with, so it ends like a missing
        // service: no request, and the failure is shown.
        QTest::newRow("no own id") << true << true << qint64(0) << -1 << false << true;
        QTest::newRow("no contact service") << true << false << qint64(10) << -1 << false << true;
        QTest::newRow("no chat service") << false << true << qint64(10) << -1 << false << true;
    }

    void toFavoritesGoesToTheOwnChat()
    {
        QFETCH(bool, chatService);
        QFETCH(bool, contactService);
        QFETCH(qint64, selfId);
        QFETCH(int, openResult);
        QFETCH(bool, forwarded);
        QFETCH(bool, failureShown);
        SelectionWorld world(chatService, contactService);
        // Replaces the default of 10 before the presenter exists. In the row without a contact
        // service the value is set but cannot be reached through the root.
        world.contacts.selfId = selfId;
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        presenter.forwardToPrivateMessages(variants({5, 6}));
        if (openResult >= 0) {
            QCOMPARE(world.service.opens.size(), 1);
            QCOMPARE(world.service.opens.at(0).contactId, selfId);
            world.service.opens.at(0).answer(OpenChatResult(openResult), 88);
        } else {
            QVERIFY(world.service.opens.isEmpty());
        }
        // Failing to open the own chat is shown to the user, whereas forwarding to another contact
        // keeps quiet about it.
        if (failureShown) {
            QTRY_COMPARE(shown.count(), 1);
            QCOMPARE(shown.at(0).at(0).toString(), "Failed to forward message"_s);
        }
        if (forwarded) {
            QTRY_COMPARE(world.service.forwards.size(), 1);
            QCOMPARE(world.service.forwards.at(0).chatId, 88);
            QCOMPARE(world.service.forwards.at(0).ids, (Ids {5, 6}));
        }
        // The waits above end at the first forward or notification. The loop runs once more so
        // that a second one, or one that should not come, is counted below.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(world.service.forwards.size(), forwarded ? 1 : 0);
        QCOMPARE(shown.count(), failureShown ? 1 : 0);
    }

    // Text, flags and nulls are no ids: the request is refused before anything is asked.
    void listsWithSomethingThatIsNoIdAreRefused_data()
    {
        QTest::addColumn<QVariantList>("ids");
        // One bad entry refuses the whole list, the valid 5 included, and a string is not
        // converted even when it reads as a number.
        QTest::newRow("a string") << QVariantList {QVariant::fromValue(Int64(5)), QVariant("12"_s)};
        QTest::newRow("a boolean") << QVariantList {QVariant(true)};
        QTest::newRow("a null") << QVariantList {QVariant()};
        QTest::newRow("zero") << QVariantList {QVariant::fromValue(Int64(0))};
        QTest::newRow("minus one") << QVariantList {QVariant(-1)};
        // Refused rather than rounded to 2 or 3, which would act on a message nobody chose.
        QTest::newRow("a fraction") << QVariantList {QVariant(2.5)};
    }

    void listsWithSomethingThatIsNoIdAreRefused()
    {
        QFETCH(QVariantList, ids);
        SelectionWorld world;
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        presenter.forwardMessages(40, ids);
        presenter.forwardMessagesToContact(30, ids);
        presenter.forwardToPrivateMessages(ids);
        presenter.deleteMessages(ids);
        QVERIFY(world.service.forwards.isEmpty());
        QVERIFY(world.service.opens.isEmpty());
        QVERIFY(world.service.removes.isEmpty());
        // One notification for each of the three forward calls, already there when they return.
        // The refused deletion adds none to this signal.
        QCOMPARE(shown.count(), 3);
    }

    // An empty list is not an error: it is dropped without a request and, unlike a list with a bad
    // entry, without a notification.
    void anEmptyForwardListAsksNothing()
    {
        SelectionWorld world;
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        presenter.forwardMessages(40, {});
        presenter.forwardMessagesToContact(30, {});
        QVERIFY(world.service.forwards.isEmpty());
        QVERIFY(world.service.opens.isEmpty());
        QCOMPARE(shown.count(), 0);
    }

    void deletionResultsShowTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("deleted") << 0 << QString();
        QTest::newRow("no chat") << 1 << "The chat does not exist."_s;
        QTest::newRow("too many") << 2 << "Too many messages."_s;
        // An unknown deletion code shows nothing, while an unknown forwarding code shows the
        // general failure text.
        QTest::newRow("unknown code") << 9 << QString();
    }

    void deletionResultsShowTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        SelectionWorld world;
        ChatPresenter presenter;
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        Ids many;
        // Gives the ids 1 to 101. They must arrive as one request of 101, so the presenter neither
        // splits nor shortens a long list and leaves the limit to the service's answer.
        for (qint64 id = 1; id <= 101; ++id)
            many << id;
        presenter.deleteMessages(variants(many));
        presenter.deleteMessage(7);
        QCOMPARE(world.service.removes.size(), 2);
        QCOMPARE(world.service.removes.at(0).ids, many);
        QCOMPARE(world.service.removes.at(1).ids, (Ids {7}));
        // The presenter was never bound to a chat, so its deletions carry chat id 0.
        QCOMPARE(world.service.removes.at(1).chatId, 0);
        // Only the first request is answered; the deletion of message 7 stays pending, so the one
        // text expected belongs to the long list.
        world.service.removes.at(0).answer(RemoveChatMessagesResult(code), {});
        QVERIFY(shownOnce(errors, text));
    }

    // Without a chat service nothing is sent and nothing breaks.
    void withoutAChatServiceNothingIsSent()
    {
        // The contact service stays available, so the chat service is the only thing the calls
        // below lack.
        SelectionWorld world(false, true);
        ChatPresenter presenter;
        QSignalSpy shown(&presenter, &ChatPresenter::messageForwardResultNotification);
        presenter.forwardMessage(40, 5);
        presenter.forwardMessage(30, 5, false);
        presenter.forwardMessages(40, variants({5}));
        presenter.deleteMessage(5);
        QVERIFY(world.service.forwards.isEmpty());
        QVERIFY(world.service.opens.isEmpty());
        QVERIFY(world.service.removes.isEmpty());
        // These calls give up silently, whereas forwardToPrivateMessages shows a failure when the
        // chat service is missing.
        QCOMPARE(shown.count(), 0);
    }
};

// The class is defined in a .cpp, so the moc file included after this line has to supply its
// meta-object, through which QTest finds the private slots.
ZORBEL_TEST(TstChatPresenterSelection)
#include "tst_chat_presenter_selection.moc"
