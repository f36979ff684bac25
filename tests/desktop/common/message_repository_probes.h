#pragma once

#include "fake_core_kit.h"
#include "fake_messages_chats_manager.h"
#include "messages/message_repository.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

// What the message repository's tests over the fake kit share. Test thread.

// The kit with the messages fake as its chats area.
class MessagesCore
{
public:
    MessagesCore() : chats(kit.fake<FakeMessagesChatsManager>()) { kit.apiRoot()->setChatsManager(chats); }

    // Emits a core signal, then a last-message change of chat 999 that travels the same queues, and
    // waits for that: whatever the first one posted has arrived by then.
    bool emitAndSettle(MessageRepository &repository, const char *signal, const QVariantList &arguments)
    {
        if (!chats->emitCallback(signal, arguments))
            return false;
        bool settled = false;
        QObject context;
        QObject::connect(&repository, &IMessageRepository::lastChatMessageChanged, &context,
                         [&settled](qint64 chatId, const QSharedPointer<MessageEntry> &) { settled |= chatId == 999; });
        chats->emitCallback("callbackLastMessageChanged", {qint64(999), qint64(0)});
        return QTest::qWaitFor([&settled] { return settled; }, 5000);
    }

    // The message in the core's table, announced as added to chat 3, and its entry.
    QSharedPointer<MessageEntry> added(MessageRepository &repository, const FakeMessagesChatsManager::MessageRow &row)
    {
        chats->setMessage(row);
        if (!emitAndSettle(repository, "callbackMessageAdded3", {qint64(3), row.info.messageId, false}))
            return nullptr;
        return repository.findMessage(row.info.messageId);
    }

    FakeCoreKit kit;
    std::shared_ptr<FakeMessagesChatsManager> chats;
};

// The repository's signals in arrival order, one line each (the settling change left out).
class MessageSignalLog
{
public:
    explicit MessageSignalLog(MessageRepository &repository)
    {
        QObject::connect(&repository, &IMessageRepository::messageChanged, &context_,
                         [this](qint64 id) { lines << QStringLiteral("changed %1").arg(id); });
        QObject::connect(&repository, &IMessageRepository::messageAdded, &context_,
                         [this](qint64 chat, qint64 id) { lines << QStringLiteral("added %1 %2").arg(chat).arg(id); });
        QObject::connect(&repository, &IMessageRepository::messagesRemoved, &context_,
                         [this](qint64 chat, const QList<qint64> &ids) {
                             QStringList texts;
                             for (const qint64 id : ids)
                                 texts << QString::number(id);
                             lines << QStringLiteral("removed %1 [%2]").arg(chat).arg(texts.join(QLatin1Char(',')));
                         });
        QObject::connect(&repository, &IMessageRepository::lastChatMessageChanged, &context_,
                         [this](qint64 chat, const QSharedPointer<MessageEntry> &entry) {
                             if (chat != 999)
                                 lines << QStringLiteral("last %1 %2").arg(chat).arg(entry ? entry->id() : -1);
                         });
    }

    QStringList lines;

private:
    QObject context_;
};
