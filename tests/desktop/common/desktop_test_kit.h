#pragma once

// What a desktop test needs: the fake core, the QML scene and the objectNames of the items on the
// user's roads. Every item a test drives has an objectName "<view>.<item>" and is listed here, so a
// renamed item fails to build the tests that reach it rather than to find it at run time.

#include "fake_core_kit.h"
#include "quick_scene.h"

namespace road {

// The media viewer window and its items.
inline const QString multimediaViewerWindow = QStringLiteral("multimediaViewer.window");
inline const QString multimediaViewerCounter = QStringLiteral("multimediaViewer.counter");
inline const QString multimediaViewerNext = QStringLiteral("multimediaViewer.next");
inline const QString multimediaViewerPrevious = QStringLiteral("multimediaViewer.previous");
inline const QString multimediaViewerImage = QStringLiteral("multimediaViewer.image");
// The item the video is drawn on, and the counter's, sender's and date's column, which fades.
inline const QString multimediaViewerVideo = QStringLiteral("multimediaViewer.video");
inline const QString multimediaViewerInfo = QStringLiteral("multimediaViewer.info");

inline const QString applicationWindow = QStringLiteral("application.window");

// The chats panel and its chat list.
inline const QString chatsPanelSearchField = QStringLiteral("chatsPanel.searchField");
inline const QString chatsPanelSideMenuButton = QStringLiteral("chatsPanel.sideMenuButton");
inline const QString chatListView = QStringLiteral("chatList.view");
inline const QString chatListPlaceholder = QStringLiteral("chatList.placeholder");
// A chat's row, named by its chat id.
inline QString chatListRow(qint64 chatId)
{
    return QStringLiteral("chatList.row.%1").arg(chatId);
}
inline const QString chatRowTitle = QStringLiteral("chatDelegate.title");
// The chat list's context menu, which a right click on a row opens, and its delete confirmation.
inline const QString chatContextMenu = QStringLiteral("chatContextMenu.menu");
inline const QString chatContextMenuMute = QStringLiteral("chatContextMenu.mute");
inline const QString chatContextMenuMarkRead = QStringLiteral("chatContextMenu.markRead");
inline const QString chatContextMenuDelete = QStringLiteral("chatContextMenu.delete");
inline const QString chatContextMenuConfirmation = QStringLiteral("chatContextMenu.confirmation");
inline const QString chatContextMenuConfirmDelete = QStringLiteral("chatContextMenu.confirmDelete");
inline const QString chatContextMenuConfirmCancel = QStringLiteral("chatContextMenu.confirmCancel");

// The title a chat's row shows; invalid while the row is not there.
inline QVariant chatRowTitleText(QQuickItem *row)
{
    QQuickItem *title = row ? row->findChild<QQuickItem *>(chatRowTitle) : nullptr;
    return title ? title->property("text") : QVariant();
}

// The main window's frame.
inline const QString mainWindowView = QStringLiteral("mainWindow.view");
inline const QString mainWindowCentralPanel = QStringLiteral("mainWindow.centralPanel");
inline const QString mainWindowDragStrip = QStringLiteral("mainWindow.dragStrip");
inline const QString mainWindowWorkspaceStack = QStringLiteral("mainWindow.workspaceStack");
inline const QString mainWindowChatPage = QStringLiteral("mainWindow.chatPage");
inline const QString mainWindowLogoPage = QStringLiteral("mainWindow.logoPage");
// The side menu, its header's parts and its entries ("header", "createGroup", "createChannel",
// "contacts", "calls", "favorites", "settings").
inline const QString mainWindowSideMenu = QStringLiteral("mainWindow.sideMenu");
inline const QString mainWindowSideMenuName = QStringLiteral("mainWindow.sideMenu.name");
inline const QString mainWindowSideMenuCredential = QStringLiteral("mainWindow.sideMenu.credential");
inline const QString mainWindowSideMenuOnlineMark = QStringLiteral("mainWindow.sideMenu.onlineMark");
inline QString mainWindowSideMenuEntry(const QString &entry)
{
    return QStringLiteral("mainWindow.sideMenu.") + entry;
}
// The toast and its timer while the account is offline.
inline const QString mainWindowConnectionToast = QStringLiteral("mainWindow.connectionToast");
inline const QString mainWindowConnectionTimer = QStringLiteral("mainWindow.connectionTimer");
// The confirmation before the container is deleted, the recreate dialog and the question before a
// device's session ends.
inline const QString mainWindowDeletionTitle = QStringLiteral("mainWindow.deletionTitle");
inline const QString mainWindowDeletionText = QStringLiteral("mainWindow.deletionText");
inline const QString mainWindowDeletionCancel = QStringLiteral("mainWindow.deletionCancel");
inline const QString mainWindowDeletionAccept = QStringLiteral("mainWindow.deletionAccept");
inline const QString mainWindowRecreateDelete = QStringLiteral("mainWindow.recreateDelete");
inline const QString mainWindowRecreateReauthorize = QStringLiteral("mainWindow.recreateReauthorize");
inline const QString mainWindowRemoveDeviceCancel = QStringLiteral("mainWindow.removeDeviceCancel");
inline const QString mainWindowRemoveDeviceTerminate = QStringLiteral("mainWindow.removeDeviceTerminate");
// The view shown when the container must be made anew, and its button.
inline const QString needRecreateContainerView = QStringLiteral("needRecreateContainer.view");
inline const QString needRecreateContainerDelete = QStringLiteral("needRecreateContainer.delete");

// The chat workspace: its timeline, the rows' parts and the editor.
inline const QString chatWorkspaceTimeline = QStringLiteral("chatWorkspace.timeline");
inline const QString chatWorkspaceToBottom = QStringLiteral("chatWorkspace.toBottom");
inline const QString messageEntryText = QStringLiteral("messageEntryText.text");
inline const QString messageEntryReplyText = QStringLiteral("messageEntryReply.text");
inline const QString messageEntryUnreadSign = QStringLiteral("messageEntryUnreadSign");
// A service notice's line, and a call notice's text and result or duration.
inline const QString messageEntryServiceText = QStringLiteral("messageEntryService.text");
inline const QString messageEntryCallText = QStringLiteral("messageEntryCall.text");
inline const QString messageEntryCallDetail = QStringLiteral("messageEntryCall.detail");
inline const QString messageDelegateDeliveryInfo = QStringLiteral("messageDelegate.deliveryInfo");
inline const QString messageEditorTextArea = QStringLiteral("messageEditor.textArea");
inline const QString messageEditorFooterHeader = QStringLiteral("messageEditorFooter.header");
inline const QString messageEditorHeaderTitle = QStringLiteral("messageEditorHeader.title");
// The editor's microphone, the recorder bar it opens, and a voice message's play button, wave
// and time.
inline const QString messageEditorMicrophone = QStringLiteral("messageEditor.microphone");
inline const QString voiceRecorderBar = QStringLiteral("voiceRecorderBar");
inline const QString voiceRecorderBarTime = QStringLiteral("voiceRecorderBar.time");
inline const QString voiceRecorderBarAccept = QStringLiteral("voiceRecorderBar.accept");
inline const QString voiceRecorderBarCancel = QStringLiteral("voiceRecorderBar.cancel");
inline const QString messageEntryVoiceButton = QStringLiteral("messageEntryVoice.button");
inline const QString messageEntryVoiceWave = QStringLiteral("messageEntryVoice.wave");
inline const QString messageEntryVoiceSeek = QStringLiteral("messageEntryVoice.seek");
inline const QString messageEntryVoiceTime = QStringLiteral("messageEntryVoice.time");

// The unlock screen, the container password dialogs and the key backup dialogs.
inline const QString openContainerPassword = QStringLiteral("openContainer.password");
inline const QString openContainerUnlock = QStringLiteral("openContainer.unlock");
inline const QString openContainerWrongHighlight = QStringLiteral("openContainer.wrongHighlight");
inline const QString openContainerWrongText = QStringLiteral("openContainer.wrongText");
inline const QString securityOptionsProtectByPassword = QStringLiteral("securityOptions.protectByPassword");
inline const QString securityOptionsChangeContainerPassword = QStringLiteral("securityOptions.changeContainerPassword");
inline const QString containerPasswordCurrent = QStringLiteral("containerPassword.current");
inline const QString containerPasswordNew = QStringLiteral("containerPassword.newPassword");
inline const QString containerPasswordConfirmation = QStringLiteral("containerPassword.confirmation");
inline const QString containerPasswordAccept = QStringLiteral("containerPassword.accept");
inline const QString cryptocontainerImportBackup = QStringLiteral("cryptocontainer.importBackup");
inline const QString cryptocontainerCreateBackup = QStringLiteral("cryptocontainer.createBackup");
inline const QString exportKeysExplanationNext = QStringLiteral("exportKeys.explanationNext");
inline const QString exportKeysPassword = QStringLiteral("exportKeys.password");
inline const QString exportKeysConfirmation = QStringLiteral("exportKeys.confirmation");
inline const QString exportKeysNext = QStringLiteral("exportKeys.next");
inline const QString importKeysPassword = QStringLiteral("importKeys.password");
inline const QString importKeysPasswordHint = QStringLiteral("importKeys.passwordHint");
inline const QString importKeysNext = QStringLiteral("importKeys.next");
inline const QString securityOptionsChangeAccountPassword = QStringLiteral("securityOptions.changeAccountPassword");
inline const QString securityOptionsVerificationKey = QStringLiteral("securityOptions.verificationKey");
inline const QString authenticatorKeyText = QStringLiteral("authenticatorKey.key");
inline const QString authenticatorKeyCopy = QStringLiteral("authenticatorKey.copy");
inline const QString authenticatorKeyNext = QStringLiteral("authenticatorKey.next");
inline const QString authenticatorCodeInput = QStringLiteral("authenticatorCode.input");
inline const QString authenticatorCodeNext = QStringLiteral("authenticatorCode.next");
inline const QString accountPasswordCurrent = QStringLiteral("accountPassword.current");
inline const QString accountPasswordNew = QStringLiteral("accountPassword.newPassword");
inline const QString accountPasswordConfirmation = QStringLiteral("accountPassword.confirmation");
inline const QString accountPasswordNext = QStringLiteral("accountPassword.next");
inline const QString profileDialog = QStringLiteral("profile.dialog");
inline const QString profileCredential = QStringLiteral("profile.credential");
// The import screen of a first sign-in on this device.
inline const QString importDataView = QStringLiteral("importData.view");
inline const QString importDataStatus = QStringLiteral("importData.status");
inline const QString importDataHint = QStringLiteral("importData.hint");
inline const QString importDataProgress = QStringLiteral("importData.progress");
inline const QString importDataRetry = QStringLiteral("importData.retry");

// The contacts dialog: its field, the contact list and the found contacts under it, a row's
// information button and the placeholder of empty lists.
inline const QString contactsDialog = QStringLiteral("contactsDialog.dialog");
inline const QString contactsDialogSearchField = QStringLiteral("contactsDialog.searchField");
inline const QString contactsDialogContacts = QStringLiteral("contactsDialog.contacts");
inline const QString contactsDialogFound = QStringLiteral("contactsDialog.found");
inline const QString contactsDialogPlaceholder = QStringLiteral("contactsDialog.placeholder");
inline const QString contactRowInfo = QStringLiteral("contactRow.info");
// A contact's row in a contact list view, and among the found contacts, by contact id.
inline QString contactListRow(qint64 contactId)
{
    return QStringLiteral("contactListView.row.%1").arg(contactId);
}
inline QString contactsDialogFoundRow(qint64 contactId)
{
    return QStringLiteral("contactsDialog.foundRow.%1").arg(contactId);
}
// The devices dialog: this device's row, the list of the others with each row's parts, and the
// confirmation before a session is ended; the technical information dialog's rows.
inline const QString devicesDialog = QStringLiteral("devicesDialog.dialog");
inline const QString devicesDialogCurrent = QStringLiteral("devicesDialog.current");
inline const QString devicesDialogConnectedTitle = QStringLiteral("devicesDialog.connectedTitle");
inline const QString devicesDialogList = QStringLiteral("devicesDialog.list");
// Another device's row, named by its id.
inline QString devicesDialogDevice(qint64 id)
{
    return QStringLiteral("devicesDialog.device.%1").arg(id);
}
inline const QString devicesDialogRowSystem = QStringLiteral("devicesDialog.rowSystem");
inline const QString devicesDialogRowName = QStringLiteral("devicesDialog.rowName");
inline const QString devicesDialogRowAddress = QStringLiteral("devicesDialog.rowAddress");
inline const QString devicesDialogRowRegistered = QStringLiteral("devicesDialog.rowRegistered");
inline const QString devicesDialogRowThisDevice = QStringLiteral("devicesDialog.rowThisDevice");
inline const QString devicesDialogRowRemove = QStringLiteral("devicesDialog.rowRemove");
inline const QString devicesDialogConfirmation = QStringLiteral("devicesDialog.confirmation");
inline const QString devicesDialogConfirmTerminate = QStringLiteral("devicesDialog.confirmTerminate");
inline const QString devicesDialogConfirmCancel = QStringLiteral("devicesDialog.confirmCancel");
inline const QString technicalInfoDialog = QStringLiteral("technicalInfo.dialog");
inline const QString technicalInfoKey = QStringLiteral("technicalInfo.key");
inline const QString technicalInfoValue = QStringLiteral("technicalInfo.value");

// The call: the chat header's phone button, and the call window with its name and state lines, the
// two footers and their buttons.
inline const QString chatWorkspaceHeaderCallButton = QStringLiteral("chatWorkspaceHeader.callButton");
inline const QString callWindow = QStringLiteral("callWindow");
inline const QString callWindowName = QStringLiteral("callWindow.name");
inline const QString callWindowState = QStringLiteral("callWindow.state");
inline const QString callWindowIncomingFooter = QStringLiteral("callWindow.incomingFooter");
inline const QString callWindowProgressFooter = QStringLiteral("callWindow.progressFooter");
inline const QString callWindowAccept = QStringLiteral("callWindow.accept");
inline const QString callWindowReject = QStringLiteral("callWindow.reject");
inline const QString callWindowHangup = QStringLiteral("callWindow.hangup");
inline const QString callWindowMute = QStringLiteral("callWindow.mute");
inline const QString callWindowProgressButtons = QStringLiteral("callWindow.progressButtons");
// The calls dialog: its search field, list, placeholder, details menu with "Clear History", the
// confirmation it asks with, and a row by its record id with its parts and right-click "Delete".
inline const QString callListDialog = QStringLiteral("callList.dialog");
inline const QString callListSearchField = QStringLiteral("callList.searchField");
inline const QString callListList = QStringLiteral("callList.list");
inline const QString callListPlaceholder = QStringLiteral("callList.placeholder");
inline const QString callListMenu = QStringLiteral("callList.menu");
inline const QString callListClearHistory = QStringLiteral("callList.clearHistory");
inline const QString callListConfirmation = QStringLiteral("callList.confirmation");
inline QString callListRow(qint64 recordId)
{
    return QStringLiteral("callList.row.%1").arg(recordId);
}
inline const QString callListRowName = QStringLiteral("callList.rowName");
inline const QString callListRowState = QStringLiteral("callList.rowState");
inline const QString callListRowDate = QStringLiteral("callList.rowDate");
inline const QString callListRowDuration = QStringLiteral("callList.rowDuration");
inline const QString callListRowMenu = QStringLiteral("callList.rowMenu");
inline const QString callListDelete = QStringLiteral("callList.delete");

// The search in a chat: the header's button, and the panel in the chat list's place with its field,
// header line, close button and results.
inline const QString chatWorkspaceHeaderSearchButton = QStringLiteral("chatWorkspaceHeader.searchButton");
inline const QString searchPanelPage = QStringLiteral("searchPanel.page");
inline const QString searchPanelSearchField = QStringLiteral("searchPanel.searchField");
inline const QString searchPanelHeaderText = QStringLiteral("searchPanel.headerText");
inline const QString searchPanelTitle = QStringLiteral("searchPanel.title");
inline const QString searchPanelChatName = QStringLiteral("searchPanel.chatName");
inline const QString searchPanelClose = QStringLiteral("searchPanel.close");
inline const QString searchPanelResults = QStringLiteral("searchPanel.results");
// A found message's row, named by its message id.
inline QString searchPanelResult(qint64 messageId)
{
    return QStringLiteral("searchPanel.result.%1").arg(messageId);
}
// A chat's files and media: the dialog, its summary and sort and search buttons, the sort menu's
// entries, a file's row by its name with the row's name text, the context menu, the selection
// footer and the delete confirmation; the export's overwrite confirmation and progress dialog.
inline const QString filesAndMediaDialog = QStringLiteral("filesAndMedia.dialog");
inline const QString filesAndMediaList = QStringLiteral("filesAndMedia.list");
inline const QString filesAndMediaSummary = QStringLiteral("filesAndMedia.summary");
inline const QString filesAndMediaPlaceholder = QStringLiteral("filesAndMedia.placeholder");
inline const QString filesAndMediaSortButton = QStringLiteral("filesAndMedia.sortButton");
inline const QString filesAndMediaSearchButton = QStringLiteral("filesAndMedia.searchButton");
inline const QString filesAndMediaSearchField = QStringLiteral("filesAndMedia.searchField");
inline const QString filesAndMediaSortMenu = QStringLiteral("filesAndMedia.sortMenu");
inline const QString filesAndMediaSortSizeAscending = QStringLiteral("filesAndMedia.sort.sizeAscending");
inline QString filesAndMediaRow(const QString &fileName)
{
    return QStringLiteral("filesAndMedia.row.") + fileName;
}
inline const QString filesAndMediaRowName = QStringLiteral("filesAndMedia.row.name");
inline const QString filesAndMediaContextMenu = QStringLiteral("filesAndMedia.contextMenu");
inline const QString filesAndMediaContextSelect = QStringLiteral("filesAndMedia.contextMenu.select");
inline const QString filesAndMediaContextSaveAs = QStringLiteral("filesAndMedia.contextMenu.saveAs");
inline const QString filesAndMediaContextDelete = QStringLiteral("filesAndMedia.contextMenu.delete");
inline const QString filesAndMediaFooterSaveAs = QStringLiteral("filesAndMedia.footer.saveAs");
inline const QString filesAndMediaFooterDelete = QStringLiteral("filesAndMedia.footer.delete");
inline const QString filesAndMediaFooterCancel = QStringLiteral("filesAndMedia.footer.cancel");
inline const QString filesAndMediaDeleteConfirmation = QStringLiteral("filesAndMedia.deleteConfirmation");
inline const QString exportFileOverwriteConfirmation = QStringLiteral("exportFile.overwriteConfirmation");
inline const QString exportFileDialog = QStringLiteral("exportFile.dialog");

// The settings: the overview and its rows, the text size and theme screens with a row per size and
// theme, the auto-download screen, and the notification screen with a placement's pattern and a
// count's button.
inline const QString settingsDialog = QStringLiteral("settings.dialog");
inline const QString settingsSecurityOptions = QStringLiteral("settings.securityOptions");
inline const QString settingsTechnicalInfo = QStringLiteral("settings.technicalInfo");
inline const QString settingsBlockedContacts = QStringLiteral("settings.blockedContacts");
inline const QString settingsSupportChat = QStringLiteral("settings.supportChat");
inline const QString settingsTextSize = QStringLiteral("settings.textSize");
inline const QString settingsThemeColor = QStringLiteral("settings.themeColor");
inline const QString settingsAutoDownload = QStringLiteral("settings.autoDownload");
inline const QString settingsNotifications = QStringLiteral("settings.notifications");
inline const QString settingsCryptocontainer = QStringLiteral("settings.cryptocontainer");
inline const QString settingsFontsDialog = QStringLiteral("settings.fontsDialog");
inline QString settingsFontSize(int size)
{
    return QStringLiteral("settings.fontSize.%1").arg(size);
}
inline const QString settingsThemeDialog = QStringLiteral("settings.themeDialog");
inline QString settingsTheme(const QString &theme)
{
    return QStringLiteral("settings.theme.") + theme;
}
inline const QString settingsAutoDownloadDialog = QStringLiteral("settings.autoDownloadDialog");
inline const QString settingsAutoDownloadFiles = QStringLiteral("settings.autoDownloadFiles");
inline const QString settingsAutoDownloadSlider = QStringLiteral("settings.autoDownloadSlider");
inline const QString settingsAutoDownloadMegabytes = QStringLiteral("settings.autoDownloadMegabytes");
inline const QString settingsAutoDownloadPhotos = QStringLiteral("settings.autoDownloadPhotos");
inline const QString settingsNotificationsDialog = QStringLiteral("settings.notificationsDialog");
inline const QString settingsPlaySound = QStringLiteral("settings.playSound");
inline const QString settingsShowNotifications = QStringLiteral("settings.showNotifications");
inline const QString settingsShowAuthor = QStringLiteral("settings.showAuthor");
inline const QString settingsShowPreview = QStringLiteral("settings.showPreview");
inline const QString settingsPlacementName = QStringLiteral("settings.placementName");
inline const QString settingsPlacementScreen = QStringLiteral("settings.placementScreen");
inline QString settingsPlacement(int placement)
{
    return QStringLiteral("settings.placement.%1").arg(placement);
}
inline QString settingsNotificationCount(int count)
{
    return QStringLiteral("settings.notificationCount.%1").arg(count);
}

} // namespace road
