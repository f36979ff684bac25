#include "messages/message_repository.h"
#include "presenters/chat_presenter.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/text/text_entity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace chat_presenter_live_test {

using zorbel::test::kStallMs;
using zorbel::test::op;

qint64 int64Of(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

// The entities of a message line of the headless client.
QList<TextEntity> entitiesOf(const QJsonObject &message)
{
    return TextEntity::listFromJson(message.value(QStringLiteral("entities")).toString().toUtf8());
}

// The desktop's side over the real core, as the application root builds it: the two repositories in
// the registry and the chat service, handed to the presenters. Gone before the core restarts.
class DesktopSide
{
public:
    explicit DesktopSide(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : service_([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        })
    {
        Registry::registerObject<ChatRepository>(new ChatRepository(api));
        Registry::registerObject<ContactRepository>(new ContactRepository(api));
        Registry::registerObject<IMessageRepository>(new MessageRepository(api));
        ClientRoot::set({[this] { return static_cast<IChatService *>(&service_); }, {}, {}, {}});
    }
    ~DesktopSide()
    {
        ClientRoot::clear();
        Registry::unregisterObject<ChatRepository>();
        Registry::unregisterObject<IMessageRepository>();
        Registry::unregisterObject<ContactRepository>();
    }

private:
    ChatService service_;
};

} // namespace chat_presenter_live_test

using namespace chat_presenter_live_test;

// A presenter bound to a live single chat, over the real core against the test service, with a
// headless client at the other end: its state, a text with a mention, a reply, an edit, and the
// draft across a restart of the core.
class TstChatPresenterLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
        alice_ = core_->signedUpClient("alice"_s);
        QVERIFY2(alice_, qPrintable(core_->failure()));
        aliceSelf_ = int64Of(alice_->command(op("add_contact", {{"login"_s, "alice"_s}})), "contact");
        QVERIFY(aliceSelf_ != 0);
        watchMessages();
        desktop_ = std::make_unique<DesktopSide>(core_->api());
    }

    void cleanupTestCase()
    {
        presenter_.reset();
        desktop_.reset();
        watching_.reset();
        if (alice_)
            alice_->quit();
        alice_.reset();
        core_.reset();
    }

    void aPresenterShowsTheChatAliceOpened()
    {
        QVERIFY(!alice_->command(op("add_contact", {{"login"_s, core_->login()}})).isEmpty());
        aliceChat_ = alice_->openChat(core_->login());
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        const QJsonObject hello
            = alice_->command(op("send", {{"chat"_s, double(aliceChat_)}, {"text"_s, "hello from alice"_s}}));
        QVERIFY2(!hello.isEmpty(), qPrintable(alice_->errorText()));
        aliceHello_ = int64Of(hello, "message");
        QTRY_VERIFY_WITH_TIMEOUT(!added_.isEmpty(), kStallMs);
        chat_ = added_.first().first;
        hello_ = added_.first().second;

        presenter_ = std::make_unique<ChatPresenter>();
        presenter_->setChatId(chat_);
        QTRY_COMPARE_WITH_TIMEOUT(presenter_->chatType(), int(Chat::SingleChat), kStallMs);
        // The peer is the member who is not the user, known once the own record has loaded, which
        // may come after the chat's.
        QTRY_VERIFY_WITH_TIMEOUT(presenter_->singleChatContactId() != 0
                                     && presenter_->singleChatContactId() != core_->selfContactId(),
                                 kStallMs);
        const qint64 peer = presenter_->singleChatContactId();
        // Both, in the order the core's answer listed them (it depends on which load filled the record).
        const QVariantList members = presenter_->members();
        QCOMPARE(members.size(), 2);
        QVERIFY(members.contains(QVariant::fromValue(Int64(peer))));
        QVERIFY(members.contains(QVariant::fromValue(Int64(core_->selfContactId()))));
        QVERIFY(presenter_->chatEncrypted());
        QVERIFY(!presenter_->chatClosed());
        QVERIFY(presenter_->canSendMessage());
        QVERIFY(presenter_->canCall());
        QTRY_COMPARE_WITH_TIMEOUT(presenter_->unreadMessageCount(), 1, kStallMs);
        presenter_->clearUnreadMessageCount();
        QTRY_COMPARE_WITH_TIMEOUT(presenter_->unreadMessageCount(), 0, kStallMs);
    }

    void aTextWithAMentionReachesAlice()
    {
        // Over "@alice" as the editor wrote it, before the blanks around it are cut.
        const QByteArray mention = TextEntity::listToJson(
            {TextEntity::createContactMention(4, 10, presenter_->singleChatContactId())}, TextEntity::Compact);
        presenter_->sendTextMessage(" hi @alice\n"_s, mention);
        const QJsonObject received = alice_->takeMessage(true, kStallMs);
        QCOMPARE(received.value("text"_s).toString(), "hi @alice"_s);
        aliceMention_ = int64Of(received, "id");
        const QList<TextEntity> entities = entitiesOf(received);
        QCOMPARE(entities.size(), 1);
        QCOMPARE(entities.first().type, TextEntity::Mention);
        QCOMPARE(entities.first().begin, 3);
        QCOMPARE(entities.first().end, 9);
        // Alice reads the mention as of herself.
        QCOMPARE(entities.first().mentionedContactId(), aliceSelf_);
    }

    void aReplyCarriesTheRepliedMessage()
    {
        presenter_->sendTextMessage("sure"_s, {}, {}, hello_);
        const QJsonObject received = alice_->takeMessage(true, kStallMs);
        QCOMPARE(received.value("text"_s).toString(), "sure"_s);
        QCOMPARE(int64Of(received, "reply"), aliceHello_);
    }

    // The edit is trimmed as a send is, and its mention moves with the text, here and at alice's.
    void anEditIsStoredTrimmedWithItsMentionMovedAndReachesAlice()
    {
        const qint64 sent = ownMessageWithText("hi @alice"_s);
        QVERIFY(sent != 0);
        const QByteArray mention = TextEntity::listToJson(
            {TextEntity::createContactMention(5, 11, presenter_->singleChatContactId())}, TextEntity::Compact);
        presenter_->editTextMessage("  hi @alice, edited "_s, mention, sent);
        const auto chats = core_->api()->createChatsManager();
        QString text;
        QByteArray entities;
        bool edited = false;
        const auto read = [&] {
            postSyncCall(chats.get(), [&] {
                text = chats->getMessageText(sent).value;
                entities = chats->getMessageTextEntities(sent).value;
                edited = chats->getMessageEditedFlag(sent).value;
            });
            return edited;
        };
        QTRY_VERIFY_WITH_TIMEOUT(read(), kStallMs);
        QCOMPARE(text, "hi @alice, edited"_s);
        const QList<TextEntity> moved = TextEntity::listFromJson(entities);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().begin, 3);
        QCOMPARE(moved.first().end, 9);
        QCOMPARE(moved.first().mentionedContactId(), presenter_->singleChatContactId().value());

        // Alice's copy of the message takes the new text in place, flagged as edited.
        QJsonObject line;
        QTRY_VERIFY_WITH_TIMEOUT((line = aliceLine(aliceMention_)).value("edited"_s).toBool(), kStallMs);
        QCOMPARE(line.value("text"_s).toString(), "hi @alice, edited"_s);
        const QList<TextEntity> atAlice = entitiesOf(line);
        QCOMPARE(atAlice.size(), 1);
        QCOMPARE(atAlice.first().begin, 3);
        QCOMPARE(atAlice.first().end, 9);
        QCOMPARE(atAlice.first().mentionedContactId(), aliceSelf_);
    }

    void theDraftSurvivesARestart()
    {
        presenter_->setDraft({{"text"_s, "unsent words"_s}, {"replyId"_s, QVariant::fromValue(Int64(hello_))}});
        QTRY_COMPARE_WITH_TIMEOUT(storedDraftText(), "unsent words"_s, kStallMs);

        presenter_.reset();
        desktop_.reset();
        watching_.reset();
        QVERIFY2(core_->restart(), qPrintable(core_->failure()));
        desktop_ = std::make_unique<DesktopSide>(core_->api());
        presenter_ = std::make_unique<ChatPresenter>();
        presenter_->setChatId(chat_);
        QTRY_COMPARE_WITH_TIMEOUT(presenter_->draft().value("text"_s).toString(), "unsent words"_s, kStallMs);
        QCOMPARE(presenter_->draft().value("replyId"_s).value<Int64>().value(), hello_);
        // The replied message was not cached after the restart: it is read from the core, loaded,
        // and the draft then shows its sender and text.
        QTRY_COMPARE_WITH_TIMEOUT(presenter_->draft().value("replyText"_s).toString(), "hello from alice"_s, kStallMs);
        QCOMPARE(presenter_->draft().value("replySenderId"_s).value<Int64>().value(),
                 presenter_->singleChatContactId().value());
    }

