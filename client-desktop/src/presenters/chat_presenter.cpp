// The chat presenter's binding, state and permission rules, and the handlers of chat changes.
#include "presenters/chat_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "models/chat_contact_list_model.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "settings/client_features.h"

#include <algorithm>

// Ties one chat record to the properties and permission answers that QML reads. Binding a chat
// swaps the record, drops what belonged to the previous chat and announces the properties. When
// the chat's data arrives, the same announcement runs again, because a record can be bound before
// it is filled. Later notices pass an id test and become signals, after which QML reads the value
// from the record. The permission rules combine that record with two cached flags about the user
// and with the peer's contact, so these must be brought up to date before the rules are announced.
Q_LOGGING_CATEGORY(lcChatPresenter, "app.ChatPresenter")

QString ChatPresenter::chooseFilesFolder_;

// Both helpers get a function, not an id, so they see whichever chat is bound when they ask. The
// functions read chat_, which is declared before both helpers and is therefore constructed earlier
// and destroyed later than they are.
ChatPresenter::ChatPresenter(QObject *parent)
    : QObject(parent)
    , selection_(this, [this] { return chatId().value(); })
    , voice_(this, [this] { return chatId().value(); })
{
    setObjectName(QStringLiteral("ChatPresenter"));
    connect(&selection_, &ChatMessageSelection::changed, this, &ChatPresenter::emitSelectionChanged);
    connect(&selection_, &ChatMessageSelection::forwardResultNotification, this,
            &ChatPresenter::messageForwardResultNotification);
    connect(&selection_, &ChatMessageSelection::actionError, this, &ChatPresenter::chatActionError);
    connect(&voice_, &ChatVoiceRecorder::started, this, &ChatPresenter::voiceRecordStarted);
    connect(&voice_, &ChatVoiceRecorder::finished, this, &ChatPresenter::voiceRecordFinished);
    connect(&voice_, &ChatVoiceRecorder::canceled, this, &ChatPresenter::voiceRecordCanceled);
    connect(&voice_, &ChatVoiceRecorder::playingChanged, this, &ChatPresenter::voiceMessagePlayingChanged);
    makeConnections();
}

ChatPresenter::~ChatPresenter() = default;

void ChatPresenter::makeConnections()
{
    // Every presenter hears every chat's notices; the handlers keep those of the bound chat.
    if (auto *chats = Registry::object<ChatRepository>()) {
        using R = ChatRepository;
        connect(chats, &R::chatDataLoaded, this, &ChatPresenter::onChatDataLoaded);
        connect(chats, &R::chatNameChanged, this, &ChatPresenter::onChatNameChanged);
        connect(chats, &R::chatAvatarUrlChanged, this, &ChatPresenter::onChatAvatarUrlChanged);
        connect(chats, &R::chatUpdateError, this, &ChatPresenter::onChatUpdateError);
        connect(chats, &R::chatDraftChanged, this, &ChatPresenter::onChatDraftChanged);
        connect(chats, &R::chatMutedChanged, this, &ChatPresenter::onChatMutedChanged);
        connect(chats, &R::chatJoined, this, &ChatPresenter::onJoinedChanged);
        connect(chats, &R::chatUnreadMessageCountChanged, this, &ChatPresenter::onUnreadMessageCountChanged);
        makeActionConnections(chats);
        makeMemberConnections(chats);
    }
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &ChatPresenter::onContactChanged);
    // Called outside the null test above, so the callee receives a null pointer when the registry
    // has no chat repository.
    makeCommentConnections(Registry::object<ChatRepository>());
    connect(this, &ChatPresenter::messageDisplayed, this, &ChatPresenter::onMessageDisplayed);
    makeFileConnections();
}

// The other three answers are derived from the selected messages, so one change of the selection
// can alter them all. They are announced without comparing old and new values.
void ChatPresenter::emitSelectionChanged()
{
    emit selectedMessagesChanged();
    emit selectedMessagesHaveAttachmentChanged();
    emit canForwardSelectedMessagesChanged();
    emit canSaveSelectedMessageAttachmentsChanged();
}

