#pragma once

#include "core/models/chats/chat_change_rights.h"
#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/types/message_types.h"
#include "core/utils/lazy_ptr.h"

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

class ChatInfoInterface;
struct ChatInfoParams;
struct DeletedMessage;
class ContactIdHashConverterInterface;
class UserMessagesModel;

namespace CoreApi {
struct MessageNewDeviceInfo;
}

namespace servicepayload {
struct ScreenshotTaken;
}

namespace CoreApi::ApiV2 {
class MessageSendReceiverApiInterface;
struct DownloadedMessage;
} // namespace CoreApi::ApiV2

Q_DECLARE_LOGGING_CATEGORY(lcUserMessagesModelServiceMessageHelper)

// The JSON of an empty text-entity list, as a message marked removed carries it.
extern const QByteArray kEmptyTextEntitiesJson;

// Turns received service messages into changes of chats, contacts and devices, for the messages
// model that owns it: each type's payload is read by a pure function (service_payloads_*.h), the
// chats model hears of the change through the model's signals, and the visible line is stored in
// the chat, at once or from the continuation the chats model calls once it has applied the change.
// A QObject only so that continuations can hold a guarded pointer: the chats model may call one
// after the model, and this helper with it, is gone, and then it does nothing.
// Model's thread, except the static readers.
class UserMessagesModelServiceMessageHelper : public QObject
{
    Q_OBJECT
public:
    using SeviceMessageData = UserMessagesModelInterface::SeviceMessageData;
    using DownloadedMessage = CoreApi::ApiV2::DownloadedMessage;

    UserMessagesModelServiceMessageHelper(const LazyPtr<ChatInfoInterface> &chatInfo,
                                          std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
                                          std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> api,
                                          UserMessagesModel &model);

    // handled is set on entry, and cleared by the types whose change the chats model finishes
    // later. addToChat: the types that show a line store it; announce: that line is announced;
    // emitSignals: the chats model hears of the change (some types tell it whatever this says).
    // Whatever the type, known or not, a non-empty serviceMessageId then becomes the chat's last
    // processed one.
    void processServiceMessage(const DownloadedMessage &message, bool *handled, bool addToChat, bool announce,
                               bool emitSignals);

    // Any thread: the table is built once, before main, and only read afterwards. The type of the
    // identifier up to its first zero byte, each byte taken as one character and compared
    // case-sensitively; 0 when it is no known service message.
    static int getServiceMessageType(const QByteArray &mimeType);

    // Any thread. The payload of a new device's message: its name, address, a further text and
    // its hash. A short payload leaves the fields it lacks empty or 0; false only without `info`.
    static bool getMessageNewDeviceInfo(const QByteArray &data, CoreApi::MessageNewDeviceInfo *info);

    // One service message on its way through the dispatch: what the entry work made of it.
    struct Event
    {
        explicit Event(const DownloadedMessage &received) : message(received) { }

        const DownloadedMessage &message;
        QString typeText; // the identifier for the logs
        CoreApi::MessageType messageType = CoreApi::MessageType::Incoming; // SentFromOtherDevice for the user's own
        QDateTime date; // the send time
        QByteArray payload; // empty for one zero byte
        std::shared_ptr<SeviceMessageData> record; // the line to store; null unless addToChat
        bool announce = false;
        bool emitSignals = true;
        bool *handled = nullptr;
        // Set by a type whose continuation does the exit work once the chats model has finished.
        mutable bool exitWorkDeferred = false;
    };

private:
    using Record = std::shared_ptr<SeviceMessageData>;

    void dispatch(int type, const Event &event);
    // The exit work: the message's service-message id becomes its chat's last processed one.
    void finishServiceMessage(const DownloadedMessage &message);
    void setHandled(const Event &event, bool value);

