import QtQml 2.12

// The requests a sender may raise, each handed to the main window's request table. A sender
// declares only the signals it raises; the rest are not looked for.
Connections {
    property var requests: null

    ignoreUnknownSignals: true

    function onOpenChat(chatId) { requests.view.openChat(chatId) }
    function onOpenNextChat() { requests.view.openNextChat() }
    function onOpenPreviousChat() { requests.view.openPreviousChat() }
    function onOpenGroupChatDetails(chatId) { requests.openGroupChatDetails(chatId) }
    function onOpenChannelDetails(chatId) { requests.openChannelDetails(chatId) }
    function onOpenSingleChatDetails(chatId) { requests.openSingleChatDetails(chatId) }
    function onOpenPrivateChatDetails(chatId) { requests.openPrivateChatDetails(chatId) }
    function onOpenChatWithContact(contactId) { requests.openChatWithContact(contactId) }
    function onOpenContactDetails(contactId) { requests.openContactDetails(contactId) }
    function onOpenContactEditor(contactId) { requests.openContactEditor(contactId) }
    function onEditProfile() { requests.editProfile() }
    function onOpenChatEditor(presenter) { requests.openChatEditor(presenter) }
    function onOpenMembers(presenter) { requests.openMembers(presenter) }
    function onOpenAddMembers(presenter) { requests.openAddMembers(presenter) }
    function onOpenNewGroupOrChannel(chatType) { requests.openNewGroupOrChannel(chatType) }
    function onOpenFilesAndMedia(chatId) { requests.openFilesAndMedia(chatId) }
    function onOpenMessageForward(messageId, messageType) { requests.openMessageForward(messageId, messageType) }
    function onOpenSharedFilesForward() { requests.openSharedFilesForward() }
    function onOpenContactShare(contactId) { requests.openContactShare(contactId) }
    function onCallContact(contactId) { requests.callContact(contactId) }
    function onOpenCalls() { requests.openCalls() }
    function onOpenContacts() { requests.openContacts() }
    // The contacts dialog's rows, a known contact or a user the server found: the contact's card.
    function onOpenContact(contactId) { requests.openContactDetails(contactId) }
    function onOpenSettings(page, properties) { requests.openSettings(page, properties) }
    // The settings overview's rows, one request each.
    function onOpenSecurityOptions() { requests.openSettings("SecurityOptionsDialog", {}) }
    function onOpenTechnicalInfo() { requests.openSettings("TechnicalInfoDialog", {}) }
    function onOpenBlockedContacts() { requests.openSettings("BlockedContactListDialog", {}) }
    function onOpenFontsSettings() { requests.openSettings("FontsSettings", {}) }
    function onOpenThemeColorPicker() { requests.openSettings("ThemeColorPickerDialog", {}) }
    function onOpenAutoDownload() { requests.openSettings("AutoDownloadDialog", {}) }
    function onOpenNotificationSettings() { requests.openSettings("NotificationSettingsDialog", {}) }
    function onOpenCryptocontainer() { requests.openSettings("CryptocontainerDialog", {}) }
    function onOpenDevices() { requests.openDevices() }
    function onOpenDevicesDialog() { requests.openDevices() }
    function onRemoveDevice(callback) { requests.removeDevice(callback) }
    function onOpenReauthorization() { requests.openReauthorization() }
    function onOpenAuthenticatorReconfirmation() { requests.openAuthenticatorReconfirmation() }
    function onOpenSupportChat() { requests.openSupportChat() }
    function onRequestNewPhoneCode() { requests.requestNewPhoneCode() }
    function onRequestNewEmailCode() { requests.requestNewEmailCode() }
    function onLogout() { requests.logout() }
    function onRecreateContainer() { requests.recreateContainer() }
    function onRecreateCryptocontainer() { requests.recreateCryptocontainer() }
    function onOpenLink(link) { requests.openLink(link) }
    function onOpenMultimediaViewer(messageId, chatId, fileName) { requests.view.openMultimediaViewer(messageId, chatId, fileName) }
    function onShowAnotherCallAlert() { requests.showAnotherCallAlert() }
    function onShowToast(text) { requests.view.showToast(text) }
    function onShowError(title, description, callback) { requests.showError(title, description, callback) }
}