// Id 0 stands for no chat and never matches, even if the bound record itself reports 0.
bool ChatPresenter::validateChatId(qint64 chatId) const
{
    return chatId != 0 && chat_ && chat_->getId() == chatId;
}

// The 0 returned while unbound is the same value that unbinds in setChatId, so unbinding twice
// does nothing the second time.
Int64 ChatPresenter::chatId() const
{
    return chat_ ? chat_->getId() : 0;
}

void ChatPresenter::setChatId(Int64 chatId)
{
    GUI_THREAD_ONLY();
    // Writing the bound id again must not go further, since the steps below drop the selection and
    // the draft state.
    if (chatId.value() == this->chatId().value())
        return;
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr)
        qCCritical(lcChatPresenter) << Q_FUNC_INFO << "Unable to access chat repository";
    // A missing repository ends in the same branch as id 0: the presenter becomes unbound. Its id
    // then reads 0, so a later write of the wanted id is tried again instead of being taken for a
    // repeat.
    if (chats != nullptr && chatId.value() != 0) {
        // The record is stored before its load is requested, so a notice raised during that call
        // would already pass validateChatId.
        chat_ = chats->getChatById(chatId);
        chats->load(chat_);
    } else {
        chat_.reset();
    }
    emit chatIdChanged();
    // Only another chat empties the selection; a reload of the same chat's data keeps it.
    clearSelectedMessages();
    // The draft and the echo count belong to the previous chat. A kept draft could make an equal
    // one for the new chat look already written, and a kept count would swallow the new chat's
    // genuine draft notices.
    draft_ = Draft();
    draftUpdatesToSkip_ = 0;
    requestCommentChatInfo();
    // The model is null until chatMembers() is first read; that read fills it from the chat bound
    // by then, so nothing is lost by skipping it here.
    if (chatMembersModel_ != nullptr) {
        // A model that holds a list already keeps it until the members change.
        if (chat_)
            chatMembersModel_->setMembers(chat_->getMembers());
        else
            chatMembersModel_->reset();
    }
    initProperties();
    updateInfoForSelfContact();
    // Cleared before the request, so that the new binding may ask for its link even if this
    // channel was asked about in an earlier binding.
    joinUrlRequestedFor_ = 0;
    requestJoinUrlOfChannel();
}

QList<qint64> ChatPresenter::memberIds() const
{
    QList<qint64> ids;
    if (chat_) {
        for (const Chat::Member &member : chat_->getMembers())
            ids.append(member.contactId);
    }
    return ids;
}

// Runs at binding, after each load of the chat's data and when the user's own contact changes. A
// single chat whose members are not known yet takes the second branch and has peer id 0 until a
// later run finds them.
void ChatPresenter::initProperties()
{
    GUI_THREAD_ONLY();
    QList<qint64> ids;
    if (Registry::object<ChatRepository>() == nullptr)
        logUnavailable(this, "initProperties", kNoChatRepository);
    else
        ids = memberIds();
    if (chat_ && chat_->getType() == Chat::SingleChat && !ids.isEmpty()) {
        auto *contacts = Registry::object<ContactRepository>();
        // The core lists the user beside the peer, in name order: the peer is the one who is not
        // the user.
        const qint64 selfId = contacts != nullptr ? contacts->getSelfContact()->getId() : 0;
        // With the user as 7 and members 7 and 12, the peer is 12. If 7 is the only member, the
        // search finds nobody and 7 itself is used. Without a contact repository selfId is 0, so
        // the first non-zero id wins.
        const auto peer = std::find_if(ids.cbegin(), ids.cend(), [selfId](qint64 id) { return id != selfId; });
        setSingleChatContactId(peer != ids.cend() ? *peer : ids.first());
        if (contacts != nullptr)
            contacts->load(contacts->getSelfContact());
    } else if (singleChatContactId_ != 0) {
        singleChatContactId_ = 0;
        emit singleChatContactIdChanged();
    }
    // Must follow the choice of the peer: it announces the sending permissions, and their rule
    // reads the peer's contact.
    updateInfoForSelfContact();
    // No earlier values are kept to compare with, so these signals go out even when a value is the
    // same as before.
    emit chatTypeChanged();
    emit chatEncryptedChanged();
    emit broadcastChanged();
    emit commentChatChanged();
    emit deviceBotChatChanged();
    emit chatNameChanged();
    emit chatAvatarUrlChanged();
    emit chatMutedChanged();
    emit canSearchChanged();
    emit canLeaveChatChanged();
    emit canOpenDetailsChanged();
    emit showFilesAndMediaChanged();
    emit showMemberListChanged();
    emit membersChanged();
    emit membersCountChanged();
    emit unreadMessageCountChanged();
    emit draftChanged();
}

