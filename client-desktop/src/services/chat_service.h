#pragma once

#include "entries/voice_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_container_file_service.h"
#include "interfaces/ui_service_interface.h"
#include "repositories/resolved_url_info.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/types/audio_recorder_and_player_result.h"
#include "core/types/open_single_chat_result.h"

#include <functional>
#include <memory>

// The chat service over the core's chats area. It keeps nothing: each operation asks the source
// for the area when it runs, posts its core work to the area's thread and answers through the
// caller's delegate. The core's refusals to create or delete a chat are shown as alerts of the
// user interface service. GUI thread; the posted tasks run on the core's thread.
class ChatService : public IChatService
{
    Q_OBJECT

public:
    // Gives the chats area, or null while the core is not there; asked on either thread.
    using ChatsApiSource = std::function<std::shared_ptr<CoreApi::ChatsGeneratedInterface>()>;

    // Gives the user interface service for the alerts, or null; asked at each alert.
    using UiServiceSource = std::function<UiServiceInterface *()>;

    explicit ChatService(ChatsApiSource source, UiServiceSource uiService = {}, QObject *parent = nullptr);

    // Gives the files area, or null while the core is not there; asked on either thread. Without
    // one, voice files are read as missing.
    using FilesApiSource = std::function<std::shared_ptr<CoreApi::FilesGeneratedInterface>()>;
    void setFilesApiSource(FilesApiSource source) { files_ = std::move(source); }

    // How long an alert of a refused creation or deletion stays, in milliseconds.
    static constexpr unsigned kAlertTimeoutMs = 3000;

    // The core's answers 0..3 one up; any other value is Unknown.
    static OpenChatResult toOpenChatResult(const CoreApi::OpenSingleChatResult &result);
    // Cuts the white space (QChar::isSpace) off both ends of a message before it leaves, and moves
    // the entities with the text: shifted, clipped to what is left, dropped when empty (entity
    // data of another version than 1 comes back empty). Nothing to cut leaves both untouched; a
    // text of white space only becomes null with no entities. Any thread.
    static void trimMessage(QString *text, QByteArray *textEntities);

public slots:
    // Connects the chats area's answers to creations and deletions, once; called again when the
    // core has started, as its area is new then. Without the area nothing is connected.
    void start() override;

    void requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer) override;
    void requestChatLastMessageOrCreationDateTime(qint64 chatId,
                                                  Delegate<long long, const QDateTime &> answer) override;
    void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                  Delegate<const ChatDateTimes &> answer) override;
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override;
    void requestCreateGroupChat(const NewChatDescriptor &descriptor, Delegate<long long> answer) override;
    void requestCreateChannel(const NewChatDescriptor &descriptor, Delegate<long long> answer) override;
    void requestDeleteChat(qint64 chatId) override;
    void requestJoinChatByMessageId(qint64 chatId, qint64 messageId, Delegate<long long> answer) override;
    void requestJoinChatByUrl(const QString &commentsUrl, const QString &referrerUrl,
                              Delegate<long long> answer) override;
    void requestJoinByChatId(qint64 chatId) override;
    void requestClearChatUnreadMessageCount(qint64 chatId) override;
    void requestClearChatMessages(qint64 chatId) override;
    void requestRemoveChatMessages(quint64 chatId, QList<qint64> messageIds, RemoveMessagesDelegate answer) override;
    void setChatDraft(qint64 chatId, Draft draft) override;
    void setChatMuted(qint64 chatId, bool muted) override;
    void requestCaptchaData(qint64 id, CaptchaDataDelegate answer) override;
    void requestSetMessageReadStatus(qint64 messageId) override;
    void requestShareContact(qint64 chatId, qint64 contactId) override;
    void requestForwardMessages(qint64 chatId, QList<qint64> messageIds,
                                Delegate<const CoreApi::MessageForwardResult &> answer) override;
    void requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                const QByteArray &callbackData, qint64 replyMessageId) override;
    void requestEditChatMessage(const QString &text, const QByteArray &textEntities, qint64 messageId) override;
    void requestSuggestedMentions(qint64 chatId, const QString &partOfName,
                                  Delegate<const CoreApi::Int64ListResult &> answer) override;
    void requestShareHelperConstants(Delegate<long long, short> answer) override;
    void requestSendVoiceChatMessage(qint64 chatId, const QString &fileName, const QString &text) override;
    void requestVoiceMessageDurationAndLevels(const QString &fileName,
                                              Delegate<long long, const QByteArray &> answer) override;
    // The playback of a voice entry the message repository has cached, announced with its
    // messageChanged; an entry not cached, or no voice entry, is left alone. Stopped and Error
    // start the progress over. Virtual: the playback handlers below go through them.
    virtual void setVoiceMessageProgress(qint64 messageId, float progress);
    virtual void setVoiceMessageState(qint64 messageId, VoiceMessageEntry::State state);
    void requestSendChatMessageWithFile(qint64 chatId, const QString &fileName, const QString &text,
                                        qint64 replyMessageId) override;
    void requestSendChatMessageWithImage(qint64 chatId, const QString &imageKey, const QString &text,
                                         qint64 replyMessageId) override;
    void requestStartContentDownloading(qint64 messageId, int resizeNumber) override;
    void requestStopContentDownloading(qint64 messageId) override;
    void requestStartContentUploading(qint64 messageId) override;
    void requestStopContentUploading(qint64 messageId) override;
    void setAttachmentMessageContentProgress(qint64 messageId, double progress) override;
    void setAttachmentMessageContentState(qint64 messageId, int contentState) override;
    // Link previews (chat_service_previews.cpp).
    void resolveTextPreviewUrl(qint64 chatId, qint64 messageId,
                               Delegate<long long, const ResolvedUrlInfo &> answer) override;

