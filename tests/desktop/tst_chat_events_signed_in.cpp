#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace chat_events_signed_in_test {

const QString kGroupName = QStringLiteral("Weekend");
const QString kFirstText = QStringLiteral("Who brings the tent?");
const QString kDraft = QStringLiteral("Half a thought, to finish later");

// The repositories and the chat service over the fixture's core, registered and wired as the
// application root wires them; taken out of the registry (and so deleted) when it goes.
struct DesktopSide
{
    explicit DesktopSide(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : chats(new ChatRepository(api))
        , contacts(new ContactRepository(api))
        , chatService([api] { return api->createChatsManager(); })
    {
        Registry::registerObject<ChatRepository>(chats);
        Registry::registerObject<ContactRepository>(contacts);
        ClientRoot::set({[this] { return &chatService; }, {}, {}, {}});
        chatService.start();
    }
    ~DesktopSide()
    {
        ClientRoot::clear();
        chatService.stop();
        Registry::unregisterObject<ChatRepository>();
        Registry::unregisterObject<ContactRepository>();
    }

    ChatRepository *chats;
    ContactRepository *contacts;
    ChatService chatService;
};

} // namespace chat_events_signed_in_test

using namespace chat_events_signed_in_test;

// The chat and contact repositories and the chat service over the real core of a signed-in account
// against the test service: the own contact record, another user's first text arriving as a new
// chat with its sender and its unread count, and a draft stored through the chat service that is
// there again when the core has started anew on the same profile.
class TstChatEventsSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(core_.bringUp(), qPrintable(core_.failure())); }

    void cleanupTestCase()
    {
        if (bob_)
            bob_->quit();
    }

    void ownContactRecordOfTheAccount()
    {
        DesktopSide side(core_.api());
        QList<QSharedPointer<Contact>> changed;
        connect(side.contacts, &ContactRepository::contactDataChanged, this,
                [&changed](const QSharedPointer<Contact> &contact) { changed.append(contact); });
        QVERIFY(side.contacts->getSelfContact()->isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, SignedInCore::kAnswerMs);
        const QSharedPointer<Contact> own = side.contacts->getSelfContact();
        QCOMPARE(changed.first(), own);
        QVERIFY(own->isLoaded());
        QCOMPARE(own->getId(), core_.selfContactId());
        QCOMPARE(own->getDisplayName(), core_.displayName());
        QCOMPARE(own->username(), core_.login());
        // Named so once the own id is in the cache, as a chat's member list puts it there.
        QVERIFY(side.contacts->getContactById(core_.selfContactId()) != own);
        QCOMPARE(side.contacts->getContactDisplayNameOrYou(core_.selfContactId()), QStringLiteral("You"));
    }

    void groupWithAFirstTextMakesANewChatWithItsSenderAndTwoUnread()
    {
        DesktopSide side(core_.api());
        QList<QPair<QSharedPointer<Chat>, CoreApi::NewChatResult>> newChats;
        connect(side.chats, &ChatRepository::newChatResult, this,
                [&newChats](const QSharedPointer<Chat> &chat, CoreApi::NewChatResult result) {
                    newChats.append({chat, result});
                });
        QSignalSpy totals(side.chats, &ChatRepository::totalUnreadMessageCountChanged);
        // The events' reads run where the core emits them, on its own thread.
        StderrCapture checks;

        bob_ = core_.signedUpClient(QStringLiteral("bob"));
        QVERIFY2(bob_, qPrintable(core_.failure()));
        QVERIFY2(core_.groupStartedBy(*bob_, kGroupName, kFirstText) != 0, qPrintable(core_.failure()));

        QTRY_VERIFY_WITH_TIMEOUT(!newChats.isEmpty(), SignedInCore::kAnswerMs);
        const QSharedPointer<Chat> chat = newChats.first().first;
        QVERIFY(chat);
        QCOMPARE(newChats.first().second, CoreApi::NewChatResult::Ok);
        QVERIFY(chat->isLoaded());
        QCOMPARE(chat->getType(), Chat::GroupChat);
        QCOMPARE(chat->getName(), kGroupName);
        QCOMPARE(side.chats->findChat(chat->getId()), chat);
        QCOMPARE(checks.dcheckLines(), QStringList());
        chat_ = chat->getId();

        // The sender is the member that is not the account itself.
        qint64 sender = 0;
        for (const Chat::Member &member : chat->getMembers()) {
            if (member.contactId != core_.selfContactId())
                sender = member.contactId;
        }
        QVERIFY2(sender != 0, qPrintable(QStringLiteral("%1 members").arg(chat->membersCount())));
        const QSharedPointer<Contact> contact = side.contacts->getContactById(sender);
        side.contacts->load(contact);
        QTRY_VERIFY_WITH_TIMEOUT(contact->isLoaded(), SignedInCore::kAnswerMs);
        QCOMPARE(contact->username(), QStringLiteral("bob"));
        QCOMPARE(contact->getDisplayName(), QStringLiteral("bob"));

        // The service tells the members of a group at its making, so the created notice counts as
        // unread beside the text: the count the core announces, or the one asked for once both are in.
        side.chats->requestTotalUnreadMessageCount();
        QTRY_VERIFY_WITH_TIMEOUT(!totals.isEmpty() && totals.last().first().toInt() == 2, SignedInCore::kAnswerMs);
        QSignalSpy answered(side.chats, &ChatRepository::totalUnreadMessageCountChanged);
        side.chats->requestTotalUnreadMessageCount();
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), SignedInCore::kAnswerMs);
        for (const QList<QVariant> &count : qAsConst(answered))
            QCOMPARE(count.first().toInt(), 2);
        // The record follows the chat's own count.
        QTRY_COMPARE_WITH_TIMEOUT(chat->getUnreadMessageCount(), 2, SignedInCore::kAnswerMs);
    }

    void draftSurvivesARestart()
    {
        QVERIFY2(chat_ != 0, "needs the chat of the test before");
        Draft draft;
        draft.text = kDraft;
        {
            DesktopSide side(core_.api());
            const QSharedPointer<Chat> chat = side.chats->getChatById(chat_);
            side.chats->load(chat);
            QTRY_VERIFY_WITH_TIMEOUT(chat->isLoaded(), SignedInCore::kAnswerMs);
            QCOMPARE(chat->getDraft(), Draft());
            QSignalSpy drafts(side.chats, &ChatRepository::chatDraftChanged);
            side.chatService.setChatDraft(chat_, draft);
            QTRY_COMPARE_WITH_TIMEOUT(drafts.count(), 1, SignedInCore::kAnswerMs);
            QCOMPARE(drafts.first().first().toLongLong(), chat_);
            QCOMPARE(chat->getDraft(), draft);
        }

        QVERIFY2(core_.restart(), qPrintable(core_.failure()));
        DesktopSide side(core_.api());
        const QSharedPointer<Chat> chat = side.chats->getChatById(chat_);
        side.chats->load(chat);
        QTRY_VERIFY_WITH_TIMEOUT(chat->isLoaded(), SignedInCore::kAnswerMs);
        QCOMPARE(chat->getDraft(), draft);
    }

private:
    SignedInCore core_;
    std::unique_ptr<zorbel::test::E2eClient> bob_;
    qint64 chat_ = 0;
};

ZORBEL_TEST(TstChatEventsSignedIn)
#include "tst_chat_events_signed_in.moc"
