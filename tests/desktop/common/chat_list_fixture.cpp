#include "chat_list_fixture.h"

#include "base/int64.h"
#include "models/chatlist/chat_list_model.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QTest>

ChatListFixture::ChatListFixture()
{
    Registry::registerObject<ChatRepository>(new ChatRepository(kit_.apiRoot()));
    ClientRoot::set({[this] { return &chatService_; }, {}, {}, {}});
}

ChatListFixture::~ChatListFixture()
{
    ClientRoot::clear();
    Registry::unregisterObject<ChatRepository>();
}

ChatRepository *ChatListFixture::repository() const
{
    return Registry::object<ChatRepository>();
}

void ChatListFixture::addChat(qint64 chatId, const QString &name, qint64 createdMs, qint64 lastMessageMs,
                              CoreApi::ChatType type, int unread)
{
    const auto ok = CoreApi::APIResult::Ok;
    FakeChatsManager::ChatRow row;
    row.type.result = ok;
    row.type.type = type;
    row.name = {ok, name};
    row.avatarEmpty = {ok, true};
    row.unreadMessageCount = {ok, unread};
    row.unreadMentionCount = {ok, 0};
    row.muted = {ok, false};
    row.joined = {ok, true};
    row.members = {ok, {}};
    row.creationDateTime = {ok, at(createdMs)};
    if (lastMessageMs >= 0) {
        const qint64 messageId = nextMessageId_++;
        row.lastMessageId = {ok, messageId};
        kit_.chatsManager()->setMessageDateTime(messageId, at(lastMessageMs));
    } else {
        row.lastMessageId = {CoreApi::APIResult::InvalidId, 0};
    }
    kit_.chatsManager()->setChat(chatId, row);
}

bool ChatListFixture::loadFully(ChatListModel &model)
{
    if (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    return QTest::qWaitFor([&] { return model.isInitialized(); }, 5000);
}

QList<qint64> ChatListFixture::chatIds(const QAbstractItemModel &model)
{
    QList<qint64> ids;
    for (int row = 1; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>());
    return ids;
}

bool ChatListFixture::waitForRecords(const QAbstractItemModel &model) const
{
    return QTest::qWaitFor(
        [&] {
            for (const qint64 chatId : chatIds(model)) {
                const QSharedPointer<Chat> chat = repository()->findChat(chatId);
                if (!chat || !chat->isLoaded())
                    return false;
            }
            return true;
        },
        5000);
}
