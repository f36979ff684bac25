#pragma once

#include "tst_chats_session.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/models/calls/call_model.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/storages/local_calls_storage_interface.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QtTest>

namespace zorbel::test {

// What the chats API says of new messages while it lives: each added-signal's form (1 to 4) with
// its arguments, received on the test thread as the application receives them, queued in the
// order of their emission.
class AddedSignals : public QObject
{
public:
    struct Added
    {
        int form = 0;
        qint64 chatId = 0;
        qint64 messageId = 0;
        qint64 prevMessageId = 0;
    };

    explicit AddedSignals(CoreApi::ChatsGeneratedInterface *chats)
    {
        using Api = CoreApi::ChatsGeneratedInterface;
        connect(
            chats, &Api::callbackMessageAdded, this,
            [this](qlonglong id) {
                add({1, 0, id, 0});
            },
            Qt::QueuedConnection);
        connect(
            chats, &Api::callbackMessageAdded2, this,
            [this](qlonglong chat, qlonglong id) {
                add({2, chat, id, 0});
            },
            Qt::QueuedConnection);
        connect(
            chats, &Api::callbackMessageAdded3, this,
            [this](qlonglong chat, qlonglong id, bool) {
                add({3, chat, id, 0});
            },
            Qt::QueuedConnection);
        connect(
            chats, &Api::callbackMessageAdded4, this,
            [this](qlonglong chat, qlonglong id, qlonglong prev, bool) {
                add({4, chat, id, prev});
            },
            Qt::QueuedConnection);
    }

    QList<Added> of(qint64 messageId) const
    {
        QMutexLocker locker(&mutex_);
        QList<Added> found;
        for (const Added &added : answers_) {
            if (added.messageId == messageId)
                found.append(added);
        }
        return found;
    }
    // Waits until the message's fourth form came -> whether it did.
    bool awaitAll(qint64 messageId) const
    {
        return QTest::qWaitFor(
            [&] {
                const QList<Added> found = of(messageId);
                return !found.isEmpty() && found.constLast().form == 4;
            },
            kStallMs);
    }

private:
    void add(const Added &added)
    {
        QMutexLocker locker(&mutex_);
        answers_.append(added);
    }

    mutable QMutex mutex_;
    QList<Added> answers_;
};

// The core's call history and its storage, for the entries a test puts there where no call is
// placed.
inline std::shared_ptr<LocalCallsStorageInterface> callsStorage(ChatsSession &session)
{
    return session.fixture().member<LocalCallsStorageInterface>("localCallsStorage_");
}

inline std::shared_ptr<CallModel> callHistory(ChatsSession &session)
{
    return session.fixture().member<CallModel>("callModel_");
}

// A call of that chat, as a call would have left it -> its record id, 0 when not stored.
inline qint64 seedCall(ChatsSession &session, qint64 chatId, const QString &callId, CoreApi::CallResult result)
{
    CacheCallInfo call;
    call.chatId = chatId;
    call.dateTime = QDateTime::currentDateTime();
    call.isIncoming = true;
    call.callResult = result;
    call.callId = callId;
    const std::shared_ptr<LocalCallsStorageInterface> storage = callsStorage(session);
    bool stored = false;
    session.onCore([&] { stored = storage && storage->insertCall(call); });
    return stored ? call.id : 0;
}

inline bool hasCall(ChatsSession &session, const QString &callId)
{
    const std::shared_ptr<CallModel> history = callHistory(session);
    bool found = false;
    session.onCore([&] { found = history && history->getCallInfoByInitiatoGeneratedId(callId).has_value(); });
    return found;
}

// A service message of that kind and text in alice's chat, from bob, as the messages model stores
// what a peer's notice carries, dated now on the service's clock or at dateTime -> its id, 0 when
// not stored.
inline qint64 seedNotice(ChatsSession &session, qint64 chatId, const QString &mimeType, const QString &text,
                         const QDateTime &dateTime = QDateTime())
{
    UserMessagesModelInterface::SeviceMessageData notice;
    notice.dateTime = dateTime;
    notice.chatId = chatId;
    notice.mimeType = mimeType;
    notice.payload = text;
    notice.contactId = session.bobContact();
    notice.announce = true;
    const std::shared_ptr<UserMessagesModel> messages = session.messagesModel();
    qint64 id = 0;
    session.onCore([&] { id = messages->addChatServiceMessage(notice); });
    return id;
}

// A missed-call notice's text naming that call.
inline QString missedCallText(const QString &callId)
{
    return QStringLiteral("{\"id\":\"%1\",\"duration\":0}").arg(callId);
}

inline const QString kMissedCallKind = QStringLiteral("com.zorbel.service.missedcall");

// What alice's chats API reads of a chat or a message.
inline int unreadOf(ChatsSession &session, qint64 chatId)
{
    CoreApi::IntResult unread;
    const auto chats = session.chats();
    session.onCore([&] { unread = chats->getChatUnreadMessageCount(chatId); });
    return unread.value;
}

inline CoreApi::MessageDeliveryStatus statusOf(ChatsSession &session, qint64 messageId)
{
    CoreApi::MessageDeliveryStatusResult status;
    const auto chats = session.chats();
    session.onCore([&] { status = chats->getMessageDeliveryStatus(messageId); });
    return status.value;
}

inline CoreApi::ChatDraftV2 draftOf(ChatsSession &session, qint64 chatId)
{
    CoreApi::ChatDraftV2Result draft;
    const auto chats = session.chats();
    session.onCore([&] { draft = chats->getChatDraftV2Struct(chatId); });
    return draft.value;
}

// bob's text into his chat with alice -> alice's id of it, 0 when it did not come.
inline qint64 bobSends(ChatsSession &session, const QString &text, const QString &mention = QString())
{
    const QList<qint64> known = session.messagesOf(session.aliceChat());
    QJsonObject fields {{QStringLiteral("chat"), double(session.bobChat())}, {QStringLiteral("text"), text}};
    if (!mention.isEmpty())
        fields.insert(QStringLiteral("mention"), mention);
    if (session.bob().command(op("send", fields)).isEmpty())
        return 0;
    return session.awaitNewMessage(session.aliceChat(), known);
}

} // namespace zorbel::test
