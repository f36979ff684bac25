#include "entries/service_message_entry.h"
#include "messages/message_repository.h"

#include "base/gui_affinity.h"

#include "core/utils/async_utils.h"

#include <QDebug>

// The message repository's new-device notices: the sign-in details are kept by the core apart from
// the message, asked for when the notice is first used and written into its entry.

void MessageRepository::requestNewDeviceInfo(qint64 messageId)
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestNewDeviceInfo"
                                        << "Chat manager is not available!";
        return;
    }
    // Details the core cannot read answer nothing: the notice keeps its empty fields.
    core_.request(
        CoreAreas::chats,
        [messageId](CoreApi::ChatsGeneratedInterface *chats) -> std::optional<CoreApi::MessageNewDeviceInfo> {
            if (chats == nullptr)
                return std::nullopt;
            const CoreApi::MessageNewDeviceInfoResult answer = chats->getMessageNewDeviceInfo(messageId);
            if (answer.result != CoreApi::APIResult::Ok)
                return std::nullopt;
            return answer.value;
        },
        [messageId](MessageRepository &repository, const CoreApi::MessageNewDeviceInfo &info) {
            repository.handleNewDeviceInfoResult(messageId, info);
        });
}

void MessageRepository::handleNewDeviceInfoResult(qint64 messageId, const CoreApi::MessageNewDeviceInfo &info)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (!entry || entry->state() != Loadable::Loading)
        return;
    auto *notice = dynamic_cast<ServiceMessageEntry *>(entry.data());
    if (notice == nullptr)
        return;
    notice->setNewDeviceInfo(info.deviceHash, info.deviceName, info.ipAddress, info.details);
    // Filled once: a later answer finds the notice loaded.
    entry->markLoaded();
    emit messageChanged(messageId);
}

void MessageRepository::requestCommentsInfo(const QString &url, const CommentsInfoDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestCommentsInfo"
                                        << "Chat manager is not available!";
        return;
    }
    using Chats = CoreApi::ChatsGeneratedInterface;
    core_.run(CoreAreas::chats, [core = core_, url, delegate](Chats *chats) {
        if (chats == nullptr)
            return;
        chats->requestChatCommentsInfoByUrl(
            url,
            core.answered<Chats::ChatCommentsInfoByUrlResultDelegate>(
                [url, delegate](MessageRepository &repository, CoreApi::ChatCommentsInfoByUrlResult, int count,
                                const QList<qint64> &commentators) {
                    // Whatever the result says, the count and ids go on as the core gave them,
                    // and from a turn of their own, never inside the core's answer.
                    const CommentsInfo info {count, commentators};
                    zorbel::invokeMethod(
                        &repository, [url, info, delegate] { delegate(url, info); }, Qt::QueuedConnection);
                }));
    });
}
