#pragma once

#include "fake_core_kit.h"
#include "fake_message_repository.h"

#include "services/interfaces/i_chat_service.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>
#include <QString>

class ChatListModel;
class ChatRepository;

// The chat service as the chat list sees it: a signal source whose requests do nothing.
class SilentChatService : public IChatService
{
    Q_OBJECT

public:
    void requestChatAvatar(qint64, QSize, Delegate<long long, const QByteArray &>) override { }
    void requestChatLastMessageOrCreationDateTime(qint64, Delegate<long long, const QDateTime &>) override { }
    void requestChatLastMessageOrCreationDateTime(QSet<long long>, Delegate<const ChatDateTimes &>) override { }
    void requestOpenSingleChat(qint64, Delegate<OpenChatResult, long long>) override { }
    void requestClearChatUnreadMessageCount(qint64) override { }
    void setChatDraft(qint64, Draft) override { }
    void requestSetMessageReadStatus(qint64) override { }
    void requestSendChatMessage(qint64, const QString &, const QByteArray &, const QByteArray &, qint64) override { }
    void requestEditChatMessage(const QString &, const QByteArray &, qint64) override { }
    void requestSuggestedMentions(qint64, const QString &, Delegate<const CoreApi::Int64ListResult &>) override { }
    void requestShareHelperConstants(Delegate<long long, short>) override { }
};

// The chat list models over the fake core, as QML makes them in the program: a chat repository
// registered over the kit, a fake message repository, and the chat service the models connect to.
// Chats are told to the fake's table before a model loads. Test thread.
class ChatListFixture
{
public:
    ChatListFixture();
    ~ChatListFixture();

    ChatListFixture(const ChatListFixture &) = delete;
    ChatListFixture &operator=(const ChatListFixture &) = delete;

    // A chat in the core's table, after those told before: its name, its creation time and the time
    // of its last message (a null one: no last message), both in milliseconds since the epoch.
    void addChat(qint64 chatId, const QString &name, qint64 createdMs, qint64 lastMessageMs = -1,
                 CoreApi::ChatType type = CoreApi::ChatType::Group, int unread = 0);
    static QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

    ChatRepository *repository() const;
    SilentChatService &chatService() { return chatService_; }
    FakeCoreKit &kit() { return kit_; }
    FakeMessageRepository &messages() { return *messages_; }

    // Asks the model for the full list as a view does and waits until it has taken it; false after 5 s.
    static bool loadFully(ChatListModel &model);
    // The chat ids of the model's rows after the placeholder, from the "chatId" role.
    static QList<qint64> chatIds(const QAbstractItemModel &model);
    // Waits until every chat row's record has loaded, so the roles answer the core's values.
    bool waitForRecords(const QAbstractItemModel &model) const;

private:
    FakeCoreKit kit_;
    SilentChatService chatService_;
    RegisteredMessageRepository messages_;
    qint64 nextMessageId_ = 1000;
};