public:
    // The core's answer to a link preview, on the GUI thread: a failure answers an empty link.
    void onTextPreviewResolved_core(qint64 messageId, CoreApi::IVForMessageResult result,
                                    const CoreApi::IVUrlInfo &info,
                                    Delegate<long long, const ResolvedUrlInfo &> answer);

    // The audio device repository's playback answers, connected by start: a result other than Ok
    // sets Error.
    void onVoicePlaybackStarted(qlonglong chatId, qlonglong messageId, const QString &fileName,
                                CoreApi::AudioRecorderAndPlayerResult result);
    void onVoicePlaybackStopped(qlonglong chatId, qlonglong messageId, const QString &fileName,
                                CoreApi::AudioRecorderAndPlayerResult result);
    void onVoicePlaybackPaused(qlonglong chatId, qlonglong messageId, const QString &fileName,
                               CoreApi::AudioRecorderAndPlayerResult result);
    void onVoicePlaybackResumed(qlonglong chatId, qlonglong messageId, const QString &fileName,
                                CoreApi::AudioRecorderAndPlayerResult result);
    void onVoicePlaybackProgressChanged(qlonglong chatId, qlonglong messageId, const QString &fileName, float progress);

    // Gives the container-file service whose exports move the attachments' states, or null;
    // asked at start.
    using ContainerFilesSource = std::function<IContainerFileService *()>;
    // The root passes it in before start.
    void setContainerFilesSource(ContainerFilesSource source);

    // A message export's steps, as the container-file service reports them: the attachment shows
    // it exporting with its progress, and available again at its end or cancel, in error after a
    // failure. Through the virtual record updates.
    void onContainerFileExportStarted(qlonglong messageId, qlonglong chatId);
    void onContainerFileExportProgressValueChanged(qlonglong messageId, qlonglong chatId, double progress);
    void onContainerFileExportCanceled(qlonglong messageId, qlonglong chatId);
    void onContainerFileExportFinished(qlonglong messageId, qlonglong chatId, const QString &systemFilePath);
    void onContainerFileExportError(qlonglong messageId, qlonglong chatId);

private:
    // Connects the playback answers of the audio device repository the Registry holds now, once;
    // none when there is none.
    void connectVoicePlayback();
    // change(entry) for the cached voice entry of the id, then its messageChanged; the critical line
    // of the operation without a message repository.
    void updateVoiceEntry(const char *operation, qint64 messageId,
                          const std::function<void(VoiceMessageEntry &)> &change);

    using Chats = CoreApi::ChatsGeneratedInterface;

    // The export rows of start: connected once per container-file service.
    void connectContainerFiles();
    // Queues a transfer that runs only while the core's content state of the message is the one
    // given.
    void queueTransfer(qint64 messageId, CoreApi::MessageContentState needed, void (Chats::*transfer)(qlonglong));
    using CreateOperation = qlonglong (Chats::*)(QList<qint64>, QString, QByteArray, QByteArray);

    // The core's answers to a creation and a deletion: a refusal becomes an alert naming the chat
    // and the result.
    void onCreateGroupChatResult(qlonglong chatId, CoreApi::NewChatResult result);
    void onDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result);
    void showAlert(const QString &text) const;
    // The names the alerts give the results; a value the core's numbering does not have is named
    // with its number.
    static QString resultName(CoreApi::NewChatResult result);
    static QString resultName(CoreApi::DeleteChatResult result);

    // The date of the chat's last message, or of its creation when it has none; null when the core
    // has neither. The core's thread.
    static QDateTime lastActivity(Chats &chats, long long chatId);
    // The answer of several forwards: the first failure, else Ok; ForwardFailed for none.
    static CoreApi::MessageForwardResult forwardAnswer(const QList<CoreApi::MessageForwardResult> &results);

    // Queues the work to the chats area's thread, where it runs on the area asked for again; when
    // the area has gone by then, gone runs there instead. False without the area now: then nothing
    // is queued.
    bool queueToChats(std::function<void(Chats &)> &&work, std::function<void()> &&gone = {}) const;
    // The local id of the new chat, at once; 0 without the area.
    void createChat(CreateOperation operation, const NewChatDescriptor &descriptor, Delegate<long long> answer);
    // The comments chat of a link, joined or only fetched: the chat id the core answers, 0 when
    // the area has gone by then.
    bool getChatByParentUrl(const QString &url, const QString &referrer, bool join, Delegate<long long> answer);
    // The critical line of a failed precondition: the object name, the operation and the message.
    void critical(const char *operation, const char *message) const;

    const ChatsApiSource chats_;
    const UiServiceSource uiService_;
    FilesApiSource files_;
    ContainerFilesSource containerFiles_;
};
