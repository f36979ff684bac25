/*
 * Checks how a MessageRepository on top of a fake core fills invitation cards, passes on comments
 * info, turns an edited text into a preview card and hands out pictures. A test gives the fake a
 * message row, has the repository build a cached entry from it and then asks for an update;
 * CardChats stores that request with its delegate, and the test calls the delegate with the answer
 * it wants. Requests cross to the core's worker and answers return through the event loop, so both
 * sides must be settled before the stored requests are read.
 */
#include "entries/mini_bubble_message_entry.h"
#include "entries/text_with_preview_message_entry.h"
#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "log_capture.h"
#include "message_repository_probes.h"
#include "messages/message_repository.h"
#include "registry/registry.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QCoreApplication>
#include <QTest>

#include <mutex>

namespace message_repository_cards_test {

using CoreApi::APIResult;
using Row = FakeMessagesChatsManager::MessageRow;
using CardResult = CoreApi::MessageMiniBubbleInfoResult;

// The messages fake that keeps the invitation-card and comments requests for the test to answer
// (comments may answer at once, inside the request), and gives every message the same preview.
class CardChats : public FakeMessagesChatsManager
{
public:
    // Never calls the delegate itself. The test takes the pair from cards() and calls it, so it
    // decides when the answer comes, what it holds and what happens in between, such as a cleared
    // cache.
    void requestMessageMiniBubbleInfo(qlonglong messageId, MessageMiniBubbleInfoResultDelegate delegate) override
    {
        std::lock_guard<std::mutex> locked(lock_);
        cards_.append({messageId, delegate});
    }
    void requestChatCommentsInfoByUrl(QString url, ChatCommentsInfoByUrlResultDelegate delegate) override
    {
        std::lock_guard<std::mutex> locked(lock_);
        commentUrls_.append(url);
        // The delegate runs with lock_ held, and std::mutex is not recursive: whatever the
        // delegate does on this thread must not come back to a method here that takes the lock.
        if (answerCommentsAtOnce)
            delegate(CoreApi::ChatCommentsInfoByUrlResult(commentsResult), commentsCount, commentators);
    }
    CoreApi::MessagePreviewInfoResult getMessagePreviewInfo(qlonglong) override
    {
        std::lock_guard<std::mutex> locked(lock_);
        return preview;
    }

    // Hands out a copy made under the lock, so a caller can go through the list and call the
    // delegates in it without holding lock_.
    QList<QPair<qint64, MessageMiniBubbleInfoResultDelegate>> cards()
    {
        std::lock_guard<std::mutex> locked(lock_);
        return cards_;
    }
    QStringList commentUrls()
    {
        std::lock_guard<std::mutex> locked(lock_);
        return commentUrls_;
    }

    // Set before the requests.
    bool answerCommentsAtOnce = true;
    int commentsResult = 0;
    int commentsCount = 0;
    QList<qint64> commentators;
    CoreApi::MessagePreviewInfoResult preview;

private:
    // Guards the two lists below: requests arrive from the core's side while the test reads the
    // lists on its own thread.
    std::mutex lock_;
    QList<QPair<qint64, MessageMiniBubbleInfoResultDelegate>> cards_;
    QStringList commentUrls_;
};

// The kit with CardChats as its chats area.
struct CardsCore : MessagesCore
{
    // The kit belongs to the base, so it already exists when cards is initialised from it. The
    // base's chats and the api root are then pointed at the same object, so that a row set through
    // one is what the repository reads through the other.
    CardsCore() : cards(kit.fake<CardChats>())
    {
        chats = cards;
        kit.apiRoot()->setChatsManager(cards);
    }

    // An invitation card of chat 3 whose text is the short link, added and cached.
    QSharedPointer<MiniBubbleMessageEntry> card(MessageRepository &repository, qint64 messageId, const QString &link)
    {
        Row row = FakeMessagesChatsManager::text(messageId, 3, link);
        // The row starts out as plain text and the mime type alone asks for a card. If the
        // repository built another kind of entry, the cast would give null, which is why callers
        // check the result before they use it.
        row.info.messageMimeType = int(CoreApi::MessageMimeType::MiniBubbleMessage);
        return added(repository, row).dynamicCast<MiniBubbleMessageEntry>();
    }

    // The requests posted so far have reached the core's side and their answers this thread.
    void settleAnswers()
    {
        kit.settle();
        // Comes second so that it picks up what the core's side posted to this thread while the
        // kit settled.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<CardChats> cards;
};

const QString kLink = QStringLiteral("https://zorbel.example/c/news");

// A repository over the kit registered as the application registers it, which the entries' texts
// need; the registry deletes it at the end.
struct RegisteredCards
{
    // Tests declare their CardsCore before this object. Locals are destroyed in reverse order, so
    // the repository is unregistered while the kit it was built on still exists.
    explicit RegisteredCards(CardsCore &core) : repository(new MessageRepository(core.kit.apiRoot()))
    {
        Registry::registerObject<IMessageRepository>(repository);
    }
    ~RegisteredCards() { Registry::unregisterObject<IMessageRepository>(); }