// Without a chat or a contact repository the two flags keep their last values. A rule that uses
// them therefore has to test chat_ first, as canEditChatProperties and sendingAllowed do.
void ChatPresenter::updateInfoForSelfContact()
{
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts != nullptr && chat_) {
        const qint64 selfId = contacts->getSelfContact()->getId();
        const bool admin = chat_->isContactAdmin(selfId);
        if (admin != hasAdminRights_) {
            // Stored before the signal, because a directly connected listener reads the flag while
            // the signal is being emitted.
            hasAdminRights_ = admin;
            emit adminRightsChanged();
        }
        const bool closed = closedForSelf(selfId);
        if (closed != chatClosed_) {
            chatClosed_ = closed;
            emit chatClosedChanged();
        }
    }
    emit canCallChanged();
    emit canEditChatPropertiesChanged();
    if (chat_) {
        emit canSendMessageChanged();
        emit canSendAttachmentChanged();
    }
}

void ChatPresenter::setSingleChatContactId(qint64 contactId)
{
    // initProperties comes here on each refresh of a single chat; the early return keeps an
    // unchanged peer from being loaded and announced again.
    if (contactId == singleChatContactId_)
        return;
    singleChatContactId_ = contactId;
    auto *contacts = Registry::object<ContactRepository>();
    if (contactId != 0 && contacts != nullptr) {
        singleChatContact_ = contacts->getContactById(contactId);
        // The peer's blocked flag decides whether the chat can send; nobody else may have asked
        // for the record yet.
        contacts->load(singleChatContact_);
    }
    emit singleChatContactIdChanged();
}

int ChatPresenter::chatType() const
{
    return chat_ ? chat_->getTypeInt() : int(Chat::UnknownChat);
}

bool ChatPresenter::chatEncrypted() const
{
    return chat_ && chat_->getEncrypted();
}

bool ChatPresenter::broadcast() const
{
    return chat_ && chat_->isBroadcast();
}

bool ChatPresenter::joined() const
{
    return chat_ && chat_->joined();
}

bool ChatPresenter::commentChat() const
{
    return chat_ && chat_->isCommentChat();
}

bool ChatPresenter::deviceBotChat() const
{
    return chat_ && chat_->isDeviceBotChat();
}

QString ChatPresenter::chatName() const
{
    return chat_ ? chat_->getName() : QString();
}

QUrl ChatPresenter::chatAvatarUrl() const
{
    return chat_ ? chat_->getAvatarUrl() : QUrl();
}

bool ChatPresenter::chatMuted() const
{
    return chat_ && chat_->getMuted();
}

int ChatPresenter::unreadMessageCount() const
{
    return chat_ ? chat_->getUnreadMessageCount() : 0;
}

int ChatPresenter::unreadMentionCount() const
{
    return chat_ ? chat_->getUnreadMentionCount() : 0;
}

int ChatPresenter::membersCount() const
{
    return chat_ ? chat_->membersCount() : 0;
}

