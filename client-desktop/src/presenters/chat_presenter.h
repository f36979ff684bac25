#pragma once

#include "base/int64.h"
#include "presenters/chat_message_selection.h"
#include "presenters/chat_voice_recorder.h"
#include "records/chat.h"
#include "records/contact.h"
#include "records/draft.h"
#include "records/input_feedback.h"
#include "repositories/resolved_url_info.h"

#include "core/types/api_result.h"
#include "core/types/chat_link_results.h"
#include "core/types/group_chat_results.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class ChatContactListModel;
class ContactSearchModel;
class ChatRepository;
class IMessageRepository;
class MessageEntry;

// The QML object behind one chat: QML binds it by writing chatId, reads the chat's name, counters,
// flags and permissions, keeps the composer's draft and sends and edits texts. It keeps a shared
// pointer to the chat repository's record and computes every property from it at each read (only
// the own administrator and closed flags are cached); repository and service signals about its
// chat become its notify signals, and those about other chats are dropped. Repositories come from
// the registry and the chat service from the application root at each use. GUI thread.
class ChatPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
    Q_PROPERTY(int chatType READ chatType NOTIFY chatTypeChanged)
    Q_PROPERTY(bool chatEncrypted READ chatEncrypted NOTIFY chatEncryptedChanged)
    Q_PROPERTY(bool broadcast READ broadcast NOTIFY broadcastChanged)
    Q_PROPERTY(bool joined READ joined NOTIFY joinedChanged)
    Q_PROPERTY(bool commentChat READ commentChat NOTIFY commentChatChanged)
    Q_PROPERTY(Int64 singleChatContactId READ singleChatContactId NOTIFY singleChatContactIdChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY canSearchChanged)
    Q_PROPERTY(bool deviceBotChat READ deviceBotChat NOTIFY deviceBotChatChanged)
    Q_PROPERTY(QString chatName READ chatName NOTIFY chatNameChanged)
    Q_PROPERTY(QUrl chatAvatarUrl READ chatAvatarUrl NOTIFY chatAvatarUrlChanged)
    Q_PROPERTY(QString joinUrl READ joinUrl NOTIFY joinUrlChanged)
    Q_PROPERTY(QString ivInternalUrl READ ivInternalUrl NOTIFY ivInfoChanged)
    Q_PROPERTY(QString ivOriginalUrl READ ivOriginalUrl NOTIFY ivInfoChanged)
    Q_PROPERTY(QVariantMap draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(InputFeedback inputFeedback READ inputFeedback NOTIFY inputFeedbackChanged)
    Q_PROPERTY(QVariantList members READ members WRITE setMembers NOTIFY membersChanged)
    Q_PROPERTY(int membersCount READ membersCount NOTIFY membersCountChanged)
    Q_PROPERTY(bool hasAdminRights READ hasAdminRights NOTIFY adminRightsChanged)
    Q_PROPERTY(bool chatClosed READ chatClosed NOTIFY chatClosedChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY canCallChanged)
    Q_PROPERTY(bool canEditChatProperties READ canEditChatProperties NOTIFY canEditChatPropertiesChanged)
    Q_PROPERTY(bool canLeaveChat READ canLeaveChat NOTIFY canLeaveChatChanged)
    Q_PROPERTY(bool canSendAttachment READ canSendAttachment NOTIFY canSendAttachmentChanged)
    Q_PROPERTY(bool canSendMessage READ canSendMessage NOTIFY canSendMessageChanged)
    Q_PROPERTY(bool canOpenDetails READ canOpenDetails NOTIFY canOpenDetailsChanged)
    Q_PROPERTY(bool chatMuted READ chatMuted NOTIFY chatMutedChanged)
    Q_PROPERTY(bool showFilesAndMedia READ showFilesAndMedia NOTIFY showFilesAndMediaChanged)
    Q_PROPERTY(bool showMemberList READ showMemberList NOTIFY showMemberListChanged)
    Q_PROPERTY(QAbstractItemModel *chatMembers READ chatMembers CONSTANT)
    Q_PROPERTY(
        QString chooseFilesFolder READ chooseFilesFolder WRITE setChooseFilesFolder NOTIFY chooseFilesFolderChanged)
    Q_PROPERTY(int unreadMessageCount READ unreadMessageCount NOTIFY unreadMessageCountChanged)
    Q_PROPERTY(int unreadMentionCount READ unreadMentionCount NOTIFY unreadMentionCountChanged)
    // The mention suggestions; null until the first answer, then the same model.
    Q_PROPERTY(QAbstractItemModel *suggestedMentionsModel READ suggestedMentionsModel CONSTANT)
    // The messages selected in the message view (ChatMessageSelection).
    Q_PROPERTY(QVariantList selectedMessages READ selectedMessages NOTIFY selectedMessagesChanged)
    Q_PROPERTY(bool selectedMessagesHaveAttachment READ selectedMessagesHaveAttachment NOTIFY
                   selectedMessagesHaveAttachmentChanged)
    Q_PROPERTY(bool canForwardSelectedMessages READ canForwardSelectedMessages NOTIFY canForwardSelectedMessagesChanged)
    Q_PROPERTY(bool canSaveSelectedMessageAttachments READ canSaveSelectedMessageAttachments NOTIFY
                   canSaveSelectedMessageAttachmentsChanged)

public:
    explicit ChatPresenter(QObject *parent = nullptr);
    ~ChatPresenter() override;

    Int64 chatId() const;
    int chatType() const;
    bool chatEncrypted() const;
    bool broadcast() const;
    bool joined() const;
    bool commentChat() const;
    Int64 singleChatContactId() const { return singleChatContactId_; }
    bool canSearch() const;
    bool deviceBotChat() const;
    QString chatName() const;
    QUrl chatAvatarUrl() const;
    QString joinUrl() const { return joinUrl_; }
    QString ivInternalUrl() const { return ivInternalUrl_; }
    QString ivOriginalUrl() const { return ivOriginalUrl_; }
    // Without a bound chat or a chat repository, an empty map.
    QVariantMap draft();
    InputFeedback inputFeedback() const { return inputFeedback_; }
    QVariantList members() const;
    int membersCount() const;
    bool hasAdminRights() const { return hasAdminRights_; }
    bool chatClosed() const { return chatClosed_; }
    // The permission rules: each false without a bound chat, except canOpenDetails.
    bool canCall() const;
    bool canEditChatProperties() const;
    bool canLeaveChat() const;
    bool canSendAttachment() const;
    bool canSendMessage() const;
    bool canOpenDetails() const;
    bool chatMuted() const;
    bool showFilesAndMedia() const;
    bool showMemberList() const;
    // Made on the first read, filled from the chat; the same model for the presenter's life.
    QAbstractItemModel *chatMembers();
    // One folder for every presenter of the process.
    QString chooseFilesFolder() const { return chooseFilesFolder_; }
    int unreadMessageCount() const;
    int unreadMentionCount() const;
    QAbstractItemModel *suggestedMentionsModel() const;

    // The selection (ChatMessageSelection): ids oldest first; true with nothing selected for
    // canForward, false for canSave and haveAttachment.
    QVariantList selectedMessages() const { return selection_.ids(); }
    bool selectedMessagesHaveAttachment() const { return selection_.haveAttachment(); }
    bool canForwardSelectedMessages() const { return selection_.canForward(); }
    bool canSaveSelectedMessageAttachments() const { return selection_.canSave(); }
    Q_INVOKABLE bool selectedMessagesContains(Int64 id) const { return selection_.contains(id.value()); }

public slots:
    // Binds the presenter to the chat (0 unbinds); the record may still be loading, and its load
    // refreshes every property.
    void setChatId(Int64 chatId);
    // Refreshes the cached flags and re-announces the properties.
    void initProperties();
    // Writing members has no effect: they follow the chat.
    void setMembers(const QVariantList &) { }

    void onChatDataLoaded(qlonglong chatId);
    void onChatNameChanged(qlonglong chatId);
    void onChatAvatarUrlChanged(qlonglong chatId);
    void onChatMutedChanged(qlonglong chatId);
    void onJoinedChanged(qlonglong chatId, bool joined);
    void onUnreadMessageCountChanged(qlonglong chatId);
    void onChatUpdateError(qlonglong chatId);
    void onContactChanged(QSharedPointer<Contact> contact);
    // Displayed messages are where automatic downloads begin; only cached entries are looked at.
    void onMessageDisplayed(Int64 messageId);
    void setMessageReadStatus(Int64 messageId);
    void clearUnreadMessageCount();

    // The composer. A draft equal to the last one written or taken over is not written again.
    void setDraft(const QVariantMap &draft);
    void onChatDraftChanged(qlonglong chatId);
    // Only where sending is allowed; an edit draft gives way to the reply.
    void setDraftReplyMessageId(Int64 messageId);
    // Only a cached entry that may be edited (the user's own text, not forwarded).
    void openMessageForEdit(Int64 messageId);
    void sendTextMessage(const QString &text);
    void sendTextMessage(const QString &text, const QByteArray &textEntitiesData);
    void sendTextMessage(const QString &text, const QByteArray &textEntitiesData, const QByteArray &callbackData);
    void sendTextMessage(const QString &text, const QByteArray &textEntitiesData, const QByteArray &callbackData,
                         Int64 replyMessageId);
    void editTextMessage(const QString &text, const QByteArray &textEntitiesData, Int64 editMessageId);
    void setChooseFilesFolder(const QString &folder);
    // A file or an image the container holds already (chat_presenter_files.cpp); an empty path
    // sends nothing.
    void sendMessageWithFile(const QString &containerFilePath, Int64 replyMessageId = Int64(0));
    void sendMessageWithImage(const QString &containerFilePath, Int64 replyMessageId = Int64(0));
    // A click on a file or on an image's download toggle: download, stop, upload, or export and
    // open, by the attachment's state; a downloaded picture, clip or sound opens the media viewer
    // instead. The new state comes later through the message repository.
    void handleAttachmentClicked(Int64 messageId);
    // Saving attachments outside the container (chat_presenter_saving.cpp).
    // One downloaded attachment onto the file the user chose; anything else does nothing.
    void handleAttachmentSaveToClicked(Int64 messageId, const QUrl &targetFile);
    // The container URLs of the selection's attachments, oldest first, or with no selection of the
    // message's; empty, with chatActionError and the selection cleared, when one is not downloaded.
    QVariantList getAttachmentFiles(Int64 messageId);

    // Mention suggestions: the chat's members for the term typed after "@" (without it). Only the
    // answer to the latest term is applied, so the list never shows another term's contacts.
    void requestMentionSuggestions(const QString &filter);
    // An answer for a term that is no longer the latest is dropped; a failed one keeps the rows.
    void onMentionSuggestions(const QString &filter, const CoreApi::Int64ListResult &result);

    // Chat actions (chat_presenter_actions.cpp). Each asks the chat repository about the bound chat
    // and returns at once; the answers arrive as the repository's result signals, which every
    // presenter hears and each keeps for its bound chat.
    void deleteChat();
    // The last administrator of a chat with other members is told to name another one first.
    void leaveChat();
    void closeChat();
    void deleteGroupChat();
    void clearHistory();
    // Tells every screen once that the chat is gone (a success of its deletion).
    void removeDeletedChat(qlonglong chatId);
    void onDeleteChatResult(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result);
    void onCloseGroupResult(QSharedPointer<Chat> chat, CoreApi::CloseChatResult result);
    void onLeaveGroupResult(QSharedPointer<Chat> chat, CoreApi::LeaveChatResult result);
    void onSetChatAdminResult(QSharedPointer<Chat> chat, CoreApi::SetAdminResult result);
    void onClearHistoryResult(QSharedPointer<Chat> chat, bool result);
    // Only the bound chat's notice reaches the screen; the chat list drops the row by itself.
    void onChatClosedAndDeletedNotify(QSharedPointer<Chat> chat);

    // Selecting, forwarding and deleting messages (ChatMessageSelection). Only a message the
    // message repository has cached can be selected; its flags are taken when it is. A list of ids
    // with an element that is no positive id is refused before anything is asked.
    void addSelectedMessage(Int64 id) { selection_.add(id.value()); }
    void removeSelectedMessage(Int64 id) { selection_.remove(id.value()); }
    void clearSelectedMessages() { selection_.clear(); }
    // To a chat, or to a contact's single chat, which is opened first; a failed open shows nothing.
    void forwardMessage(Int64 destinationId, Int64 messageId, bool isDestinationChat = true)
    {
        selection_.forward(destinationId.value(), messageId.value(), isDestinationChat);
    }
    void forwardMessages(Int64 chatId, const QVariantList &messageIds)
    {
        selection_.forwardToChat(chatId.value(), messageIds);
    }
    // Several messages to a contact: its single chat is opened once, then they go there together.
    void forwardMessagesToContact(Int64 contactId, const QVariantList &messageIds)
    {
        selection_.forwardToContact(contactId.value(), messageIds);
    }
    // To the single chat of the user's own contact.
    void forwardToPrivateMessages(const QVariantList &messageIds) { selection_.forwardToPrivateMessages(messageIds); }
    void deleteMessage(Int64 messageId) { selection_.deleteMessage(messageId.value()); }
    // From the bound chat; the removed messages leave the view through the repository's signals.
    void deleteMessages(const QVariantList &messageIds) { selection_.deleteMessages(messageIds); }

    // Comment chats and link previews (chat_presenter_comments.cpp).
    // A message's comments chat, or a comments link's, is joined and then opened; a failed join
    // opens nothing.
    void openCommentsChat(Int64 messageId);
    void openCommentsChatByUrl(const QString &link);
    void onJoinCommentsChatResult(qlonglong chatId);
    // A followed link preview: its link is resolved, then opened in the in-app viewer (an internal
    // page, with the message's id in its query) or, for a web page only, in the desktop's browser.
    void openTextPreview(Int64 messageId);
    void onUrlResolved(qlonglong messageId, const ResolvedUrlInfo &info);
    // The bound comment chat's source links, and the bound chat's typing feedback.
    void onChatIVInfoLoaded(qlonglong chatId, ResolvedUrlInfo urlInfo);
    void onInputFeedbackReceived(qlonglong chatId, InputFeedback feedback);

private:
    void makeCommentConnections(ChatRepository *chats);
    // Binding a comment chat asks for its source links.
    void requestCommentChatInfo();

public:
    // The failure texts shown to the user, from tables built once per process; empty for success.
    // A value no table holds gives the table's generic failure text.
    QString deleteChatResultToString(const QSharedPointer<Chat> &chat, CoreApi::DeleteChatResult result) const;
    QString closeGroupResultToString(const QSharedPointer<Chat> &chat, CoreApi::CloseChatResult result) const;
    QString leaveGroupResultToString(const QSharedPointer<Chat> &chat, CoreApi::LeaveChatResult result) const;
    QString setAdminResultToString(const QSharedPointer<Chat> &chat, CoreApi::SetAdminResult result) const;
    static QString clearHistoryFailedText();

signals:
    // The chat actions' outcomes (chat_presenter_actions.cpp).
    void chatDeleted();
    void chatLeft();
    void chatActionError(const QString &errorMessage);
    void chatClosedAndDeletedNotify(qlonglong chatId);

    // The selection, always all four in this order (ChatMessageSelection).
    void selectedMessagesChanged();
    void selectedMessagesHaveAttachmentChanged();
    void canForwardSelectedMessagesChanged();
    void canSaveSelectedMessageAttachmentsChanged();
    void messageForwardResultNotification(const QString &text);

    void chatIdChanged();
    void chatTypeChanged();
    void chatEncryptedChanged();
    void broadcastChanged();
    void joinedChanged();
    void commentChatChanged();
    void singleChatContactIdChanged();
    void canSearchChanged();
    void deviceBotChatChanged();
    void chatNameChanged();
    void chatAvatarUrlChanged();
    void joinUrlChanged();
    void ivInfoChanged();
    void draftChanged();
    void inputFeedbackChanged();
    void membersChanged();
    void membersCountChanged();
    void adminRightsChanged();
    void chatClosedChanged();
    void canCallChanged();
    void canEditChatPropertiesChanged();
    void canLeaveChatChanged();
    void canSendAttachmentChanged();
    void canSendMessageChanged();
    void canOpenDetailsChanged();
    void chatMutedChanged();
    void showFilesAndMediaChanged();
    void showMemberListChanged();
    void chooseFilesFolderChanged();
    void unreadMessageCountChanged();
    void unreadMentionCountChanged();

    void chatUpdateError(const QString &errorMessage);
    // The message view's, when a message becomes displayed.
    void messageDisplayed(Int64 id);
    void mentionSuggestionsReady();

private:
    // A handler's test that a notice concerns the bound chat.
    bool validateChatId(qint64 chatId) const;
    void makeConnections();
    // The chat actions' result signals (chat_presenter_actions.cpp).
    void makeActionConnections(ChatRepository *chats);
    // Whether a result concerns the bound chat: a record with a non-zero id equal to it.
    bool isBoundChat(const QSharedPointer<Chat> &chat) const;
    // The own administrator and closed flags, announced when they change, and the rules on them.
    void updateInfoForSelfContact();
    void setSingleChatContactId(qint64 contactId);
    // Whether the bound chat is closed for the user of that id.
    bool closedForSelf(qint64 selfId) const;
    QList<qint64> memberIds() const;
    bool sendingAllowed() const;
    // The draft's reply entry has loaded: the editor reads the draft again.
    void handleMessageEntryLoaded(qlonglong messageId);
    // Asks the message repository for a replied or edited message that is not cached; its arrival
    // is announced.
    void requestDraftMessage(IMessageRepository &messages, qint64 messageId);
    void handleMessageRequestResult(qlonglong messageId, QSharedPointer<MessageEntry> entry);
    // Through the chat service, without counting an echo; false without a service.
    bool writeDraft(const Draft &draft, const char *operation);

    QSharedPointer<Chat> chat_;
    QSharedPointer<Contact> singleChatContact_;
    ChatContactListModel *chatMembersModel_ = nullptr;
    QString joinUrl_;
    QString ivInternalUrl_;
    QString ivOriginalUrl_;
    bool hasAdminRights_ = false;
    bool chatClosed_ = false;
    qint64 singleChatContactId_ = 0;
    Draft draft_;
    // How many of the chat's coming draft notices are the echo of this presenter's own writes.
    int draftUpdatesToSkip_ = 0;
    // The rights changes this presenter asked for whose answers are still to come: a failure is
    // told by the screen that asked, not once more by every other screen of the chat.
    int adminChangesAsked_ = 0;
    qint64 pendingDraftMessageId_ = 0;
    InputFeedback inputFeedback_;
    ContactSearchModel *suggestedMentionsModel_ = nullptr;
    // The term of the latest mention request; answers for any other are stale.
    QString mentionFilter_;

    static QString chooseFilesFolder_;

    ChatMessageSelection selection_;
    void emitSelectionChanged();

    // Voice messages: recording one into the chat it was started in, through the audio device
    // repository, and the playback controls of the chat's voice messages (ChatVoiceRecorder).
    // Whether a voice message of the view plays or is paused; the view keeps it.
    Q_PROPERTY(bool voiceMessagePlaying READ voiceMessagePlaying WRITE setVoiceMessagePlaying NOTIFY
                   voiceMessagePlayingChanged)

public:
    // The recording's states: a start asked for and not yet confirmed, a recording under way, a
    // cancel asked for and not yet confirmed.
    enum VoiceRecordState {
        VoiceRecordIdle = ChatVoiceRecorder::Idle,
        VoiceRecordStarting = ChatVoiceRecorder::Starting,
        VoiceRecording = ChatVoiceRecorder::Recording,
        VoiceRecordCancelling = ChatVoiceRecorder::Cancelling
    };
    int voiceRecordState() const { return voice_.state(); }
    // The container path of the recording under way; empty when idle or while it is being named.
    QString voiceRecordFilePath() const { return voice_.filePath(); }
    bool voiceMessagePlaying() const { return voice_.playing(); }
    // The clock a recording's file is named by, UTC milliseconds; null restores the system's.
    using VoiceClock = ChatVoiceRecorder::Clock;
    static void setVoiceClock(VoiceClock clock) { ChatVoiceRecorder::setClock(clock); }

public slots:
    // Names the file under the chat's container directory, then asks for the recording; nothing
    // while a recording starts, runs or is being cancelled.
    void startVoiceRecord() { voice_.start(); }
    // Only while recording; the answer decides what follows.
    void finishVoiceRecord() { voice_.finish(); }
    void cancelVoiceRecord() { voice_.cancel(); }
    void onVoiceRecordStarted(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result)
    {
        voice_.onRecordStarted(fileName, result);
    }
    // A confirmed stop of a recording sends it to the chat it was started in.
    void onVoiceRecordStopped(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result)
    {
        voice_.onRecordStopped(fileName, result);
    }
    void onVoiceRecordCanceled(const QString &fileName, CoreApi::AudioRecorderAndPlayerResult result)
    {
        voice_.onRecordCanceled(fileName, result);
    }
    // The file is the entry's voice URL, whose path is the container path; a URL with an empty or
    // relative path asks nothing.
    void playVoiceMessage(Int64 messageId, const QUrl &voiceFile) { voice_.play(messageId.value(), voiceFile); }
    void pauseVoiceMessage(Int64 messageId, const QUrl &voiceFile) { voice_.pause(messageId.value(), voiceFile); }
    void resumeVoiceMessage(Int64 messageId, const QUrl &voiceFile) { voice_.resume(messageId.value(), voiceFile); }
    void stopVoiceMessage() { voice_.stop(); }
    // A percentage of the file's length, held to 0..100 (not a number: 0).
    void seekVoiceMessage(double position) { voice_.seek(position); }
    void setVoiceMessagePlaying(bool playing) { voice_.setPlaying(playing); }

signals:
    void voiceRecordStarted();
    void voiceRecordFinished();
    void voiceRecordCanceled();
    void voiceMessagePlayingChanged();

private:
    ChatVoiceRecorder voice_;

    // Members, administration, name and avatar, joining and muting (chat_presenter_members.cpp).
public slots:
    // Brings the member rows in step with the chat by difference, never by a reset.
    void onChatMembersChanged(qlonglong chatId);
    // Each element an id in one request, in its order; an element that is no number goes as 0.
    void addMembers(const QVariantList &memberIds);
    void deleteMember(Int64 contactId);
    void setMemberToAdmin(Int64 contactId);
    void setMemberToUser(Int64 contactId);
    void updateGroupName(const QString &name);
    // An empty URL removes the avatar; a picture that cannot be used sends nothing and reports
    // chatUpdateError.
    void updateGroupAvatar(const QUrl &url);
    void updateGroupNameAndAvatar(const QString &name, const QUrl &url);
    void requestChatInfoUpdate();
    // Only an unjoined chat asks.
    void join();
    void setChatMuted(bool muted);
    // Only a successful answer for the bound chat changes the link.
    void onJoinUrlChanged(qlonglong chatId, CoreApi::ChatJoinUrlResult result, const QString &url);
    void deleteContact(Int64 contactId);

private:
    void makeMemberConnections(ChatRepository *chats);
    // The chat repository while a chat is bound; null otherwise, logged when it is missing.
    ChatRepository *repositoryForBoundChat(const char *operation);
    // A bound channel's join link, asked once per binding.
    void requestJoinUrlOfChannel();
    // The two avatar images of the URL; false, with chatUpdateError, when a picture was named and
    // cannot be used.
    bool groupAvatarsFromUrl(const QUrl &url, QByteArray &smallAvatar, QByteArray &bigAvatar);
    qint64 joinUrlRequestedFor_ = 0;

    // Downloaded files the desktop would not open (chat_presenter_files.cpp).
signals:
    // The bound chat's file was kept from the desktop's opener: the text tells the user to save it.
    void attachmentNotOpened(const QString &text);

public slots:
    // The container-file service's notice; only the bound chat's (never chat 0) is told.
    void onExportNotOpened(qlonglong messageId, qlonglong chatId, const QString &fileName);

private:
    void makeFileConnections();
};
