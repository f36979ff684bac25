#include "chats_model_fixture.h"

#include <QSqlQuery>

namespace chats_model_test {

MemberInfo member(qint64 contactId, CoreApi::ChatMemberRole role)
{
    return {contactId, role, QString()};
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
