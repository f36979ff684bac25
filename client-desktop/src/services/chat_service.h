#pragma once

#include "services/interfaces/i_chat_service.h"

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
    // Cuts the white space (QChar::isSpace) off both ends of a message before it leaves, and moves
    // the entities with the text: shifted, clipped to what is left, dropped when empty (entity
    // data of another version than 1 comes back empty). Nothing to cut leaves both untouched; a
    // text of white space only becomes null with no entities. Any thread.
    static void trimMessage(QString *text, QByteArray *textEntities);

public slots:
    void requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer) override;
    void requestChatLastMessageOrCreationDateTime(qint64 chatId,
                                                  Delegate<long long, const QDateTime &> answer) override;
    void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                  Delegate<const ChatDateTimes &> answer) override;
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override;
    void requestClearChatUnreadMessageCount(qint64 chatId) override;
    void setChatDraft(qint64 chatId, Draft draft) override;
    void requestSetMessageReadStatus(qint64 messageId) override;
    void requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                const QByteArray &callbackData, qint64 replyMessageId) override;
    void requestEditChatMessage(const QString &text, const QByteArray &textEntities, qint64 messageId) override;
    void requestSuggestedMentions(qint64 chatId, const QString &partOfName,
                                  Delegate<const CoreApi::Int64ListResult &> answer) override;
    void requestShareHelperConstants(Delegate<long long, short> answer) override;

private:
    // The date of the chat's last message, or of its creation when it has none; null when the core
    // has neither. The core's thread.
    static QDateTime lastActivity(CoreApi::ChatsGeneratedInterface &chats, long long chatId);
    // Queues the work to the chats area's thread, where it runs on the area asked for again;
    // nothing without the area.
    void queueToChats(std::function<void(CoreApi::ChatsGeneratedInterface &)> &&work) const;

    const ChatsApiSource chats_;
};
