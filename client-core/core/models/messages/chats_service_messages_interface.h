#pragma once

#include "core/components/corecomponent.h"
#include "core/network/chat_info_records.h"
#include "core/types/chat_types.h"
#include "core/types/message_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The messages model's side towards the chats model: the chat events that received service
// messages bring, as signals, and the few service messages the chats model has sent or stored.
// Signals and operations run on the messages model's thread (the core execution thread, shared
// with the chats model), so the chats model's slots run inside the emission.
//
// An onSuccess continuation is called by the receiver once it has applied the event; calling it
// stores the visible service message in the chat. When it is never called, no line appears.
//
// senderHash: the login hash of the service message's sender. The chats model applies a change
// that needs a right only when the sender holds it (core/models/chats/chat_change_rights.h); a
// rights change names its sender as its initiator.
class ChatsServiceMessagesInterface : public CoreComponent
{
    Q_OBJECT
public:
    using OnSuccess = std::function<void()>;
    // Handed a function that receives the stored message's id.
    using AddMessageCallback = std::function<void(std::function<void(qint64)>)>;

    using CoreComponent::CoreComponent;

    // A missed-call service message from the user with data as its content, dated now; its id.
    virtual qint64 sendVoiceCallService(qint64 chatId, QString data, bool noPush) = 0;
    // A conference-call-started service message from the user, dated now; its id.
    virtual qint64 sendConferenceCallStarted(qint64 chatId) = 0;
    // Tells the user's own devices that a group chat was muted or unmuted.
    virtual void sendGroupChatMuted(qint64 chatIdOnServer, bool muted) = 0;
    // The wait for the chat with that server id is over, built or not: the messages and service
    // messages held back for it are processed, and its held modified-chat information applied.
    virtual void groupChatCreated(qint64 idOnServer, bool created) = 0;

signals:
    void callbackCreated(qint64 idOnServer, QByteArray creatorHash, QList<QPair<QByteArray, QByteArray>> members,
                         QString chatName, QByteArray chatAvatar, QDateTime date, qint64 properties,
                         QByteArray parentUrl, QByteArray referrer, std::function<void()> onSuccess);
    void callbackCreatedV2(qint64 idOnServer, QByteArray creatorHash, ChatInfoParams params,
                           std::function<void()> onSuccess);
    void callbackUserAdded(qint64 idOnServer, QByteArray initiatorHash, QByteArray addedHash, QString addedDescription,
                           QDateTime date, std::function<void()> onSuccess, bool forceContact);
    void callbackScreenshotTaken(qint64 groupId, QByteArray screenshotTakerLoginHash,
                                 QByteArray singleChatMateLoginHash, QDateTime date);
    void callbackUserRemoved(qint64 idOnServer, QByteArray initiatorHash, QByteArray removedHash, QDateTime date,
                             QByteArray senderHash);
    void callbackLeaved(qint64 idOnServer, QByteArray leavedHash, QDateTime date, QByteArray senderHash);
    void callbackNameChanged(qint64 idOnServer, QByteArray initiatorHash, QString name, QDateTime date,
                             QByteArray senderHash);
    void callbackAvatarChanged(qint64 idOnServer, QByteArray initiatorHash, QByteArray avatar, QDateTime date,
                               QByteArray senderHash);
    void callbackSetRights(qint64 idOnServer, QByteArray initiatorHash, QByteArray memberHash,
                           CoreApi::ChatMemberRole role, QDateTime date, std::function<void()> onSuccess,
                           QList<QPair<QByteArray, quint8>> membersNotAdminWithRole);
    void callbackYouAdded(qint64 idOnServer, QByteArray addedHash, ChatInfoParams params,
                          std::function<void()> onSuccess);
    void callbackExcluded(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash);
    void callbackUserJoined(qint64 idOnServer, QByteArray initiatorHash, QDateTime date);
    void callbackClosed(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash);
    void callbackVoiceCallService(qint64 chatId, QString data, QDateTime dateTime, CoreApi::MessageType type,
                                  std::function<void(std::function<void(qint64)>)> addMessageCallback);
    // The local chat id.
    void callbackGroupChatMuteChanged(qint64 chatId, bool muted);
    void callbackMessageFromUnknownGroupChat(qint64 idOnServer);
    void callbackMessageEditedRawData(qint64 chatIdOnServer, QByteArray messageData);
    void callbackGroupChatDeletedByServiceMessage(qint64 chatServerId);
    void callbackGroupChatDeletedByAdminServiceMessage(qint64 chatServerId, QByteArray senderHash);
    void callbackSingleChatMessagesDeletedByServiceMessage(QByteArray contactHash);
    void callbackUserJoinedMessengerServiceMessageRecieved(QByteArray joinedUserLoginHash,
                                                           std::function<void()> onSuccess);
    void callbackNewDeviceAuthorized(QByteArray botsLoginHash, std::function<void()> onSuccess);
};
