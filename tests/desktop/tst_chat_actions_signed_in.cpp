/*
 * Runs one signed-in core, one headless client and one chat list model through a sequence of Qt
 * Test slots that share them. Actions enter through the model, a ChatPresenter or the chat
 * service, and their results are polled in the list, in the core and in the service's own record
 * of the group. The slots depend on their declared order: the first stores the chat id that
 * ownGroupWithAlice needs to find alice, and the last expects a group made by the one before it.
 */
#include "chat_list_rows.h"
#include "models/chatlist/chat_list_model.h"
#include "presenters/chat_presenter.h"
#include "registered_core_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace chat_actions_signed_in_test {

using zorbel::test::kStallMs;
using zorbel::test::op;

// The chat service over the core, handed out as the root hands it, for the scope.
class RootChatService
{
public:
    // The factory holds the api weakly, so the service does not keep the core alive; once the api
    // is gone it yields nullptr instead of a manager.
    explicit RootChatService(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : service([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        })
    {
        ClientRoot::set({[this] { return static_cast<IChatService *>(&service); }, {}, {}, {}});
    }
    // The registered getter captures this. The destructor body runs before the service member is
    // destroyed, so the registration is withdrawn while the service still exists.
    ~RootChatService() { ClientRoot::clear(); }

    // A copy would leave the getter pointing at the first object, and the destruction of either
    // one would clear the registration.
    RootChatService(const RootChatService &) = delete;
    RootChatService &operator=(const RootChatService &) = delete;

    ChatService service;
};

// Counts members in the service's record, independent of what the client shows. A record without a
// members array, such as an empty one, gives 0.
int actionsServerMembers(zorbel::test::E2eService &service, const QString &name)
{
    return serviceGroupNamed(service, name).value("members"_s).toArray().size();
}

} // namespace chat_actions_signed_in_test

using namespace chat_actions_signed_in_test;

