#include "headless_client.h"
#include "wait_for_core.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"

#include <QJsonArray>

#include <memory>

// Runs of texts and edits: a test that needs hundreds of texts in a chat sends them with one
// command, whose answer comes once the last one is stored.

namespace {

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// "<prefix> 007", as the two-client tests number their texts.
QString numberedText(const QString &prefix, int number)
{
    return QStringLiteral("%1 %2").arg(prefix).arg(number, 3, 10, QLatin1Char('0'));
}

// What a run has answered so far; its command is answered when every text of it has.
struct Run
{
    QVector<qint64> ids;
    int answered = 0;
    bool refused = false;
};

} // namespace

bool HeadlessClient::isTextCommand(const QString &op)
{
    return op == QLatin1String("send_texts") || op == QLatin1String("edit") || op == QLatin1String("delete");
}

QJsonObject HeadlessClient::runTextCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("send_texts"))
        return sendTexts(command, id);
    return op == QLatin1String("edit") ? edit(command) : deleteMessage(command);
}

QJsonObject HeadlessClient::sendTexts(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = qint64(command.value(QStringLiteral("chat")).toDouble());
    const QString prefix = command.value(QStringLiteral("prefix")).toString();
    const int count = command.value(QStringLiteral("count")).toInt();
    if (count <= 0 || count > 999)
        return failure(QStringLiteral("count out of 1..999: %1").arg(count));
    auto run = std::make_shared<Run>();
    run->ids.resize(count);
    for (int number = 1; number <= count; ++number) {
        const CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate sent(
            this, [run, id, number, count](CoreApi::SendMessageResult result, long long messageId) {
                if (run->refused)
                    return;
                if (result != CoreApi::SendMessageResult::Ok) {
                    run->refused = true;
                    answer(id, failure(QStringLiteral("text %1 not sent: %2").arg(number).arg(int(result))));
                    return;
                }
                run->ids[number - 1] = messageId;
                if (++run->answered < count)
                    return;
                QJsonArray ids;
                for (const qint64 sentId : qAsConst(run->ids))
                    ids.append(sentId);
                answer(id, {{QStringLiteral("messages"), ids}});
            });
        // One queued call each, in order: the chats area stores them as they come.
        postCall(chats_.get(), [chats = chats_, chatId, text = numberedText(prefix, number), sent] {
            chats->sendChatMessageV3(chatId, text, CoreApi::SendOptions(), sent);
        });
    }
    return {};
}

QJsonObject HeadlessClient::edit(const QJsonObject &command)
{
    const qint64 messageId = qint64(command.value(QStringLiteral("message")).toDouble());
    const QString text = command.value(QStringLiteral("text")).toString();
    CoreApi::Int64Result chat;
    zorbel::e2e::waitForCore(chats_.get(), [&] { chat = chats_->getMessageChatId(messageId); });
    if (chat.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no message %1").arg(messageId));
    // Waited for, so the next command sees the message edited.
    zorbel::e2e::waitForCore(chats_.get(),
                             [&] { chats_->editMessageV2(messageId, text, chats_->findTextEntities(text)); });
    return {{QStringLiteral("result"), 0}};
}

QJsonObject HeadlessClient::deleteMessage(const QJsonObject &command)
{
    const qint64 messageId = qint64(command.value(QStringLiteral("message")).toDouble());
    CoreApi::Int64Result chat;
    CoreApi::MessageTypeResult type;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        chat = chats_->getMessageChatId(messageId);
        type = chats_->getMessageType(messageId);
    });
    if (chat.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no message %1").arg(messageId));
    // The chats area answers within the call: an own message is removed for everyone, a received
    // one hidden here.
    int removed = -1;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        chats_->removeChatMessages(chat.value, {messageId},
                                   CoreApi::ChatsGeneratedInterface::RemoveChatMessagesResultDelegate::direct(
                                       [&removed](CoreApi::RemoveChatMessagesResult result,
                                                  const QList<CoreApi::MessageRemoveResultStruct> &results) {
                                           if (result == CoreApi::RemoveChatMessagesResult::Ok && results.size() == 1)
                                               removed = results.first().result;
                                       }));
    });
    if (removed < 0)
        return failure(QStringLiteral("message %1 not removed").arg(messageId));
    const bool own = type.result == CoreApi::APIResult::Ok && type.value != CoreApi::MessageType::Incoming;
    return {{QStringLiteral("result"), removed},
            {QStringLiteral("for"), own ? QStringLiteral("everyone") : QStringLiteral("me")}};
}
