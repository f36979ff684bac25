/*
 * Opens, creates and deletes chats and reads their avatars and dates by posting work to the core's
 * chats area. A request takes the area from its source, posts a task to the area's thread and
 * hands the caller's delegate along, together with a fallback value for the case that the task
 * can't run. Creation and deletion are answered twice over: the local id comes back from the
 * posted call, while the core's verdict arrives later through the signals that start connects.
 * Drafts go another way, through the chat repository of the Registry.
 */
#include "services/chat_service.h"

#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include "services/chat_service_log.h"

#include "base/core_post.h"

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
    // These two don't depend on the chats area, so they come before the early return and are
    // connected even while the core is not there.
    connectVoicePlayback();
    connectContainerFiles();
    const auto chats = chats_();
    if (!chats)
        return;
    // Unique: a second start over the same area adds nothing; an earlier area's connections went
    // with it.
    const auto queuedOnce = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    // Queued, so the slot runs in this object's thread whichever thread emits. Qt can recognise a
    // duplicate here because the slot is a member function; a lambda would not work with a unique
    // connection.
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
    // Posted even on the area's own thread: the caller has always returned before the core runs.
    CorePost::post(
        chats.get(), chats_,
        [work = std::move(work)](Chats &area, const auto &ran) {
            work(area);
            // Reported only after the work is done; the false given to OnceAnswer below is what
            // leads to gone instead.
            ran(true);
        },
        OnceAnswer(std::function<void(bool)>([gone = std::move(gone)](bool ran) {
                       // The check of gone matters: requestDeleteChat passes none, and calling an
                       // empty std::function throws.
                       if (!ran && gone)
                           gone();
                   }),
                   false));
    // True means queued, not done: the area can still go before the task runs, and then only gone
    // tells the caller.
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
    // One long side is enough: 128x128 gets the small avatar, 129x40 the big one.
    const bool big = size.width() > kSmallAvatarSide || size.height() > kSmallAvatarSide;
    CorePost::toArea(
        chats_,
        [chatId, big](Chats &area, const auto &avatarOf) {
            const CoreApi::ByteArrayResult avatar
                = big ? area.getChatBigAvatarV2(chatId) : area.getChatSmallAvatarV2(chatId);
            // A refusal by the core looks to the caller just like a missing core: the chat id with
            // empty bytes.
            avatarOf(chatId, avatar.result == CoreApi::APIResult::Ok ? avatar.value : QByteArray());
        },
        OnceAnswer(answer, chatId, QByteArray()));
}

QDateTime ChatService::lastActivity(Chats &chats, long long chatId)
{
    // The codes are not looked at: an unknown chat answers id 0 and a null date-time.
    const qint64 lastMessageId = chats.getChatLastMessageId(chatId).value;
    // With last message id 57 the date is that of message 57; with id 0 it is the chat's creation
    // date.
    return lastMessageId != 0 ? chats.getMessageDateTime(lastMessageId).value : chats.getChatCreationDate(chatId).value;
}

void ChatService::requestChatLastMessageOrCreationDateTime(qint64 chatId, Delegate<long long, const QDateTime &> answer)
{
    // Without the core the caller still hears, so that its row does not wait for good.
    CorePost::toArea(
        chats_, [chatId](Chats &area, const auto &dated) { dated(chatId, lastActivity(area, chatId)); },
        OnceAnswer(answer, chatId, QDateTime()));
}

void ChatService::requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                           Delegate<const ChatDateTimes &> answer)
{
    // Built before posting, as the fallback must name each chat without the core: ids 4 and 9 give
    // two rows with null dates. A set has no fixed order, so rows are to be matched by id, not by
    // position.
    ChatDateTimes none;
    for (const long long chatId : qAsConst(chatIds))
        none.append({QDateTime(), chatId});
    CorePost::toArea(
        chats_,
        [chatIds](Chats &area, const auto &dated) {
            ChatDateTimes dates;
            dates.reserve(chatIds.size());
            for (const long long chatId : chatIds)
                dates.append({lastActivity(area, chatId), chatId});
            dated(dates);
        },
        OnceAnswer(answer, none));
}

void ChatService::requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer)
{
    const auto chats = chats_();
    if (!chats) {
        // Here the delegate is called before this method returns; with the area present the answer
        // comes later, so callers must cope with both.
        answer(OpenChatResult::ChatsUnavailable, 0);
        return;
    }
    // The list models hear of the chat before the caller does.
    const CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate opened(
        this, [this, answer](CoreApi::OpenSingleChatResult result, long long chatId) {
            // Emitted for failures too, with whatever chat id the core gave; only the caller's
            // answer carries the result.
            emit callbackOpenSingleChatResult(chatId);
            answer(toOpenChatResult(result), chatId);
        });
    // The core answers through opened from then on.
    CorePost::post(
        chats.get(), chats_,
        [contactId, opened](Chats &area, const auto &unopened) {
            // Must precede the request: from here opened owns the answer, and the ChatsUnavailable
            // fallback must not reach the caller as well.
            unopened.handOver();
            area.requestOpenSingleChatV2(contactId, opened);
        },
        OnceAnswer(answer, OpenChatResult::ChatsUnavailable, 0LL));
}

void ChatService::createChat(CreateOperation operation, const NewChatDescriptor &descriptor, Delegate<long long> answer)
{
    const bool queued = queueToChats(
        [operation, descriptor, answer](Chats &chats) {
            // The operation is a pointer to one of four core methods sharing a signature, picked
            // by the two callers below. Its return value is the local id passed on.
            answer((chats.*operation)(descriptor.members, descriptor.chatName, descriptor.bigAvatar,
                                      descriptor.smallAvatar));
        },
        [answer] { answer(0); });
    // The lambdas hold copies of answer, so it is still usable here. Just one of the three paths
    // answers: the id, 0 from gone, or this 0.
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
    // Asked only for the log line; createChat asks again and answers 0 itself.
    if (!chats_())
        critical("requestCreateChannel", "Chat manager is not available!");
    createChat(descriptor.encrypted ? &Chats::requestCreateChannelWithAvatar : &Chats::requestCreateUnencryptedChannel,
               descriptor, std::move(answer));
}

void ChatService::requestDeleteChat(qint64 chatId)
{
    // The caller gets no answer; the outcome comes through onDeleteChatResult.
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
