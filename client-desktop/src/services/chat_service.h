#pragma once

#include "services/i_chat_service.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/types/open_single_chat_result.h"

#include <functional>
#include <memory>

// The chat service over the core's chats area. It keeps nothing: each operation asks the source
// for the area when it runs, posts its core work to the area's thread and answers through the
// caller's delegate. GUI thread; the posted tasks run on the core's thread.
class ChatService : public IChatService
{
    Q_OBJECT

public:
    // Gives the chats area, or null while the core is not there; asked on either thread.
    using ChatsApiSource = std::function<std::shared_ptr<CoreApi::ChatsGeneratedInterface>()>;

    explicit ChatService(ChatsApiSource source, QObject *parent = nullptr);

    // The core's answers 0..3 one up; any other value is Unknown.
    static OpenChatResult toOpenChatResult(const CoreApi::OpenSingleChatResult &result);

public slots:
    void requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer) override;
    void requestChatLastMessageOrCreationDateTime(qint64 chatId,
                                                  Delegate<long long, const QDateTime &> answer) override;
    void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                  Delegate<const ChatDateTimes &> answer) override;
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override;
    void setChatDraft(qint64 chatId, Draft draft) override;

private:
    // The date of the chat's last message, or of its creation when it has none; null when the core
    // has neither. The core's thread.
    static QDateTime lastActivity(CoreApi::ChatsGeneratedInterface &chats, long long chatId);

    const ChatsApiSource chats_;
};
