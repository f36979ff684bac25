/*
 * Drives a LastMessageProvider by emitting the signals of a message repository and a contact
 * repository by hand, then checks the map it gives for a chat and the chats it reports as changed.
 * Most tests hand over an entry with lastChatMessageChanged, clear the spy, emit the change under
 * test and compare the reported chat ids. Each test makes its own objects, so nothing carries over
 * from one test to the next.
 */
#include "entries/message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "models/providers/last_message_map.h"
#include "models/providers/last_message_provider.h"
#include "registered_repositories.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace last_message_provider_test {

constexpr qint64 kLastMessageProviderSelf = 1;
constexpr qint64 kNora = 9;

// The provider between the fake message repository and a contact repository over the fake core,
// with the user signed in as kSelf and Nora cached; made as the root makes it, after both.
struct Provided
{
    Provided() : repositories(kit)
    {
        // The result is kept for the test to check, since a failed QVERIFY here would leave just
        // the constructor and the test would run on.
        signedIn = repositories.signIn(kLastMessageProviderSelf);
        repositories.addContact(kNora, "Nora"_s);
        // The provider connects to the repositories while it is constructed, so they must exist by
        // now. That is why it is made in the body and not as a plain member.
        provider.reset(new LastMessageProvider);
        changed.reset(new QSignalSpy(provider.get(), &LastMessageProvider::lastMessageInfoChanged));
    }

    // Gives the ids in the order they were reported, repeats included, so a test can tell one
    // report from two.
    QList<qint64> changedChats() const
    {
        QList<qint64> chats;
        for (const QList<QVariant> &arguments : *changed)
            chats.append(arguments.first().toLongLong());
        return chats;
    }

    // The order of these members matters: they are built from the top down and destroyed from the
    // bottom up. The kit is there before the repositories take it, and the spy and the provider go
    // before the repositories.
    FakeCoreKit kit;
    RegisteredRepositories repositories;
    RegisteredMessageRepository messages;
    bool signedIn = false;
    std::unique_ptr<LastMessageProvider> provider;
    std::unique_ptr<QSignalSpy> changed;
};

} // namespace last_message_provider_test

using namespace last_message_provider_test;

// The last-message provider: the default map, the maps of reported messages with their sender and
// one-line text, and which changes of messages and contacts ask which chat rows to be read again.
class TstLastMessageProvider : public QObject
{
    Q_OBJECT

private slots:
    void aChatNeverReportedHasTheDefaultMap()
    {
        Provided provided;
        const QVariantMap map = provided.provider->getLastMessage(5);
        QCOMPARE(map, LastMessageMap::defaultMap());
        // The seven keys are the ones checked below, so an added key fails here until it gets its
        // own check.
        QCOMPARE(map.size(), 7);
        // The type is checked apart from the value because toLongLong would turn an int 0 into the
        // same number.
        QCOMPARE(map.value("messageId"_s).userType(), int(QMetaType::LongLong));
        QCOMPARE(map.value("messageId"_s).toLongLong(), 0);
        QCOMPARE(map.value("sender"_s), QVariant(QString()));
        QCOMPARE(map.value("direction"_s), QVariant(0));
        QCOMPARE(map.value("type"_s), QVariant(0));
        QCOMPARE(map.value("displayDescription"_s), QVariant(QString()));
        QCOMPARE(map.value("deliveryStatus"_s), QVariant(0));
        QVERIFY(!map.value("dateTime"_s).toDateTime().isValid());
    }

