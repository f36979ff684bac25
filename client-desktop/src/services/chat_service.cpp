#include "services/chat_service.h"

#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include "services/chat_service_log.h"

#include "core/utils/async_utils.h"

#include <QMetaObject>

Q_LOGGING_CATEGORY(lcChatService, "com.zorbel.services.ChatService")

namespace {

// Above this side the big avatar is asked for; a zero or negative side asks for the small one.
constexpr int kSmallAvatarSide = 128;

} // namespace

ChatService::ChatService(ChatsApiSource source, UiServiceSource uiService, QObject *parent)
    : IChatService(parent), chats_(std::move(source)), uiService_(std::move(uiService))
{
    setObjectName(QStringLiteral("ChatService"));
}

void ChatService::start()
{
    connectVoicePlayback();
    connectContainerFiles();
    const auto chats = chats_();
    if (!chats)
        return;
    // Unique: a second start over the same area adds nothing; an earlier area's connections went
    // with it.
    const auto queuedOnce = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(chats.get(), &Chats::callbackCreateGroupChatV3Result, this, &ChatService::onCreateGroupChatResult,
            queuedOnce);
    connect(chats.get(), &Chats::callbackDeleteChatResult, this, &ChatService::onDeleteChatResult, queuedOnce);
}

void ChatService::critical(const char *operation, const char *message) const
{
    qCCritical(lcChatService) << objectName() << operation << message;
}

bool ChatService::queueToChats(std::function<void(Chats &)> &&work, std::function<void()> &&gone) const
{
    const auto chats = chats_();
    if (!chats)
        return false;
    // Queued even on the area's own thread: the caller has always returned before the core runs.
    zorbel::invokeMethod(
        chats.get(),
        [source = chats_, work = std::move(work), gone = std::move(gone)] {
            if (const auto area = source())
                work(*area);
            else if (gone)
                gone();
        },
        Qt::QueuedConnection);
    return true;
}

OpenChatResult ChatService::toOpenChatResult(const CoreApi::OpenSingleChatResult &result)
{
    switch (result) {
    case CoreApi::OpenSingleChatResult::Ok:
        return OpenChatResult::Opened;
    case CoreApi::OpenSingleChatResult::UnknownError:
        return OpenChatResult::OpenFailed;
    case CoreApi::OpenSingleChatResult::ServerError:
        return OpenChatResult::ServerError;
    case CoreApi::OpenSingleChatResult::StorageError:
        return OpenChatResult::LocalError;
    }
    // A value the core's numbering does not have.
    return OpenChatResult::Unknown;
}

void ChatService::requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer)
{
    const auto chats = chats_();
    if (!chats) {
        answer(chatId, QByteArray());
        return;
    }
    postCall(chats.get(), [source = chats_, chatId, size, answer] {
        const auto area = source();
        if (!area)
            return;
        const bool big = size.width() > kSmallAvatarSide || size.height() > kSmallAvatarSide;
        const CoreApi::ByteArrayResult avatar
            = big ? area->getChatBigAvatarV2(chatId) : area->getChatSmallAvatarV2(chatId);
        answer(chatId, avatar.result == CoreApi::APIResult::Ok ? avatar.value : QByteArray());
    });
}

QDateTime ChatService::lastActivity(Chats &chats, long long chatId)
{
    // The codes are not looked at: an unknown chat answers id 0 and a null date-time.
    const qint64 lastMessageId = chats.getChatLastMessageId(chatId).value;
    return lastMessageId != 0 ? chats.getMessageDateTime(lastMessageId).value : chats.getChatCreationDate(chatId).value;
}

void ChatService::requestChatLastMessageOrCreationDateTime(qint64 chatId, Delegate<long long, const QDateTime &> answer)
{
    const auto chats = chats_();
    // Without the core the caller still hears, so that its row does not wait for good.
    if (!chats) {
        answer(chatId, QDateTime());
        return;
    }
    postCall(chats.get(), [source = chats_, chatId, answer] {
        if (const auto area = source())
            answer(chatId, lastActivity(*area, chatId));
    });
}

void ChatService::requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                           Delegate<const ChatDateTimes &> answer)
{
    const auto chats = chats_();
    if (!chats) {
        ChatDateTimes none;
        for (const long long chatId : qAsConst(chatIds))
            none.append({QDateTime(), chatId});
        answer(none);
        return;
    }
    postCall(chats.get(), [source = chats_, chatIds, answer] {
        const auto area = source();
        if (!area)
            return;
        ChatDateTimes dates;
        dates.reserve(chatIds.size());
        for (const long long chatId : chatIds)
            dates.append({lastActivity(*area, chatId), chatId});
        answer(dates);
    });
}

void ChatService::requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer)
{
    const auto chats = chats_();
    if (!chats) {
        answer(OpenChatResult::ChatsUnavailable, 0);
        return;
    }
    // The list models hear of the chat before the caller does.
    const CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate opened(
        this, [this, answer](CoreApi::OpenSingleChatResult result, long long chatId) {
            emit callbackOpenSingleChatResult(chatId);
            answer(toOpenChatResult(result), chatId);
        });
    postCall(chats.get(), [source = chats_, contactId, answer, opened] {
        const auto area = source();
        if (!area) {
            answer(OpenChatResult::ChatsUnavailable, 0);
            return;
        }
        area->requestOpenSingleChatV2(contactId, opened);
    });
}

void ChatService::createChat(CreateOperation operation, const NewChatDescriptor &descriptor, Delegate<long long> answer)
{
    const bool queued = queueToChats(
        [operation, descriptor, answer](Chats &chats) {
            answer((chats.*operation)(descriptor.members, descriptor.chatName, descriptor.bigAvatar,
                                      descriptor.smallAvatar));
        },
        [answer] { answer(0); });
    if (!queued)
        answer(0);
}

void ChatService::requestCreateGroupChat(const NewChatDescriptor &descriptor, Delegate<long long> answer)
{
    // An open group is one anyone with its link may join, so it is not encrypted.
    createChat(descriptor.encrypted ? &Chats::requestCreateGroupChatWithAvatarV2
                                    : &Chats::requestCreateUnencryptedFreeToJoinGroupChat,
               descriptor, std::move(answer));
}

void ChatService::requestCreateChannel(const NewChatDescriptor &descriptor, Delegate<long long> answer)
{
    if (!chats_())
        critical("requestCreateChannel", "Chat manager is not available!");
    createChat(descriptor.encrypted ? &Chats::requestCreateChannelWithAvatar : &Chats::requestCreateUnencryptedChannel,
               descriptor, std::move(answer));
}

void ChatService::requestDeleteChat(qint64 chatId)
{
    queueToChats([chatId](Chats &chats) { chats.requestDeleteChat(chatId); });
}

void ChatService::setChatDraft(qint64 chatId, Draft draft)
{
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestUpdateDraftStruct(chatId, draft);
    else
        critical("setChatDraft", "Chat repository is not available!");
}

#include "moc_chat_service.cpp"
