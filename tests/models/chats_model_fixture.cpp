#include "chats_model_fixture.h"

#include <QSqlQuery>

#include <algorithm>

namespace chats_model_test {

MemberInfo member(qint64 contactId, CoreApi::ChatMemberRole role)
{
    return {contactId, role, QString()};
}

GroupChatMemberInfo serverMember(const QByteArray &loginHash, CoreApi::ChatMemberRole role, bool accepted,
                                 const QByteArray &description, bool muted)
{
    GroupChatMemberInfo info;
    info.loginHash = loginHash;
    info.role = role;
    info.accepted = accepted;
    info.muted = muted;
    info.description = description;
    return info;
}

GetGroupChatResultParamsV4 groupInfo(const QByteArray &name, const QList<GroupChatMemberInfo> &members,
                                     qint64 properties, const QByteArray &avatar)
{
    GetGroupChatResultParamsV4 params;
    params.chatName = name;
    params.avatar = avatar;
    params.members = members;
    params.properties = properties;
    return params;
}

ChatInfoParams chatInfo(const QString &name, const QList<GroupChatMemberInfo> &members, qint64 properties)
{
    ChatInfoParams params;
    params.chatName = name;
    params.members = members;
    params.properties = properties;
    return params;
}

QByteArray hashOf(const char *name)
{
    return QByteArray(name) + QByteArrayLiteral("-hash");
}

QList<qint64> sortedKeys(const QHash<qint64, CoreApi::ChatMemberInfo> &members)
{
    QList<qint64> keys = members.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace chats_model_test

using namespace chats_model_test;

ChatsModelFixture::ChatsModelFixture()
    : dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
    , groupChats(std::make_shared<FakeGroupChatServerApi>())
    , serviceMessages(std::make_shared<FakeChatsServiceMessages>())
    , contacts(std::make_shared<FakeContactIdHashConverter>())
    , serviceInfo(std::make_shared<FakeServiceInfoApi>())
{
    dispatcher->initialize();
    groupChats->initialize();
    serviceMessages->initialize();
    contacts->initialize();
    serviceInfo->initialize();
    contacts->addContact(kAlice, kAliceHash);
    contacts->addContact(kBob, kBobHash);
}

ChatsModelFixture::~ChatsModelFixture()
{
    stop();
}

void ChatsModelFixture::stop()
{
    if (model)
        model->deinitialize();
    model.reset();
}

bool ChatsModelFixture::restart()
{
    stop();
    return storages.reopen() && start();
}

qint64 ChatsModelFixture::addGroup(qint64 idOnServer, const QList<MemberInfo> &members,
                                   const ChatsLocalStorageInterface::ChatInfo &info)
{
    ChatsLocalStorageInterface::ChatInfo row = info;
    row.idOnServer = idOnServer;
    if (row.properties.isChannel)
        row.type = CoreApi::Channel;
    qint64 id = 0;
    if (!storages.chats->addNewGroupChat(row, &id) || !storages.chats->addMembersToChat(id, members))
        return 0;
    return id;
}

qint64 ChatsModelFixture::addSingle(qint64 contactId)
{
    qint64 id = 0;
    return storages.chats->addNewSingleChat(contactId, id) ? id : 0;
}

_Chat ChatsModelFixture::stored(qint64 chatId)
{
    QList<_Chat> rows;
    storages.chats->getChatsList(rows, false);
    for (const _Chat &row : qAsConst(rows)) {
        if (row.id == chatId)
            return row;
    }
    return {};
}

bool ChatsModelFixture::run(const QString &statement)
{
    QSqlQuery query(storages.database());
    return query.exec(statement);
}

bool ChatsModelFixture::failEvery(const QString &operation, const QString &table)
{
    return run(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'full'); END")
                   .arg(operation, table));
}

void ChatsModelFixture::answerGroupInfo(qint64 idOnServer, const GetGroupChatResultParamsV4 &params, qint64 cachedId,
                                        GroupChatServerApiInterface::GroupChatInfoResult result)
{
    emit groupChats->callbackGetGroupChatInfoV4Result(result, cachedId, idOnServer, params);
}
