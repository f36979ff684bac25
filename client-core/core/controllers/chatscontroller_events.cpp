#include "core/controllers/chatscontroller.h"

// The handlers of the models' events. Each is connected from the start, so that the wiring and its
// order stand; what each does with its event lands with the chat-event and chat-request operations.

namespace CoreApi {

void ChatsController::onCallbackSetChatAdminResult(qint64, CoreApi::SetAdminResult) { }

void ChatsController::onCallbackChatActivityStatusChanged(qint64, qint64, CoreApi::ChatActivity) { }

void ChatsController::onCallbackGroupChatCreated(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackGroupChatAdded(qint64) { }

void ChatsController::onCallbackChatClosed(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackChatClosedAndDeleted(qint64) { }

void ChatsController::onCallbackKickedFromChat(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackChatMembersUpdated(qint64) { }

void ChatsController::onCallbackChatNameUpdated(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackChatAvatarUpdated(qint64, qint64, const QDateTime&) { }

void ChatsController::onChatUnreadChanged(qint64) { }

void ChatsController::onCallbackMemberToChatAdded(qint64, qint64, qint64, const QDateTime&, utility::optional<bool>) { }

void ChatsController::onCallbackMemberFromChatRemoved(qint64, qint64, qint64, const QDateTime&, utility::optional<bool>) { }

void ChatsController::onCallbackMemberFromChatLeaved(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackMemberJoined(qint64, qint64, const QDateTime&) { }

void ChatsController::onCallbackSetChatAdmin(qint64, qint64, qint64, CoreApi::ChatMemberRole, const QDateTime&) { }

void ChatsController::onCallbackChatCreated(qint64, const QDateTime&) { }

void ChatsController::onChatMuteChanged(qint64) { }

void ChatsController::onCallbackChatScreenshotTakenResult(qint64, CoreApi::ChatScreenshonTakenResult) { }

void ChatsController::onCallbackChatDeletedOnOtherDevice(qint64) { }

void ChatsController::onCallbackUserJoinedMessengerServiceMessageRecieved(qint64) { }

void ChatsController::onCallbackChatMessagesResult(qint64, qint64, qint32, const QList<qint64>&) { }

void ChatsController::onCallbackMessageDeliveryStatusChanged(qint64, qint64) { }

void ChatsController::onCallbackMessageContentStateChanged(qint64, qint64) { }

void ChatsController::onCallbackMessageContentProgressChanged(qint64, qint64) { }

void ChatsController::onCallbackResizeDownloadingResult(qint64, qint8, UserMessagesModelInterface::MessagesResult) { }

void ChatsController::onCallbackMessageAdded(qint64, qint64) { }

void ChatsController::onCallbackMessagesDeleted(qint64, const QList<qint64>&, qint32) { }

void ChatsController::onCallbackMessageEdited(qint64, qint64) { }

void ChatsController::onCallbackChatScreenshotTaken(qint64, QByteArray, QByteArray, QDateTime) { }

void ChatsController::onCallbackUserActivityReceived(qint64, CoreApi::ChatActivity) { }

void ChatsController::onCallbackContactChanged(qint64, CoreApi::ContactChangedField) { }

} // namespace CoreApi
