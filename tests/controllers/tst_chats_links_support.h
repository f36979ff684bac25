#pragma once

#include "tst_chats_session.h"

#include "core/models/messages/usermessagesmodel.h"
#include "core/utils/delegate.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <tuple>
#include <type_traits>

namespace zorbel::test {

// The answers of continuations that the core calls on its own thread, read on the test's.
template<typename... Args> class Answers
{
public:
    using Tuple = std::tuple<std::decay_t<Args>...>;

    Delegate<Args...> direct()
    {
        return Delegate<Args...>::direct([this](Args... args) {
            QMutexLocker lock(&mutex_);
            answers_.append(Tuple(args...));
        });
    }
    int count() const
    {
        QMutexLocker lock(&mutex_);
        return answers_.size();
    }
    Tuple at(int index) const
    {
        QMutexLocker lock(&mutex_);
        return answers_.at(index);
    }

private:
    mutable QMutex mutex_;
    QList<Tuple> answers_;
};

// A message alice sends into the chat, with that link preview as though the service had made it
// -> its id, 0 when it was not sent.
inline qint64 sendWithPreview(ChatsSession &session, qint64 chatId, const CoreApi::MessagePreviewInfo &preview)
{
    const ChatsSession::Sent sent = session.sendText(chatId, preview.url);
    if (sent.result != CoreApi::SendMessageResult::Ok)
        return 0;
    session.onCore([&] {
        session.messagesModel()->getMessageById(sent.messageId)->preview
            = std::make_shared<CoreApi::MessagePreviewInfo>(preview);
    });
    return sent.messageId;
}

} // namespace zorbel::test