// Each read builds a new list of Int64 values in the record's member order; it is empty while no
// chat is bound.
QVariantList ChatPresenter::members() const
{
    GUI_THREAD_ONLY();
    QVariantList list;
    if (Registry::object<ChatRepository>() == nullptr) {
        logUnavailable(this, "members", kNoChatRepository);
        return list;
    }
    for (const qint64 id : memberIds())
        list.append(QVariant::fromValue(Int64(id)));
    return list;
}

// The property is declared CONSTANT, so QML does not expect another pointer later. A change of
// chat must refill this model, never replace it. The presenter is its QObject parent and deletes
// it.
QAbstractItemModel *ChatPresenter::chatMembers()
{
    GUI_THREAD_ONLY();
    if (chatMembersModel_ == nullptr) {
        chatMembersModel_ = new ChatContactListModel(this);
        if (chat_)
            chatMembersModel_->setMembers(chat_->getMembers());
        else
            chatMembersModel_->reset();
    }
    return chatMembersModel_;
}

// Needs an encrypted chat of a known type other than Private that is open for the user and is no
// device bot chat. An encrypted group qualifies; the same group without encryption does not.
bool ChatPresenter::canCall() const
{
    if (!chat_)
        return false;
    auto *contacts = Registry::object<ContactRepository>();
    const QSharedPointer<Contact> self = contacts != nullptr ? contacts->getSelfContact() : nullptr;
    if (!self)
        return false;
    const Chat::Type type = chat_->getType();
    // Asked afresh: the cached closed flag may lag behind the members.
    return type != Chat::UnknownChat && type != Chat::Private && !closedForSelf(self->getId()) && chat_->getEncrypted()
        && !chat_->isDeviceBotChat();
}

// Dereferences chat_ without a test, so callers must have made sure that a chat is bound.
bool ChatPresenter::closedForSelf(qint64 selfId) const
{
    // A single chat cannot be closed for the user. The core lists the user among its members but
    // answers Excluded for that id, as for anybody it does not hold as one: taken at its word,
    // every single chat would be closed.
    return chat_->getType() != Chat::SingleChat && chat_->isClosedForContact(selfId);
}

bool ChatPresenter::canEditChatProperties() const
{
    if (!chat_ || chatClosed_)
        return false;
    switch (chat_->getType()) {
    // A single chat has no administrator to ask about, so the client's profile editing feature
    // decides; a missing feature set counts as a refusal.
    case Chat::SingleChat: {
        const ClientFeatures *features = ClientRoot::features();
        return features != nullptr && features->contains(ClientFeatures::CanEditProfile);
    }
    case Chat::GroupChat:
    case Chat::Channel:
        return hasAdminRights_;
    // Chat types not named above are refused, which also holds for a type added to the enumeration
    // later.
    default:
        return false;
    }
}

bool ChatPresenter::canLeaveChat() const
{
    return chat_ && (chat_->getType() == Chat::GroupChat || chat_->getType() == Chat::Channel);
}

bool ChatPresenter::canSearch() const
{
    if (!chat_)
        return false;
    const bool group = chat_->getType() == Chat::GroupChat || chat_->getType() == Chat::Channel;
    // Encryption matters only for groups and channels: an unencrypted group cannot be searched,
    // while an unencrypted single chat can, unless it is a device bot chat.
    return !(group && !chat_->getEncrypted()) && !chat_->isDeviceBotChat();
}

// The shared base of both sending permissions. A single chat whose peer has no contact record yet
// is refused like one with a blocked peer, and a broadcast chat accepts only administrators. The
// record's own answer comes last and can still refuse.
bool ChatPresenter::sendingAllowed() const
{
    if (!chat_ || chatClosed_)
        return false;
    if (chat_->getType() == Chat::SingleChat && (!singleChatContact_ || singleChatContact_->isBlocked()))
        return false;
    if (chat_->isBroadcast() && !hasAdminRights_)
        return false;
    return chat_->canSendMessage();
}

bool ChatPresenter::canSendMessage() const
{
    return sendingAllowed();
}