private:
    // Every message the core adds, by chat, in order.
    void watchMessages()
    {
        watching_ = std::make_unique<QObject>();
        const auto chats = core_->api()->createChatsManager();
        connect(
            chats.get(), &CoreApi::ChatsGeneratedInterface::callbackMessageAdded2, watching_.get(),
            [this](qlonglong chatId, qlonglong messageId) {
                added_.append({chatId, messageId});
            },
            Qt::QueuedConnection);
    }

    qint64 ownMessageWithText(const QString &text)
    {
        const auto chats = core_->api()->createChatsManager();
        for (const auto &[chatId, messageId] : qAsConst(added_)) {
            QString stored;
            postSyncCall(chats.get(), [&, id = messageId] { stored = chats->getMessageText(id).value; });
            if (chatId == chat_ && messageId != hello_ && stored == text)
                return messageId;
        }
        return 0;
    }

    // Alice's line of one message of her chat; empty while she has none of that id.
    QJsonObject aliceLine(qint64 messageId)
    {
        const QJsonObject listed = alice_->command(op("list", {{"chat"_s, double(aliceChat_)}}));
        for (const QJsonValue &message : listed.value("messages"_s).toArray()) {
            if (int64Of(message.toObject(), "id") == messageId)
                return message.toObject();
        }
        return {};
    }

    QString storedDraftText()
    {
        const auto chats = core_->api()->createChatsManager();
        QString text;
        postSyncCall(chats.get(), [&] { text = chats->getChatDraftV2Struct(chat_).value.text; });
        return text;
    }

    std::unique_ptr<SignedInCore> core_;
    std::unique_ptr<zorbel::test::E2eClient> alice_;
    std::unique_ptr<DesktopSide> desktop_;
    std::unique_ptr<ChatPresenter> presenter_;
    std::unique_ptr<QObject> watching_;
    QList<QPair<qint64, qint64>> added_;
    qint64 aliceSelf_ = 0;
    qint64 aliceChat_ = 0;
    qint64 aliceHello_ = 0;
    qint64 aliceMention_ = 0;
    qint64 chat_ = 0;
    qint64 hello_ = 0;
};

ZORBEL_TEST(TstChatPresenterLive)
#include "tst_chat_presenter_live.moc"
