#pragma once

#include "models/records/draft.h"
#include "models/records/input_feedback.h"
#include "services/interfaces/i_client_service.h"

#include "core/types/api_result.h"
#include "core/types/chat_types.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_getter_results.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSize>

// The application's result of opening a single chat; callers take Opened as success and every
// other value as failure.
enum class OpenChatResult {
    Unknown = 0,
    Opened = 1,
    // Only the service gives it: the core's chats area was not there.
    ChatsUnavailable = 2,
    OpenFailed = 3,
    ServerError = 4,
    LocalError = 5,
};

// The service through which presenters and list models ask the core about chats. Each operation
// looks up the chats area when it runs and answers through the caller's delegate; without the area
// an operation answers its neutral value or nothing, as it says. The operations grow in this order
// as the rest of the service lands. GUI thread.
class IChatService : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

    using ChatDateTimes = QList<QPair<QDateTime, long long>>;

public slots:
    // The chat's small avatar scaled to the size (a non-positive side stands for the small size);
    // empty bytes when there is none.
    virtual void requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer) = 0;
    // The date of the chat's last message, or of its creation when it has none.
    virtual void requestChatLastMessageOrCreationDateTime(qint64 chatId, Delegate<long long, const QDateTime &> answer)
        = 0;
    virtual void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                          Delegate<const ChatDateTimes &> answer)
        = 0;
    virtual void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) = 0;
    virtual void requestClearChatUnreadMessageCount(qint64 chatId) = 0;
    // An empty draft clears the chat's stored one.
    virtual void setChatDraft(qint64 chatId, Draft draft) = 0;
    virtual void requestSetMessageReadStatus(qint64 messageId) = 0;
    // The text is trimmed and its entities moved with it; the core adds the links and mentions it
    // finds. Nothing is sent for a text of white space only. The reply markup's callback data is
    // not sent by this client.
    virtual void requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                        const QByteArray &callbackData, qint64 replyMessageId)
        = 0;
    // Trimmed as a sent text is; nothing for message id 0 or a text of white space only.
    virtual void requestEditChatMessage(const QString &text, const QByteArray &textEntities, qint64 messageId) = 0;
    // The chat's members whose name holds the text, in any case (every member for an empty text),
    // with the core's code whatever it is; without the core a failed result with no ids at once.
    virtual void requestSuggestedMentions(qint64 chatId, const QString &partOfName,
                                          Delegate<const CoreApi::Int64ListResult &> answer)
        = 0;
    // The largest attachment in bytes and the most attachments in one send; no answer without the
    // core.
    virtual void requestShareHelperConstants(Delegate<long long, short> answer) = 0;

signals:
    void callbackMessageDeliveryStatusChanged(qint64 messageId, CoreApi::MessageDeliveryStatusResult status);
    void callbackTotalUnreadMessagesCountChanged(int count);
    void callbackOpenSingleChatResult(qint64 chatId);
    void callbackCreateGroupChatResult(qint64 chatId, CoreApi::NewChatResult result);
    void callbackUpdateChatName(qint64 chatId);
    void callbackUpdateChatAvatar(qint64 chatId);
    void callbackUpdateChatUnread(qint64 chatId);
    void callbackChatMuteChanged(qint64 chatId);
    void callbackMessageAdded(qint64 chatId, qint64 messageId);
    void inputFeedbackReceived(qint64 chatId, InputFeedback feedback);
};

Q_DECLARE_METATYPE(OpenChatResult)