bool ChatPresenter::canSendAttachment() const
{
    if (!sendingAllowed())
        return false;
    // sendingAllowed has already refused a null chat_, so it can be dereferenced here. An
    // unencrypted group that allows text still refuses attachments.
    switch (chat_->getType()) {
    case Chat::UnknownChat:
        return false;
    case Chat::GroupChat:
    case Chat::Channel:
        return chat_->getEncrypted();
    default:
        return true;
    }
}

bool ChatPresenter::canOpenDetails() const
{
    return !chat_ || !chat_->isDeviceBotChat();
}

bool ChatPresenter::showFilesAndMedia() const
{
    return chat_ && !chat_->isBroadcast() && !chat_->isFreeToJoin();
}

// Comment chats are ruled out first, whatever their type. Of the channels, only those that do not
// broadcast show their members.
bool ChatPresenter::showMemberList() const
{
    if (!chat_ || chat_->isCommentChat())
        return false;
    return chat_->getType() == Chat::GroupChat || (chat_->getType() == Chat::Channel && !chat_->isBroadcast());
}

// The type and members may become known only now, so a channel bound before its data arrived gets
// its join link requested here. The properties are refreshed first, then the member rows.
void ChatPresenter::onChatDataLoaded(qlonglong chatId)
{
    if (!validateChatId(chatId))
        return;
    initProperties();
    onChatMembersChanged(chatId);
    requestJoinUrlOfChannel();
}

// The notice carries no name. QML reads it again from the shared record, which must hold the new
// name before the repository signals.
void ChatPresenter::onChatNameChanged(qlonglong chatId)
{
    if (validateChatId(chatId))
        emit chatNameChanged();
}

void ChatPresenter::onChatAvatarUrlChanged(qlonglong chatId)
{
    if (validateChatId(chatId))
        emit chatAvatarUrlChanged();
}

void ChatPresenter::onChatMutedChanged(qlonglong chatId)
{
    if (validateChatId(chatId))
        emit chatMutedChanged();
}

void ChatPresenter::onJoinedChanged(qlonglong chatId, bool joined)
{
    if (!chat_ || chat_->getId() != chatId)
        return;
    // Unlike the name or muted notices, this one brings the value with it, so the record is
    // updated here before QML is told to read it.
    chat_->setJoined(joined);
    emit joinedChanged();
}

// One notice stands for both counters, so the mention count is announced along with the message
// count.
void ChatPresenter::onUnreadMessageCountChanged(qlonglong chatId)
{
    if (!chat_ || chat_->getId() != chatId)
        return;
    emit unreadMessageCountChanged();
    emit unreadMentionCountChanged();
}

void ChatPresenter::onChatUpdateError(qlonglong chatId)
{
    if (validateChatId(chatId))
        emit chatUpdateError(tr("Update error. Try again later."));
}

void ChatPresenter::onContactChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    auto *contacts = Registry::object<ContactRepository>();
    // The user's own contact is recognised by id and leads to a full refresh, whatever type of
    // chat is bound.
    if (contacts != nullptr && contacts->getSelfContact()->getId() == contact->getId())
        initProperties();
    // Compares the pointers, not the ids: only a notice carrying the very record taken in
    // setSingleChatContactId counts. The peer's blocked flag may have changed, and both sending
    // permissions depend on it.
    if (singleChatContact_ && singleChatContact_ == contact) {
        emit canSendMessageChanged();
        emit canSendAttachmentChanged();
    }
}

// The message id alone goes to the service; the bound chat is neither checked nor passed on.
void ChatPresenter::setMessageReadStatus(Int64 messageId)
{
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "setMessageReadStatus", kNoChatService);
        return;
    }
    service->requestSetMessageReadStatus(messageId);
}

// Only sends the request. The counter on screen is not touched here and is read again when the
// repository reports a new count.
void ChatPresenter::clearUnreadMessageCount()
{
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "clearUnreadMessageCount", kNoChatService);
        return;
    }
    service->requestClearChatUnreadMessageCount(chatId());
}

#include "moc_chat_presenter.cpp"
