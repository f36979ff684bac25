/*
 * Sets the chats controller up and takes it down, and holds the checks and conversions that its
 * operations share. The constructor only stores the models, moves the object to the core thread
 * and registers the types that queued calls carry; doInitialize then connects the models and
 * primes the unread total, and doDeinitialize drops the pending work. In between, core state
 * changes release a waiting join, and updateTotalUnreadCount announces the total against the
 * cached one. mayPostInto guards sends by combining chatExists and userExcludedFrom.
 */
#include "core/controllers/chatscontroller.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/calls/call_history_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/platform_interface.h"
#include "core/storages/storage_packer_interface.h"
#include "core/storages/storage_restorer_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/corethread.h"

#include <QNetworkAccessManager>
#include <QTimer>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcChatsController, "c.chats.cn")

namespace {

// Registered under both spellings: queued connections made by signature text name the types with or
// without the leading scope.
template<typename T> void registerUnderBothNames(const char *name)
{
    // "NewChatResult" is registered as "::CoreApi::NewChatResult" and "CoreApi::NewChatResult".
    // The temporary byte array lives until the end of the statement, so the pointer stays valid
    // during the call.
    qRegisterMetaType<T>((QByteArray("::CoreApi::") + name).constData());
    qRegisterMetaType<T>((QByteArray("CoreApi::") + name).constData());
}

// Gives the type only the spelling with the leading scope: "IntResult" becomes
// "::CoreApi::IntResult".
template<typename T> void registerUnderScopedName(const char *name)
{
    qRegisterMetaType<T>((QByteArray("::CoreApi::") + name).constData());
}

// A queued connection looks its argument types up by name at run time, and Qt drops the call with
// a warning when one is unknown. A type newly carried by a queued signal therefore has to be
// registered as well. Running this again for another controller is harmless, since a known name
// keeps its type.
void registerMetaTypes()
{
    registerUnderBothNames<NewChatResult>("NewChatResult");
    registerUnderBothNames<LeaveChatResult>("LeaveChatResult");
    registerUnderBothNames<DeleteChatResult>("DeleteChatResult");
    registerUnderBothNames<CloseChatResult>("CloseChatResult");
    registerUnderBothNames<UpdateChatResult>("UpdateChatResult");
    registerUnderBothNames<SetAdminResult>("SetAdminResult");
    registerUnderBothNames<ChatMemberRole>("ChatMemberRole");
    registerUnderScopedName<ChatScreenshonTakenResult>("ChatScreenshonTakenResult");
    registerUnderScopedName<MessagesIdsResult>("MessagesIdsResult");
    registerUnderScopedName<StringResult>("StringResult");
    registerUnderScopedName<BoolResult>("BoolResult");
    registerUnderScopedName<ByteArrayResult>("ByteArrayResult");
    registerUnderScopedName<ByteArrayOpResult>("ByteArrayOpResult");
    registerUnderScopedName<DateTimeResult>("DateTimeResult");
    registerUnderScopedName<IntResult>("IntResult");
    registerUnderScopedName<Int64Result>("Int64Result");
    registerUnderScopedName<Int64ListResult>("Int64ListResult");

    // The other types that the interface's signals and answers carry across threads.
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    qRegisterMetaType<ChatDraftV2>("CoreApi::ChatDraftV2");
    qRegisterMetaType<ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<ResizeDownloadingResult>("CoreApi::ResizeDownloadingResult");
    qRegisterMetaType<SendBackupResult>("CoreApi::SendBackupResult");
    qRegisterMetaType<RestoreBackupResult>("CoreApi::RestoreBackupResult");
    qRegisterMetaType<SendMessageResult>("CoreApi::SendMessageResult");
    qRegisterMetaType<ChatImageMessageV3Result>("CoreApi::ChatImageMessageV3Result");
    qRegisterMetaType<MessageForwardResult>("CoreApi::MessageForwardResult");
    qRegisterMetaType<QList<MessageForwardResult>>("QList<CoreApi::MessageForwardResult>");
    qRegisterMetaType<MessageMimeTypeResult>("CoreApi::MessageMimeTypeResult");
    qRegisterMetaType<ServiceMessageTypeResult>("CoreApi::ServiceMessageTypeResult");
    qRegisterMetaType<SendOptions>("CoreApi::SendOptions");
    qRegisterMetaType<ResizeInfoForSend>("CoreApi::ResizeInfoForSend");
    qRegisterMetaType<QList<ResizeInfoForSend>>("QList<CoreApi::ResizeInfoForSend>");
    // The delegates are nested types, so their names carry the enclosing class too.
    qRegisterMetaType<ChatsGeneratedInterface::ChatSendMessageResultDelegate>(
        "CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate");
    qRegisterMetaType<MessageTypeResult>("CoreApi::MessageTypeResult");
    qRegisterMetaType<MessageDeliveryStatusResult>("CoreApi::MessageDeliveryStatusResult");
    qRegisterMetaType<MessageContentStateResult>("CoreApi::MessageContentStateResult");
    qRegisterMetaType<MessageInfoResult>("CoreApi::MessageInfoResult");
    qRegisterMetaType<ImageMessageResizesResult>("CoreApi::ImageMessageResizesResult");
    qRegisterMetaType<MessageNewDeviceInfoResult>("CoreApi::MessageNewDeviceInfoResult");
    qRegisterMetaType<StartResizeDownloadingResult>("CoreApi::StartResizeDownloadingResult");
    qRegisterMetaType<RemoveChatMessagesResult>("CoreApi::RemoveChatMessagesResult");
    qRegisterMetaType<QList<MessageRemoveResultStruct>>("QList<CoreApi::MessageRemoveResultStruct>");
    qRegisterMetaType<ChatsGeneratedInterface::RemoveChatMessagesResultDelegate>(
        "CoreApi::ChatsGeneratedInterface::RemoveChatMessagesResultDelegate");
}

} // namespace

