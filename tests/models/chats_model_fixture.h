#pragma once

// The chats model on the real chats and settings storages of a temporary encrypted container,
// beside the fakes of its neighbours and the real state dispatcher, all on the test's thread.
//
//   ChatsModelFixture f;            storages up, neighbours initialized, no model yet
//   f.addGroup / addSingle / ...    stored chats, written through the storage's own operations
//   f.start()                       makes the model and initializes it (over f.modelChats when set)
//   f.restart()                     takes the model down, reopens the container and starts again
//   f.chats()                       the chats storage; f.storages.settings the settings
//   f.model, f.groupChats, f.serviceMessages, f.contacts, f.serviceInfo, f.dispatcher
//   f.answerGroupInfo(serverId, groupInfo(...))   the server's group information, as the API emits it
//   f.chatOnServer(serverId)        the model's chat under that server id, or none
//
// Contacts: the user (kMyId, kMyHash), kAlice and kBob are known to the converter.

#include "account_storages_fixture.h"
#include "fake_chats_service_messages.h"
#include "fake_contact_id_hash_converter.h"
#include "fake_group_chat_server_api.h"
#include "fake_service_info_api.h"

#include "core/models/chats/chatsmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/chats_local_storage.h"

#include <QList>

#include <memory>

namespace chats_model_test {

constexpr qint64 kMyId = FakeContactIdHashConverter::kMyId;
constexpr qint64 kAlice = 2;
constexpr qint64 kBob = 3;
const QByteArray kMyHash(FakeContactIdHashConverter::kMyHash);
const QByteArray kAliceHash = QByteArrayLiteral("alice-hash");
const QByteArray kBobHash = QByteArrayLiteral("bob-hash");

using MemberInfo = ChatsLocalStorageInterface::MemberInfo;

MemberInfo member(qint64 contactId, CoreApi::ChatMemberRole role = CoreApi::ChatMemberRole::User);

// A member as the server lists it: an accepted ordinary member unless told otherwise.
GroupChatMemberInfo serverMember(const QByteArray &loginHash,
                                 CoreApi::ChatMemberRole role = CoreApi::ChatMemberRole::User, bool accepted = true,
                                 const QByteArray &description = QByteArray(), bool muted = false);
GetGroupChatResultParamsV4 groupInfo(const QByteArray &name, const QList<GroupChatMemberInfo> &members,
                                     qint64 properties = 0, const QByteArray &avatar = QByteArray());
// The same chat as a service message carries it.
ChatInfoParams chatInfo(const QString &name, const QList<GroupChatMemberInfo> &members, qint64 properties = 0);
// The login hash of a contact the converter does not know yet: "<name>-hash".
QByteArray hashOf(const char *name);
// A chat's member ids in ascending order.
QList<qint64> sortedKeys(const QHash<qint64, CoreApi::ChatMemberInfo> &members);

} // namespace chats_model_test

class ChatsModelFixture
{
public:
    ChatsModelFixture();
    ~ChatsModelFixture();

    // Makes the model (or a subclass taking the same arguments) over the current storages and
    // initializes it.
    template<typename Model = ChatsModel> bool start()
    {
        stop();
        const std::shared_ptr<ChatsLocalStorageInterface> chatsStorage
            = modelChats ? modelChats : std::shared_ptr<ChatsLocalStorageInterface>(storages.chats);
        model = std::make_shared<Model>(nullptr, dispatcher, groupChats, serviceMessages, chatsStorage, contacts,
                                        storages.settings, serviceInfo);
        return model->initialize();
    }
    // Deinitializes and drops the model.
    void stop();
    bool restart();

    ChatsLocalStorage &chats() { return *storages.chats; }

    // A stored group chat (or channel, by its flags) with these members; its local id, 0 on failure.
    qint64 addGroup(qint64 idOnServer, const QList<chats_model_test::MemberInfo> &members,
                    const ChatsLocalStorageInterface::ChatInfo &info = {});
    // A stored single chat whose only member is that contact, as the storage makes them.
    qint64 addSingle(qint64 contactId);
    // The stored record of a chat, read back through the storage; a default one when none.
    _Chat stored(qint64 chatId);
    // Runs one statement on the container's database, as a test sets up a failing write.
    bool run(const QString &statement);
    // Makes every insert into that table fail, as a full or broken database would.
    bool failInsertsInto(const QString &table) { return failEvery(QStringLiteral("INSERT"), table); }
    // The same for UPDATE or DELETE.
    bool failEvery(const QString &operation, const QString &table);

    void answerGroupInfo(qint64 idOnServer, const GetGroupChatResultParamsV4 &params, qint64 cachedId = 0,
                         GroupChatServerApiInterface::GroupChatInfoResult result
                         = GroupChatServerApiInterface::GroupChatInfoResult::Ok);
    std::shared_ptr<_Chat> chatOnServer(qint64 idOnServer) const { return model->getChatByIdOnServer(idOnServer); }

    AccountStoragesFixture storages;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeGroupChatServerApi> groupChats;
    std::shared_ptr<FakeChatsServiceMessages> serviceMessages;
    std::shared_ptr<FakeContactIdHashConverter> contacts;
    std::shared_ptr<FakeServiceInfoApi> serviceInfo;
    std::shared_ptr<ChatsModel> model;
    // The chats storage start() hands the model when set (one over storages.database(), say);
    // storages.chats otherwise.
    std::shared_ptr<ChatsLocalStorageInterface> modelChats;
};
