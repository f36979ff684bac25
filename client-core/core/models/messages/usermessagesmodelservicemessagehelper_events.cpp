#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

// Contact, profile and device events, and message, screenshot and call events: recognised by the
// dispatch and not acted on yet; the exit work still records them as processed.

void UserMessagesModelServiceMessageHelper::onProfileUpdated(const Event &) { }

void UserMessagesModelServiceMessageHelper::onContactListUpdated(const Event &) { }

void UserMessagesModelServiceMessageHelper::onContactListImported(const Event &) { }

void UserMessagesModelServiceMessageHelper::onScreenshotTaken(const Event &) { }

void UserMessagesModelServiceMessageHelper::onMessagesDeleted(const Event &) { }

void UserMessagesModelServiceMessageHelper::onMessagesDeletedV2(const Event &) { }

void UserMessagesModelServiceMessageHelper::onSingleChatMessagesDeleted(const Event &) { }

void UserMessagesModelServiceMessageHelper::onUserJoinedMessenger(const Event &) { }

void UserMessagesModelServiceMessageHelper::onNewDeviceAuthorized(const Event &) { }

void UserMessagesModelServiceMessageHelper::onMissedCall(const Event &) { }

void UserMessagesModelServiceMessageHelper::onConferenceCallStarted(const Event &) { }

void UserMessagesModelServiceMessageHelper::onGroupCallEnded(const Event &) { }

void UserMessagesModelServiceMessageHelper::onImportContactsFromAddressbook(const Event &) { }

void UserMessagesModelServiceMessageHelper::onMessageEditedV2(const Event &) { }