// chatInfo_ is cast from the member chatsModel_, not from the parameter, which has been moved from
// by then. Members are initialized in the order of their declaration, so chatsModel_ has to stay
// declared before chatInfo_.
ChatsController::ChatsController(
    const std::shared_ptr<CoreThread> &thread, const std::shared_ptr<PlatformInterface> &platform,
    const std::shared_ptr<AccountModelInternalInterface> &accountModel,
    std::shared_ptr<ContactsModelInterface> contactsModel,
    std::shared_ptr<ContactIdHashConverterInterface> contactIdConverter,
    std::shared_ptr<ChatsModelInterface> chatsModel, std::shared_ptr<UserMessagesModelInterface> messagesModel,
    std::shared_ptr<CryptoContainerInterface> cryptoContainer, std::shared_ptr<CallHistoryInterface> callModel,
    std::shared_ptr<StoragePackerInterface> storagePacker, std::shared_ptr<StorageRestorerInterface> storageRestorer,
    const std::shared_ptr<StateDispatcherInterface> &stateDispatcher)
    : ChatsGeneratedInterface(true)
    , platform_(platform)
    , accountModel_(accountModel)
    , contactsModel_(std::move(contactsModel))
    , contactIdConverter_(std::move(contactIdConverter))
    , chatsModel_(std::move(chatsModel))
    , chatInfo_(std::dynamic_pointer_cast<ChatInfoInterface>(chatsModel_))
    , messagesModel_(std::move(messagesModel))
    , cryptoContainer_(std::move(cryptoContainer))
    , callModel_(std::move(callModel))
    , storagePacker_(std::move(storagePacker))
    , storageRestorer_(std::move(storageRestorer))
    , stateDispatcher_(stateDispatcher)
{
    // Made before the move below, because children change threads together with their parent.
    sendingMessagesProxy_ = new DelegateProxy<const IntResult &, long long, const QList<long long> &>(this);
    // An object can only be pushed to another thread from the one it lives in, so this belongs in
    // the constructor. Without a thread the controller stays where it was made.
    if (thread)
        moveToThread(thread.get());
    registerMetaTypes();
}

ChatsController::~ChatsController()
{
    qCritical() << "~ChatsController";
}

bool ChatsController::doInitialize()
{
    // Checked before anything is connected, so a refusal leaves no connections behind. platform_,
    // accountModel_ and stateDispatcher_ are not among the eight checked here, so code that uses
    // them cannot rely on this test.
    if (!dependenciesReady(contactsModel_, contactIdConverter_, chatsModel_, messagesModel_, cryptoContainer_,
                           callModel_, storagePacker_, storageRestorer_))
        return false;
    connectForwardedSignals();
    connectChatsModel();
    connectMessagesModel();
    connectOtherDependencies();
    connectLinkAnswers();
    warmUpContactAvatars();
    // Primed silently: the application asks for the total when it starts listening.
    totalUnreadCount_ = chatsModel_->getTotalUnreadMessagesCount();
    // A network manager must be used from the thread it belongs to, and its parent must live there
    // as well, so it is made here and not in the constructor, which may run on another thread.
    // doDeinitialize deletes it, and the next initialization makes a new one.
    networkAccessManager_ = new QNetworkAccessManager(this);
    return ChatsGeneratedInterface::doInitialize();
}