    void reportedMessagesGiveTheirMaps_data()
    {
        QTest::addColumn<qint64>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shownSender");
        QTest::addColumn<QString>("description");
        QTest::newRow("own text: You") << kLastMessageProviderSelf << "hi"_s << int(MessageEntry::Text) << "You"_s
                                       << "hi"_s;
        QTest::newRow("another's text: the name") << kNora << "hello"_s << int(MessageEntry::Text) << "Nora"_s
                                                  << "hello"_s;
        // Each line break becomes a space, so the text fits the single line of a chat row.
        QTest::newRow("several lines: one line") << kNora << "one\ntwo\nthree"_s << int(MessageEntry::Text) << "Nora"_s
                                                 << "one two three"_s;
        QTest::newRow("markup stays text") << kNora << "<img src=x>"_s << int(MessageEntry::Text) << "Nora"_s
                                           << "<img src=x>"_s;
        // The entry has no text of its own; the description is a fixed sentence chosen by the
        // type.
        QTest::newRow("deleted") << kNora << QString() << int(MessageEntry::Deleted) << "Nora"_s
                                 << "This message was deleted"_s;
        // Sender 0 is no contact: the name stays empty, the text is still shown, and the message
        // counts as incoming because 0 is not the user's id.
        QTest::newRow("no sender") << qint64(0) << "x"_s << int(MessageEntry::Text) << QString() << "x"_s;
    }
    void reportedMessagesGiveTheirMaps()
    {
        QFETCH(qint64, sender);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, shownSender);
        QFETCH(QString, description);
        Provided provided;
        QVERIFY(provided.signedIn);
        const auto entry = textEntry(40, 5, sender, text, MessageEntry::Type(type),
                                     sender == kLastMessageProviderSelf ? CoreApi::MessageType::Sent
                                                                        : CoreApi::MessageType::Incoming);
        emit provided.messages->lastChatMessageChanged(5, entry);
        // One signal must lead to exactly one report, for the chat it named.
        QCOMPARE(provided.changedChats(), QList<qint64>({5}));
        const QVariantMap map = provided.provider->getLastMessage(5);
        // Whoever reads the map may rely on the same keys with or without a message. QMap gives
        // its keys sorted, so the order of insertion plays no part.
        QCOMPARE(map.keys(), LastMessageMap::defaultMap().keys());
        QCOMPARE(map.value("messageId"_s), QVariant::fromValue(qint64(40)));
        QCOMPARE(map.value("sender"_s).toString(), shownSender);
        const MessageEntry::Direction shownDirection
            = sender == kLastMessageProviderSelf ? MessageEntry::Outgoing : MessageEntry::Incoming;
        QCOMPARE(map.value("direction"_s), QVariant(int(shownDirection)));
        QCOMPARE(map.value("type"_s), QVariant(type));
        QCOMPARE(map.value("displayDescription"_s).toString(), description);
        // The same status is expected for own and incoming messages alike.
        QCOMPARE(map.value("deliveryStatus"_s), QVariant(int(MessageEntry::StatusDelivered)));
        QCOMPARE(map.value("dateTime"_s).toDateTime(), entry->dateTime());
        // Another chat is untouched.
        QCOMPARE(provided.provider->getLastMessage(6), LastMessageMap::defaultMap());
    }

    void aNullMessageTurnsTheMapBackToTheDefault()
    {
        Provided provided;
        emit provided.messages->lastChatMessageChanged(5, textEntry(40, 5, kNora, "hello"_s));
        emit provided.messages->lastChatMessageChanged(5, nullptr);
        // The first 5 comes from the entry and the second from the null: taking a message away is
        // a change too.
        QCOMPARE(provided.changedChats(), QList<qint64>({5, 5}));
        QCOMPARE(provided.provider->getLastMessage(5), LastMessageMap::defaultMap());
    }

    // The sender's name shows once the contact's data has arrived.
    void aSenderNotCachedShowsOnceItsDataArrives()
    {
        Provided provided;
        // Contact 77 is in no cache yet, so the chat is reported with an empty sender name.
        emit provided.messages->lastChatMessageChanged(5, textEntry(40, 5, 77, "hi"_s));
        QCOMPARE(provided.provider->getLastMessage(5).value("sender"_s).toString(), QString());
        const QSharedPointer<Contact> oscar = provided.repositories.addContact(77, "Oscar"_s);
        // Cleared after the contact has been added, so the count covers just the signal emitted
        // next.
        provided.changed->clear();
        emit provided.repositories.contacts()->contactDataChanged(oscar);
        QCOMPARE(provided.changedChats(), QList<qint64>({5}));
        QCOMPARE(provided.provider->getLastMessage(5).value("sender"_s).toString(), "Oscar"_s);
    }

    void contactChangesReachEachChatShowingThem()
    {
        Provided provided;
        // Messages 45, 46 and 47 by Nora become the last ones of chats 5, 6 and 7. Chat 8 gets a
        // message by the user and must stay out of the result.
        for (const qint64 chatId : {5, 6, 7})
            emit provided.messages->lastChatMessageChanged(chatId, textEntry(40 + chatId, chatId, kNora, "hi"_s));
        emit provided.messages->lastChatMessageChanged(8, textEntry(48, 8, kLastMessageProviderSelf, "mine"_s));
        provided.changed->clear();
        // By id: a new record of the same contact counts.
        emit provided.repositories.contacts()->contactDataChanged(QSharedPointer<Contact>::create(kNora));
        QList<qint64> chats = provided.changedChats();
        // Sorted because the order in which the three chats are reported does not matter.
        std::sort(chats.begin(), chats.end());
        QCOMPARE(chats, QList<qint64>({5, 6, 7}));
        provided.changed->clear();
        // Contact 123 appears in none of the chats, and a null contact must be ignored; neither
        // may cause a report.
        emit provided.repositories.contacts()->contactDataChanged(QSharedPointer<Contact>::create(123));
        emit provided.repositories.contacts()->contactDataChanged(nullptr);
        QCOMPARE(provided.changed->size(), 0);
    }

    // The notice names a second contact: a rename of that contact reads the row again.
    void aMemberAddedNoticeFollowsItsTargetContact()
    {
        Provided provided;
        const QSharedPointer<Contact> oscar = provided.repositories.addContact(77, "Oscar"_s);
        MessageEntry::GhostDataType ghost;
        ghost.messageId = 40;
        ghost.chatId = {CoreApi::APIResult::Ok, 5};
        ghost.contactId = {CoreApi::APIResult::Ok, kNora};
        // In this kind of notice the text carries the id of the contact who was added, in decimal:
        // "77" is shown as Oscar, while contactId names Nora, who added him.
        ghost.text = {CoreApi::APIResult::Ok, "77"_s};
        ghost.serviceMessageType = {CoreApi::APIResult::Ok, CoreApi::ServiceMessageType::GroupChatUserAdded};
        ghost.type = MessageEntry::Service;
        emit provided.messages->lastChatMessageChanged(5, QSharedPointer<MessageEntry>(MessageEntry::create(ghost)));
        QCOMPARE(provided.provider->getLastMessage(5).value("displayDescription"_s).toString(),
                 "Nora added Oscar to the group"_s);
        provided.changed->clear();
        // The cached contact is renamed in place, so the description must be put together again
        // from the contact and not kept as text.
        oscar->setDisplayName("Oscar Wilde"_s);
        emit provided.repositories.contacts()->contactDataChanged(oscar);
        QCOMPARE(provided.changedChats(), QList<qint64>({5}));
        QCOMPARE(provided.provider->getLastMessage(5).value("displayDescription"_s).toString(),
                 "Nora added Oscar Wilde to the group"_s);
    }

    void onlyAChatsLastMessageChangingCounts()
    {
        Provided provided;
        emit provided.messages->lastChatMessageChanged(5, textEntry(40, 5, kNora, "hi"_s));
        emit provided.messages->lastChatMessageChanged(6, textEntry(41, 6, kNora, "hi"_s));
        provided.changed->clear();
        // The signal carries a message id and no chat, so the provider has to find the chat
        // itself: 41 is the last message of chat 6.
        emit provided.messages->messageChanged(41);
        QCOMPARE(provided.changedChats(), QList<qint64>({6}));
        emit provided.messages->messageChanged(39);
        // Message 39 is the last one of neither chat, so the count stays at the one report for 41.
        QCOMPARE(provided.changed->size(), 1);
    }

    // Without the mend the map kept showing the entry first handed over after the repository had
    // replaced it with the message's new state.
    void theMapReadsTheRepositorysEntryTheHeldOneOnceEvicted()
    {
        Provided provided;
        const auto first = textEntry(40, 5, kNora, "first"_s);
        provided.messages->addEntry(first);
        emit provided.messages->lastChatMessageChanged(5, first);
        // Same message id, new entry: the repository now holds "edited", while the provider was
        // handed "first".
        provided.messages->addEntry(textEntry(40, 5, kNora, "edited"_s));
        emit provided.messages->messageChanged(40);
        QCOMPARE(provided.changedChats(), QList<qint64>({5, 5}));
        QCOMPARE(provided.provider->getLastMessage(5).value("displayDescription"_s).toString(), "edited"_s);
        // With the repository emptied, the provider falls back on the entry it was handed, which
        // still says "first".
        provided.messages->clearCache();
        QCOMPARE(provided.provider->getLastMessage(5).value("displayDescription"_s).toString(), "first"_s);
    }

    void clearCacheForgetsEveryChatSilently()
    {
        Provided provided;
        emit provided.messages->lastChatMessageChanged(5, textEntry(40, 5, kNora, "hi"_s));
        emit provided.messages->lastChatMessageChanged(6, textEntry(41, 6, kLastMessageProviderSelf, "hi"_s));
        provided.changed->clear();
        provided.provider->clearCache();
        QCOMPARE(provided.changed->size(), 0);
        QCOMPARE(provided.provider->getLastMessage(5), LastMessageMap::defaultMap());
        QCOMPARE(provided.provider->getLastMessage(6), LastMessageMap::defaultMap());
        // The link from contact to chats must be gone as well, or Nora's change would still report
        // chat 5.
        emit provided.repositories.contacts()->contactDataChanged(QSharedPointer<Contact>::create(kNora));
        QCOMPARE(provided.changed->size(), 0);
    }

    void withoutAMessageRepositoryItSaysSo()
    {
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        // The capture must be in place before the provider is made, because the line is logged
        // during construction.
        LogCapture log("default=true"_s);
        LastMessageProvider provider;
        // Comparing the whole filtered list also proves that the line is logged once.
        QCOMPARE(log.lines.filter("makeConnections"_s),
                 QStringList({"\"LastMessageProvider\" makeConnections Message repository is not available!"_s}));
        QCOMPARE(provider.getLastMessage(5), LastMessageMap::defaultMap());
    }
};

ZORBEL_TEST(TstLastMessageProvider)
#include "tst_last_message_provider.moc"