// The chat actions over the real core against the test service, with alice a headless client: the
// user mutes a chat from the chat list, leaves a group alice made (the service takes him out of
// it), is told why he may not leave a group he alone administers, and deletes one of his groups for
// everyone.
class TstChatActionsSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
        alice_ = core_->signedUpClient("aliceacts"_s);
        QVERIFY2(alice_, qPrintable(core_->failure()));
        repositories_ = std::make_unique<RegisteredCoreRepositories>(core_->api());
        root_ = std::make_unique<RootChatService>(core_->api());
        model_ = std::make_unique<ChatListModel>();
        // No view is attached to ask for rows, so the first fetch is requested by hand, and the
        // tests start only once the model reports itself initialized.
        model_->fetchMore(QModelIndex());
        QTRY_VERIFY_WITH_TIMEOUT(model_->isInitialized(), SignedInCore::kAnswerMs);
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse order of creation, so the model goes before the service and
        // repositories, and the core goes last.
        model_.reset();
        root_.reset();
        repositories_.reset();
        // Qt Test calls cleanupTestCase even when initTestCase failed, so alice may never have
        // been created.
        if (alice_)
            alice_->quit();
        alice_.reset();
        core_.reset();
    }

    void aChatMutedFromTheListIsMutedInTheCore()
    {
        QVERIFY(!alice_->command(op("add_contact", {{"login"_s, core_->login()}})).isEmpty());
        const qint64 aliceChat = alice_->openChat(core_->login());
        QVERIFY2(aliceChat != 0, qPrintable(alice_->errorText()));
        QVERIFY(!alice_->command(op("send", {{"chat"_s, double(aliceChat)}, {"text"_s, "hello"_s}})).isEmpty());
        // The new chat is expected as the second row, which is why its id is read from row 1
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(model_->rowCount() == 2, kStallMs);
        single_ = model_->index(1, 0).data(ChatListModel::ChatIdRole).value<Int64>();

        model_->setChatMuted(single_, true);
        const auto chats = core_->api()->createChatsManager();
        const auto mutedInCore = [&] {
            bool muted = false;
            // The lambda writes to a local by reference, and that local is returned on the next
            // line, so this relies on the call finishing the lambda before it returns.
            postSyncCall(chats.get(), [&] { muted = chats->getChatMuted(single_).value; });
            return muted;
        };
        QTRY_VERIFY_WITH_TIMEOUT(mutedInCore(), kStallMs);
        // The mute is checked by three routes: the core's answer, the model's chat data and the
        // role that a view would read.
        QTRY_VERIFY_WITH_TIMEOUT(model_->getChatData(single_).value("muted"_s).toBool(), kStallMs);
        QVERIFY(model_->index(1, 0).data(ChatListModel::ChatMutedRole).toBool());
    }

    void leavingAlicesGroupTakesTheUserOut()
    {
        QVERIFY2(core_->groupStartedBy(*alice_, "Alice's circle"_s, "welcome"_s) != 0, qPrintable(core_->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(chatListRowNamed(*model_, "Alice's circle"_s) != 0, kStallMs);
        // The baseline is alice and the user, 2 members; after the leave the same count must be 1.
        QCOMPARE(actionsServerMembers(core_->service(), "Alice's circle"_s), 2);
        ChatPresenter presenter;
        // Despite its name, chatListRowNamed gives a chat id, with 0 meaning that no such chat is
        // listed.
        presenter.setChatId(chatListRowNamed(*model_, "Alice's circle"_s));
        QTRY_VERIFY_WITH_TIMEOUT(presenter.membersCount() == 2, kStallMs);
        QVERIFY(!presenter.hasAdminRights());
        // The spies are attached before leaveChat, since a signal emitted earlier would not be
        // counted. A successful leave is expected to emit both chatLeft and chatDeleted.
        QSignalSpy left(&presenter, &ChatPresenter::chatLeft);
        QSignalSpy deleted(&presenter, &ChatPresenter::chatDeleted);
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        presenter.leaveChat();
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kStallMs);
        QCOMPARE(errors.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(chatListRowNamed(*model_, "Alice's circle"_s), 0, kStallMs);
        // What alice's client reads of the group now has her alone.
        QCOMPARE(actionsServerMembers(core_->service(), "Alice's circle"_s), 1);
    }

    // A group without an avatar is asked for its big one as it arrives; that fetch may still be on
    // its way when the user leaves, and the leave is not refused for it.
    void aLeaveWhileTheGroupsAvatarIsComingTakesTheUserOut()
    {
        const QJsonObject holdAvatars = op("stateful", {{"hold"_s, QJsonObject {{"0x0B0D"_s, 0}}}});
        QVERIFY(!core_->service().command(holdAvatars).isEmpty());
        // The guard also runs when a failed check returns early, so the hold does not leak into
        // later tests. Being declared before the presenter, it is destroyed after it, and the
        // avatars stay held for the presenter's whole life.
        const auto releaseAvatars = qScopeGuard([&] {
            core_->service().command(op("stateful", {{"hold"_s, QJsonObject()}}));
            core_->service().command(op("release", {{"code"_s, 0x0B0D}}));
        });
        QVERIFY2(core_->groupStartedBy(*alice_, "Alice's porch"_s, "come in"_s) != 0, qPrintable(core_->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(chatListRowNamed(*model_, "Alice's porch"_s) != 0, kStallMs);
        ChatPresenter presenter;
        presenter.setChatId(chatListRowNamed(*model_, "Alice's porch"_s));
        QTRY_VERIFY_WITH_TIMEOUT(presenter.membersCount() == 2, kStallMs);
        QSignalSpy left(&presenter, &ChatPresenter::chatLeft);
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        presenter.leaveChat();
        // Waiting for either signal lets a refusal fail at once with its own text instead of
        // running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!left.isEmpty() || !errors.isEmpty(), kStallMs);
        // The message may be built even when there are no errors, so value(0) is used: it gives an
        // empty default where at(0) would be out of range.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
        QCOMPARE(left.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(actionsServerMembers(core_->service(), "Alice's porch"_s), 1, kStallMs);
    }

    void theOnlyAdministratorIsToldWhyHeMayNotLeave()
    {
        const qint64 group = ownGroupWithAlice("Bob's own"_s);
        QVERIFY(group != 0);
        ChatPresenter presenter;
        presenter.setChatId(group);
        // Both the rights and the member count must have arrived first, because the refusal is
        // expected synchronously: the error is compared right after leaveChat, with no wait.
        QTRY_VERIFY_WITH_TIMEOUT(presenter.hasAdminRights() && presenter.membersCount() == 2, kStallMs);
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        QSignalSpy left(&presenter, &ChatPresenter::chatLeft);
        presenter.leaveChat();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 "You can't leave group because you're the only administrator. You should make other user "
                 "administrator or delete group."_s);
        QCOMPARE(left.count(), 0);
        QCOMPARE(actionsServerMembers(core_->service(), "Bob's own"_s), 2);
        // The group has to stay listed, as the deletion test looks for it again.
        QVERIFY(chatListRowNamed(*model_, "Bob's own"_s) != 0);
    }

    void aGroupDeletedFromTheListGoesForEveryone()
    {
        const qint64 group = ownGroupWithAlice("Doomed"_s);
        QVERIFY(group != 0);
        model_->deleteChat(group);
        QTRY_COMPARE_WITH_TIMEOUT(chatListRowNamed(*model_, "Doomed"_s), 0, kStallMs);
        // Deleting must empty the service's record, whereas leaving only shortens its member list.
        QTRY_VERIFY_WITH_TIMEOUT(serviceGroupNamed(core_->service(), "Doomed"_s).isEmpty(), kStallMs);
        // The other chats stay.
        QVERIFY(chatListRowNamed(*model_, "Bob's own"_s) != 0);
        QVERIFY(model_->rowByChatId(single_) > 0);
    }

private:
    // A group the user makes with alice, once the service holds it -> its id here, 0 when it did
    // not come.
    qint64 ownGroupWithAlice(const QString &name)
    {
        const QSharedPointer<Chat> chat = Registry::object<ChatRepository>()->getChatById(single_);
        qint64 aliceId = 0;
        // A missing chat is treated as an empty member list, leaving aliceId at 0. With own id 7
        // and members 7 and 12, the loop ends with 12.
        for (const Chat::Member &member : chat ? chat->getMembers() : QList<Chat::Member>()) {
            if (member.contactId != core_->selfContactId())
                aliceId = member.contactId;
        }
        if (aliceId == 0)
            return 0;
        NewChatDescriptor descriptor;
        // Only alice is listed, yet the finished group counts 2 members, because the user who
        // creates it belongs to it too.
        descriptor.members = {aliceId};
        descriptor.chatName = name;
        // The new chat is found by its row and the service's record, not by the local id's answer.
        root_->service.requestCreateGroupChat(descriptor, Delegate<long long>());
        // The QTRY macros return without a value on failure and so cannot be used in a function
        // returning qint64; qWaitFor reports the timeout as false, which becomes 0 here.
        if (!QTest::qWaitFor(
                [&] {
                    return chatListRowNamed(*model_, name) != 0 && !serviceGroupNamed(core_->service(), name).isEmpty();
                },
                kStallMs))
            return 0;
        return chatListRowNamed(*model_, name);
    }

    // Members are destroyed in reverse order of declaration, so this order repeats the teardown of
    // cleanupTestCase and should be kept.
    std::unique_ptr<SignedInCore> core_;
    std::unique_ptr<zorbel::test::E2eClient> alice_;
    std::unique_ptr<RegisteredCoreRepositories> repositories_;
    std::unique_ptr<RootChatService> root_;
    std::unique_ptr<ChatListModel> model_;
    // Id of the one-to-one chat with alice, set by the first test and read by the later ones.
    qint64 single_ = 0;
};

ZORBEL_TEST(TstChatActionsSignedIn)
#include "tst_chat_actions_signed_in.moc"
