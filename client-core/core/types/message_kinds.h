#pragma once

#include "core/types/api_result.h"

#include <QMetaType>

// The kinds of messages and the events of service messages, as the public API numbers them. A
// stored message carries its kind as an identifier string ("com.zorbel." and the kind, or a file's
// MIME type); the chats controller converts between the two. Plain values: any thread.
namespace CoreApi {

enum class MessageMimeType : int {
    TextMessage = 0,
    VoiceMessage = 1,
    FileMessage = 2,
    ServiceMessage = 3,
    ImageMessage = 4,
    StickerMessage = 5,
    BackupMessage = 6,
    ContactMessage = 7,
    TextMessageWithPreview = 8,
    MiniBubbleMessage = 9,
    RemovedMessage = 10,
    UnknownMessage = 11,
};

// Not the messages model's own numbering of service messages, which serves its dispatch only.
// Events that exist in groups and channels have a channel value of their own.
enum class ServiceMessageType : int {
    UnknownServiceMessage = 0,
    MissedCall = 1,
    SingleChatCreated = 2,
    GroupChatCreated = 3,
    GroupChatUserAdded = 4,
    GroupChatUserExcluded = 5,
    GroupChatUserExit = 6,
    GroupChatNameChanged = 7,
    GroupChatAvatarChanged = 8,
    GroupChatAdminAssigned = 9,
    GroupChatClosed = 10,
    GroupChatYouAreExcluded = 11,
    GroupChatAccepted = 12,
    ConferenceCallStarted = 13,
    GroupChatCallEnded = 14,
    ChatMessagesDeleted = 15,
    GroupChatAdminUnassigned = 16,
    UserJoinedMessenger = 17,
    ScreenshotTaken = 20,
    NewDeviceAuthorized = 21,
    ChannelCreated = 22,
    ChannelUserAdded = 23,
    ChannelUserExcluded = 24,
    ChannelUserExit = 25,
    ChannelNameChanged = 26,
    ChannelAvatarChanged = 27,
    ChannelAdminAssigned = 28,
    ChannelAdminUnassigned = 29,
    ChannelClosed = 30,
    ChannelYouAreExcluded = 31,
    ChannelAccepted = 32,
};

struct MessageMimeTypeResult
{
    APIResult result = APIResult::InvalidId;
    MessageMimeType mimeType = MessageMimeType::TextMessage;
};

// The type is read only when the result is Ok.
struct ServiceMessageTypeResult
{
    APIResult result = APIResult::InvalidId;
    ServiceMessageType type = ServiceMessageType::UnknownServiceMessage;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessageMimeType)
Q_DECLARE_METATYPE(CoreApi::ServiceMessageType)
Q_DECLARE_METATYPE(CoreApi::MessageMimeTypeResult)
Q_DECLARE_METATYPE(CoreApi::ServiceMessageTypeResult)