    MessageRepository *const repository;
};

} // namespace message_repository_cards_test

using namespace message_repository_cards_test;

// The message repository's invitation cards (one request per short link, its answer for every
// waiting card and for the card cache), the comments info of a reference URL, and the pictures a
// link preview and a card hold themselves.
class TstMessageRepositoryCards : public QObject
{
    Q_OBJECT

private slots:
    // The first card to ask gives its id, 10, to the request, and 11 only joins the ids waiting
    // for the same link. The single answer then has to reach both, in the order they asked, and
    // take the link off the awaited map.
    void twoCardsOfALinkShareOneRequest()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        const auto first = core.card(repository, 10, kLink);
        const auto second = core.card(repository, 11, kLink);
        QVERIFY(first && second);
        // Nothing is cached for the link yet, so a new card has no name. This makes the name found
        // after the answer proof that the answer brought it.
        QCOMPARE(first->chatDisplayName(), QString());
        MessageSignalLog log(repository);
        repository.requestUpdateMessage(10);
        repository.requestUpdateMessage(11);
        core.settleAnswers();
        const auto asked = core.cards->cards();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first, qint64(10));
        QCOMPARE(repository.miniBubblesAwaited().value(kLink), (QVector<qint64> {10, 11}));

        asked.first().second(CardResult::Success, "app://chat/5"_s, "News"_s, "avatar");
        QTRY_COMPARE(log.lines, (QStringList {"changed 10"_s, "changed 11"_s}));
        for (const auto &card : {first, second}) {
            QCOMPARE(card->chatDisplayName(), "News"_s);
            QCOMPARE(card->internalUrl(), "app://chat/5"_s);
            QCOMPARE(card->avatar(), QByteArray("avatar"));
            // The two cards share name, internal URL and avatar bytes, but each avatar URL carries
            // the card's own message id: 10 for the first, 11 for the second.
            QCOMPARE(card->avatarUrl().toString(), "image://zorbel/chat?messageId=%1"_s.arg(card->id()));
        }
        QVERIFY(repository.miniBubblesAwaited().isEmpty());
    }

    // Requests are merged by link, but waiting ids are not merged: message 10 asks twice, the core
    // sees one request, and its one answer announces the card twice.
    void aCardThatAsksTwiceIsFilledTwice()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        QVERIFY(core.card(repository, 10, kLink));
        MessageSignalLog log(repository);
        repository.requestUpdateMessage(10);
        repository.requestUpdateMessage(10);
        // Anything but a card asks nothing.
        repository.requestUpdateMessage(77);
        core.settleAnswers();
        QCOMPARE(core.cards->cards().size(), 1);
        core.cards->cards().first().second(CardResult::Success, "app://chat/5"_s, "News"_s, QByteArray());
        QTRY_COMPARE(log.lines, (QStringList {"changed 10"_s, "changed 10"_s}));
    }

    void aFailedAnswerEmptiesTheWaitingCards()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        const auto card = core.card(repository, 10, kLink);
        QVERIFY(card);
        // Goes straight to the step that takes in an answer, with no request before it. The link
        // now has a filled cache record, which the failed answer must replace.
        repository.onMiniBubbleDataResult_GUI(kLink, CardResult::Success, "app://chat/5"_s, "News"_s, "a");
        repository.requestUpdateMessage(10);
        core.settleAnswers();
        MessageSignalLog log(repository);
        core.cards->cards().first().second(CardResult::Failed, QString(), QString(), QByteArray());
        QTRY_COMPARE(log.lines, QStringList {"changed 10"_s});
        QCOMPARE(card->chatDisplayName(), QString());
        QCOMPARE(card->internalUrl(), QString());
        QCOMPARE(card->avatar(), QByteArray());
        QCOMPARE(card->avatarUrl().toString(), "image://zorbel/chat?messageId=10"_s);
        // The empty answer is cached too: a card built later starts empty.
        const auto later = core.card(repository, 12, kLink);
        QVERIFY(later);
        QCOMPARE(later->chatDisplayName(), QString());
        // The avatar URL tells a cached empty answer from no answer: card 12 has one although its
        // name is empty, while a card whose link is not in the cache has an empty QUrl.
        QCOMPARE(later->avatarUrl().toString(), "image://zorbel/chat?messageId=12"_s);
    }

    void theCacheFillsNewCardsAndKeepsAHundredLinks()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        // The bound is inclusive: 0 to 100 makes 101 links, one more than the cache keeps.
        // Stopping at 99 would evict nothing, and the card for link 0 would come up filled.
        for (int i = 0; i <= 100; ++i)
            repository.onMiniBubbleDataResult_GUI("https://zorbel.example/c/%1"_s.arg(i), CardResult::Success,
                                                  "app://chat/%1"_s.arg(i), "Chat %1"_s.arg(i), QByteArray());
        // The 101st answer let the least recently used link go.
        const auto evicted = core.card(repository, 20, "https://zorbel.example/c/0"_s);
        const auto kept = core.card(repository, 21, "https://zorbel.example/c/100"_s);
        QVERIFY(evicted && kept);
        QCOMPARE(evicted->chatDisplayName(), QString());
        QCOMPARE(evicted->avatarUrl(), QUrl());
        QCOMPARE(kept->chatDisplayName(), "Chat 100"_s);
        QCOMPARE(kept->internalUrl(), "app://chat/100"_s);
        QCOMPARE(kept->avatarUrl().toString(), "image://zorbel/chat?messageId=21"_s);
        // A cached card still asks the core whenever it asks.
        repository.requestUpdateMessage(21);
        core.settleAnswers();
        QCOMPARE(core.cards->cards().size(), 1);
    }

    void aCardDroppedMeanwhileIsSkippedAndTheAnswerKept()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        QVERIFY(core.card(repository, 10, kLink));
        repository.requestUpdateMessage(10);
        core.settleAnswers();
        // Drops entry 10 while its request is still out. CardChats holds the delegate, so the
        // answer can still arrive and has to cope with an id that is no longer cached.
        repository.clearCache();
        MessageSignalLog log(repository);
        core.cards->cards().first().second(CardResult::Success, "app://chat/5"_s, "News"_s, QByteArray());
        // No signal is expected, and a retrying compare would pass at once on an empty log. The
        // posted work has to run first for the empty log to mean anything.
        core.settleAnswers();
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(core.card(repository, 11, kLink)->chatDisplayName(), "News"_s);
    }

    void withoutAChatsAreaACardAsksNothing()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        QVERIFY(core.card(repository, 10, kLink));
        core.kit.apiRoot()->setChatsManager(nullptr);
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        repository.requestUpdateMessage(10);
        QCOMPARE(log.lines,
                 QStringList {"\"MessageRepository\" requestMiniBubbleUpdate Chat manager is not available!"_s});
        // An ask that goes nowhere must not leave its link behind as awaited: later cards of that
        // link would join a request that was never made and wait for good.
        QVERIFY(repository.miniBubblesAwaited().isEmpty());
    }

    void aRequestThatFindsNoChatsAreaFreesItsLink()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        QVERIFY(core.card(repository, 10, kLink));
        {
            // Holds the core's worker until the closing brace. The request is posted but cannot
            // run before the chats manager has been set to null.
            WorkerGate gate(core.kit);
            repository.requestUpdateMessage(10);
            // Gone between the ask and the request on the core's side.
            core.kit.apiRoot()->setChatsManager(nullptr);
        }
        QTRY_VERIFY(repository.miniBubblesAwaited().isEmpty());
        core.kit.apiRoot()->setChatsManager(core.cards);
        repository.requestUpdateMessage(10);
        core.settleAnswers();
        // The same CardChats is back in place and its list covers both tries, so 1 means the first
        // request never reached it and the second was really sent. Had the link stayed awaited,
        // the count would be 0.
        QCOMPARE(core.cards->cards().size(), 1);
    }

    // A link's preview comes after its text, as an edit of the message: the entry becomes a card.
    void aPreviewThatComesAsAnEditMakesTheTextACard()
    {
        CardsCore core;
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        Row row = FakeMessagesChatsManager::text(40, 3, "https://example.org"_s);
        const auto text = core.added(repository, row);
        QVERIFY(text && text->type() == MessageEntry::Text);
        CoreApi::MessagePreviewInfo preview;
        preview.normalizedUrl = "https://example.org"_s;
        preview.title = "Example"_s;
        // The notice below carries just chat id 3 and message id 40. The preview and the new mime
        // type must be in the fake before it is sent, because the repository reads them from
        // there.
        core.cards->preview = {APIResult::Ok, preview};
        row.info.messageMimeType = int(CoreApi::MessageMimeType::TextMessageWithPreview);
        core.cards->setMessage(row);
        MessageSignalLog log(repository);
        QVERIFY(core.emitAndSettle(repository, "callbackMessageEdited2", {qint64(3), qint64(40)}));
        // Looked up again because an object cannot change its class: the cache now holds a new
        // entry under id 40, while text still points to the old one.
        const auto card = repository.findMessage(40).dynamicCast<TextWithPreviewMessageEntry>();
        QVERIFY(card);
        QCOMPARE(card->displayText({}), "Example"_s);
        QVERIFY(card->isEdited());
        QCOMPARE(log.lines, QStringList {"changed 40"_s});
    }

    void commentsInfoIsNeverDeliveredInsideTheRequest()
    {
        CardsCore core;
        // A nonzero result goes with a count of -1 and two ids, and both the count and the ids are
        // expected to come through unchanged.
        core.cards->commentsResult = 3;
        core.cards->commentsCount = -1;
        core.cards->commentators = {4, 5};
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        QObject receiver;
        QList<QPair<QString, int>> delivered;
        const IMessageRepository::CommentsInfoDelegate delegate(
            &receiver, [&delivered](const QString &url, const CommentsInfo &info) {
                // On a mismatch QCOMPARE returns from the lambda only, not from the test. Nothing
                // is appended then, so the size check further down fails as well.
                QCOMPARE(info.commentatorsIds, (QList<qint64> {4, 5}));
                delivered.append({url, info.commentsCount});
            });
        repository.requestCommentsInfo("https://c/1"_s, delegate);
        repository.requestCommentsInfo("https://c/1"_s, delegate);
        // The fake calls back within the request, yet nothing may have arrived here: the delivery
        // has to wait for the event loop, so a caller is not re-entered while it is still asking.
        QVERIFY(delivered.isEmpty());
        QTRY_COMPARE(delivered.size(), 2);
        // A failure's count goes on as the core gave it.
        QCOMPARE(delivered.at(0), (QPair<QString, int>("https://c/1"_s, -1)));
        QCOMPARE(delivered.at(1), (QPair<QString, int>("https://c/1"_s, -1)));
        // Unlike cards of one link, two asks for the same URL are not merged: each makes its own
        // request and gets its own delivery.
        QCOMPARE(core.cards->commentUrls(), (QStringList {"https://c/1"_s, "https://c/1"_s}));
    }

    void commentsInfoWithoutAChatsArea()
    {
        CardsCore core;
        core.kit.apiRoot()->setChatsManager(nullptr);
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        LogCapture log(QStringLiteral("app.MessageRepository=true"));
        QObject receiver;
        bool delivered = false;
        repository.requestCommentsInfo(
            "https://c/1"_s,
            IMessageRepository::CommentsInfoDelegate(
                &receiver, [&delivered](const QString &, const CommentsInfo &) { delivered = true; }));
        // Lets all posted work run, so that a delivery on its way would show up before the flag is
        // checked.
        core.settleAnswers();
        QVERIFY(!delivered);
        QCOMPARE(log.lines.filter("requestCommentsInfo"_s),
                 QStringList {"\"MessageRepository\" requestCommentsInfo Chat manager is not available!"_s});
    }

    void previewsAndCardsHandOutTheirOwnPictures()
    {
        CardsCore core;
        CoreApi::MessagePreviewInfo preview;
        preview.normalizedUrl = "https://example.org"_s;
        preview.scaledImage = "preview-bytes";
        core.cards->preview = {APIResult::Ok, preview};
        RegisteredCards registered(core);
        MessageRepository &repository = *registered.repository;
        Row row = FakeMessagesChatsManager::text(30, 3, "see https://example.org"_s);
        row.info.messageMimeType = int(CoreApi::MessageMimeType::TextMessageWithPreview);
        // This thumbnail is a decoy. If the repository read it from the core, message 30 would
        // answer with these bytes instead of the preview's, and the call count at the end would
        // not be 0.
        row.thumbnail = {APIResult::Ok, "core-thumbnail"};
        QVERIFY(core.added(repository, row).dynamicCast<TextWithPreviewMessageEntry>());
        const auto card = core.card(repository, 31, kLink);
        QVERIFY(card);
        card->setAvatarData("avatar-bytes");
        QObject receiver;
        // Keyed by message id, so the checks do not depend on which of the two answers comes
        // first.
        QMap<qint64, QByteArray> answers;
        const Delegate<long long, const QByteArray &> delegate(
            &receiver, [&answers](long long id, const QByteArray &bytes) { answers.insert(id, bytes); });
        repository.requestMessageThumbnailData(30, delegate);
        repository.requestMessageThumbnailData(31, delegate);
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.value(30), QByteArray("preview-bytes"));
        QCOMPARE(answers.value(31), QByteArray("avatar-bytes"));
        QCOMPARE(core.cards->callCount("getMessageThumbnail"_s), 0);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it, as
// the next line does.
ZORBEL_TEST(TstMessageRepositoryCards)
#include "tst_message_repository_cards.moc"
