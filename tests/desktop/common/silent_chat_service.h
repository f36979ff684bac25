/*
 * Lets code under test call a chat service freely while nothing happens: the overrides have empty
 * bodies, so they keep no state and run no delegate. The class declares no signals of its own, so
 * the ones a test emits through it are those of IChatService. A subclass replaces just the
 * requests it wants to record or answer, and the rest stay silent.
 */
#pragma once

#include "interfaces/i_chat_service.h"

// The chat service as a signal source whose requests do nothing and answer nothing; a test that
// follows some of them overrides those. Test thread.
class SilentChatService : public IChatService
{
    Q_OBJECT

public:
    // The delegate is dropped uncalled, so a caller that waits for its answer keeps waiting, as
    // with a slow service.
    void requestChatAvatar(qint64, QSize, Delegate<long long, const QByteArray &>) override { }
    // The next two are overloads: a subclass that overrides one hides the other for calls made
    // through the subclass's own type, while calls through IChatService still reach both.
    void requestChatLastMessageOrCreationDateTime(qint64, Delegate<long long, const QDateTime &>) override { }
    void requestChatLastMessageOrCreationDateTime(QSet<long long>, Delegate<const ChatDateTimes &>) override { }
    // Neither a success nor a refusal is reported, so a test of either outcome has to override
    // this and run the delegate itself.
    void requestOpenSingleChat(qint64, Delegate<OpenChatResult, long long>) override { }
    void requestCreateGroupChat(const NewChatDescriptor &, Delegate<long long>) override { }
    void requestCreateChannel(const NewChatDescriptor &, Delegate<long long>) override { }
    void requestDeleteChat(qint64) override { }
    void requestJoinChatByMessageId(qint64, qint64, Delegate<long long>) override { }
    void requestJoinChatByUrl(const QString &, const QString &, Delegate<long long>) override { }
    void requestJoinByChatId(qint64) override { }
    void requestClearChatUnreadMessageCount(qint64) override { }
    void requestClearChatMessages(qint64) override { }
    void requestRemoveChatMessages(quint64, QList<qint64>, RemoveMessagesDelegate) override { }
    // The setters forget their values and emit nothing, so a test can't read a draft or a muted
    // state back.
    void setChatDraft(qint64, Draft) override { }
    void setChatMuted(qint64, bool) override { }
    void requestCaptchaData(qint64, CaptchaDataDelegate) override { }
    void requestSetMessageReadStatus(qint64) override { }
    void requestShareContact(qint64, qint64) override { }
    void requestForwardMessages(qint64, QList<qint64>, Delegate<const CoreApi::MessageForwardResult &>) override { }
    void requestSendChatMessage(qint64, const QString &, const QByteArray &, const QByteArray &, qint64) override { }
    void requestEditChatMessage(const QString &, const QByteArray &, qint64) override { }
    void requestSuggestedMentions(qint64, const QString &, Delegate<const CoreApi::Int64ListResult &>) override { }
    void requestShareHelperConstants(Delegate<long long, short>) override { }
    void resolveTextPreviewUrl(qint64, qint64, Delegate<long long, const ResolvedUrlInfo &>) override { }
    void requestSendVoiceChatMessage(qint64, const QString &, const QString &) override { }
    void requestVoiceMessageDurationAndLevels(const QString &, Delegate<long long, const QByteArray &>) override { }
    void requestSendChatMessageWithFile(qint64, const QString &, const QString &, qint64) override { }
    void requestSendChatMessageWithImage(qint64, const QString &, const QString &, qint64) override { }
    void requestStartContentDownloading(qint64, int) override { }
    void requestStopContentDownloading(qint64) override { }
    void requestStartContentUploading(qint64) override { }
    void requestStopContentUploading(qint64) override { }
    // Progress and state reported here are discarded too.
    void setAttachmentMessageContentProgress(qint64, double) override { }
    void setAttachmentMessageContentState(qint64, int) override { }
};