void ChatsController::doDeinitialize()
{
    // doInitialize reads the total from the model again.
    totalUnreadCount_ = 0;
    memberChangeList_.clear();
    // A chain cut short by the way down is over: the next one may start.
    memberChangeState_ = 0;
    memberChangeChat_ = 0;
    // These sets mark chats with a follow-up step due once a model answers. A mark kept over a
    // restart could attach that step to a later request for the same chat.
    chatsAwaitingMessagesClear_.clear();
    chatsAwaitingDeleteAndClose_.clear();
    chatsAwaitingLeave_.clear();
    chatsAwaitingDeleteAndLeave_.clear();
    unannouncedAdded_.clear();
    previousOfAdded_.clear();
    // Deleting the manager also deletes the replies it still owns. The pointer is reset so that a
    // repeated call deletes null, which does nothing.
    delete networkAccessManager_;
    networkAccessManager_ = nullptr;
    // A join, download or answer still waiting gets no answer.
    clearLinkAnswers();
    ChatsGeneratedInterface::doDeinitialize();
}

void ChatsController::onCoreStateChanged(std::shared_ptr<CoreStateGeneratedInterface> newState)
{
    if (!newState)
        return;
    // Updated for every state, online or not, and before the waiting join runs, so that the join
    // already sees the current flag.
    importingAccountData_ = newState->isImportingAccountData();
    // Tests the state and not a transition: each report of an online state comes through here,
    // even when the one before was online too.
    if (newState->isOnlineState())
        runWaitingJoin();
}

void ChatsController::updateTotalUnreadCount()
{
    const int total = chatsModel_->getTotalUnreadMessagesCount();
    // With 5 cached, a model total of 5 emits nothing and 7 emits 7. A change that is undone
    // between two calls goes unannounced.
    if (total == totalUnreadCount_)
        return;
    // Stored before the signal: a directly connected slot that leads back here finds the totals
    // equal and does not emit again.
    totalUnreadCount_ = total;
    emit callbackTotalUnreadMessagesCountChanged(total);
}

APIResult ChatsController::messagesResultToApiResult(UserMessagesModelInterface::MessagesResult result)
{
    switch (result) {
    case UserMessagesModelInterface::Done:
        return APIResult::Ok;
    case UserMessagesModelInterface::NoMessage:
        return APIResult::InvalidId;
    // The caller gets the same InvalidId as for a missing message; only the logged number tells
    // the two apart. A value added to the model's enum lands here until it has a case of its own.
    default:
        qCWarning(lcChatsController).noquote() << QStringLiteral("unhandled result type ") + QString::number(result);
        return APIResult::InvalidId;
    }
}

// Without a chats model no chat exists, so callers need no null check of their own.
bool ChatsController::chatExists(qint64 chatId)
{
    return chatsModel_ && chatsModel_->isChatExist(chatId);
}

// Uses chatsModel_ unchecked, so it must be set. mayPostInto ensures that by calling chatExists
// first.
bool ChatsController::userExcludedFrom(qint64 chatId)
{
    // Single and private chats have no roles to lose.
    if (chatInfo_) {
        if (chatInfo_->isChatSingle(chatId) || chatInfo_->isChatPrivate(chatId))
            return false;
    }
    if (!contactsModel_)
        return false;
    // The starting value is never judged: role is read only after the model has answered Ok.
    ChatMemberRole role = ChatMemberRole::User;
    // A user the model knows no role for may send.
    if (chatsModel_->getChatMemberRoleInChat(chatId, contactsModel_->getMyId(), role) != ChatsModelResult::Ok)
        return false;
    // Being excluded is the one role that blocks a send.
    return role == ChatMemberRole::Excluded;
}

bool ChatsController::mayPostInto(qint64 chatId, const char *operation)
{
    // This check has to come first: the role question needs the model that chatExists tests for,
    // and a chat that the model knows. The two warnings differ in wording, so the log shows which
    // check stopped the operation.
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "unexist chat, chatId=" << chatId;
        return false;
    }
    if (userExcludedFrom(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "not sent: user role == Excluded, chatId=" << chatId;
        return false;
    }
    return true;
}

} // namespace CoreApi

#include "moc_chatscontroller.cpp"