    // Contact, profile and device events, and message, screenshot and call events
    // (usermessagesmodelservicemessagehelper_events.cpp).
    void onProfileUpdated(const Event &event); // 1
    void onContactListUpdated(const Event &event); // 2
    void onContactListImported(const Event &event); // 3
    void onScreenshotTaken(const Event &event); // 5
    void onMessagesDeleted(const Event &event); // 6
    void onMessagesDeletedV2(const Event &event); // 7
    void onSingleChatMessagesDeleted(const Event &event); // 8
    void onUserJoinedMessenger(const Event &event); // 9
    void onNewDeviceAuthorized(const Event &event); // 11
    void onMissedCall(const Event &event); // 27
    void onConferenceCallStarted(const Event &event); // 28
    void onGroupCallEnded(const Event &event); // 29
    void onImportContactsFromAddressbook(const Event &event); // 32
    void onMessageEditedV2(const Event &event); // 33

    // Group creation and membership (usermessagesmodelservicemessagehelper_groups.cpp).
    void onGroupCreated(const Event &event); // 12
    void onUserAdded(const Event &event); // 13
    void onUserExcluded(const Event &event); // 14
    void onYouAdded(const Event &event); // 15
    void onYouExcluded(const Event &event); // 16
    void onInvitationAccepted(const Event &event); // 17
    void onUserExit(const Event &event); // 18
    void onRightsChanged(const Event &event, bool assigned); // 19, 20
    void onGroupJoined(const Event &event); // 31

    // Group settings and removal (usermessagesmodelservicemessagehelper_settings.cpp).
    void onGroupClosed(const Event &event); // 21
    void onGroupDeleted(const Event &event); // 22
    void onGroupDeletedByAdmin(const Event &event); // 23
    void onMuteChanged(const Event &event); // 24
    void onNameChanged(const Event &event); // 25
    void onAvatarChanged(const Event &event); // 26

    // The sender checks. A peer's payload names chats and people; what the service vouches for is
    // the message's own sender and the server chat it came through. False, with a warning, when
    // a message that came through a group names another group, or one that came through no group
    // is not the user's own account's.
    bool cameThroughNamedChat(const Event &event, qint64 idOnServer);
    // The sender holds the right for the change in the chat as stored, or is the user.
    bool senderMay(const Event &event, qint64 idOnServer, ServiceMessageChange change);
    // A group's creation or the user's entry: from a member of a group held here, or for a group
    // not held yet, whose name and members then come from the server unless the user's own
    // account tells of them (params are emptied for that).
    bool mayTellOfGroup(const Event &event, qint64 idOnServer, ChatInfoParams &params);
    // The screenshot notice credits its sender and names a chat the sender is in.
    bool screenshotTakenBySender(const Event &event, const servicepayload::ScreenshotTaken &taken);
    // The sender of a deletion may delete that stored message for everyone.
    bool mayDeleteMessage(const Event &event, const DeletedMessage &entry,
                          const LocalMessagesStorageInterface::_Message &message);
    // The user's own account sent it: the server's notices and the user's other devices.
    bool fromUser(const Event &event);
    // Types that only the user's other devices send.
    bool sentByUser(const Event &event);
    // This very device, as the account knows it, made the change that a device id names. Device
    // ids are unique within an account only: another person's device may carry this one's id, so
    // only the user's own notice can name this device.
    bool madeByThisDevice(const Event &event, qint64 deviceId);

    // Stores the line: chat, text, stored type, the contact credited with it, date and announce
    // flag; nothing when record is null (addToChat was false). The stored line's id, or 0.
    qint64 store(const Record &record, qint64 chatId, const QString &text, const QString &mimeType,
                 const QByteArray &creditedHash, const QDateTime &date, bool announce);
    // The contact id in decimal, as the lines that name a contact carry it.
    QString contactText(const QByteArray &hash);
    qint64 groupChatId(qint64 idOnServer);
    QByteArray myHash();

    LazyPtr<ChatInfoInterface> chatInfo_;
    std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter_;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> messageSendReceiverApi_;
    UserMessagesModel &model_;
};
