import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import "../ChatList"
import "../Call"
import "../ChatWorkspace"

// What the signed-in user sees: the side menu, a border, then the central panel (the chats, the
// notice that the device must authorize again and the one that a newer build is out) and the
// workspace pages beside it, split by a strip that drags the panel's width. The width is kept in the
// window's "ui" settings across runs. Items carry objectNames "mainWindow.<item>".
//
// The current workspace page, the current stacked dialog and the multimedia viewer raise requests
// as signals of these names, which the request table (MainWindowRequests.qml) answers:
//   chats:    openChat(chatId), openNextChat(), openPreviousChat(), openGroupChatDetails(chatId),
//             openChannelDetails(chatId), openSingleChatDetails(chatId), openPrivateChatDetails(chatId),
//             openChatEditor(presenter), openMembers(presenter), openAddMembers(presenter),
//             openNewGroupOrChannel(chatType), openFilesAndMedia(chatId)
//   contacts: openChatWithContact(contactId), openContactDetails(contactId),
//             openContactEditor(contactId), editProfile(), openContacts()
//   messages: openMessageForward(messageId, messageType), openSharedFilesForward(),
//             openMultimediaViewer(messageId, chatId, fileName)
//   calls:    openCalls(), showAnotherCallAlert()
//   settings: openSettings(page, properties) (page "" or a file name of ../Settings/), openDevices(),
//             removeDevice(callback), recreateCryptocontainer()
//   account:  openReauthorization(), openAuthenticatorReconfirmation(), requestNewPhoneCode(),
//             requestNewEmailCode(), logout(), recreateContainer()
//   links:    openSupportChat(), openLink(link)
//   notices:  showToast(text), showError(title, description, callback)
// A workspace page also raises close() and goBack(). The link service's own signals are answered
// beside them.
FocusScope {
    id: mainWindow
    objectName: "mainWindow.view"

    // Every dialog a request opens, before it is pushed: its file (relative to this folder) and
    // properties.
    signal dialogRequested(string file, var properties)

    // The signed-in user's profile: name, avatar, credential, own contact and connection.
    property var profilePresenter: ProfilePresenter
    // New chats and the member dialogs' shared contact list come with the new-chat flow; calls with
    // the call presenter.
    readonly property var newChatFlow: newChats
    property var newChatPresenter: newChats.presenter
    readonly property alias callsPresenter: calls
    readonly property alias forwardPresenter: forwardPresenter
    readonly property alias sharePresenter: sharePresenter
    readonly property alias containerPresenter: containerPresenter
    readonly property alias requests: requests
    readonly property alias viewer: viewer
    // How often "No connection" is shown again while the account is offline.
    property int connectionToastInterval: 3000
    readonly property bool offline: profilePresenter !== null
                                    && profilePresenter.connectionStatus === ProfilePresenter.Offline

    // The split's rules: the panel is never below 200 nor leaves the workspace less than 400, and
    // grows by itself with the window up to 320.
    readonly property int centralPanelMinimumWidth: 200
    readonly property int centralPanelGrowLimit: 320
    readonly property int workspaceMinimumWidth: 400
    readonly property int dragStripWidth: 7

    // The width the user chose or the window gave the panel, before the clamp to the split's width.
    property int centralPanelPreferredWidth: centralPanelMinimumWidth
    readonly property int centralPanelWidth: clampCentralPanelWidth(centralPanelPreferredWidth)

    readonly property var currentPage: workspaceStack.currentItem
    readonly property int currentViewRole: currentPage && currentPage.role !== undefined ? currentPage.role
                                                                                        : Workspace.Role.Invalid
    readonly property var currentChatId: currentViewRole === Workspace.Role.MessageView ? currentPage.chatId : 0
    readonly property var currentContactId: currentViewRole === Workspace.Role.MessageView
                                            && currentPage.contactId !== undefined ? currentPage.contactId : 0

    // The window that keeps the "ui" settings, when the view is in the application window.
    readonly property var settingsWindow: Controls.ApplicationWindow.window
        && Controls.ApplicationWindow.window.centralPanelWidth !== undefined ? Controls.ApplicationWindow.window : null

    function clampCentralPanelWidth(width) {
        var most = Math.max(centralPanelMinimumWidth, split.width - workspaceMinimumWidth)
        return Math.max(centralPanelMinimumWidth, Math.min(width, most))
    }
    // The clamping setter: what a drag and the restored setting go through.
    function setCentralPanelWidth(width) {
        centralPanelPreferredWidth = clampCentralPanelWidth(width)
    }
    // The panel follows a change d of the split's width: it grows with it while below 320 and
    // shrinks with it while above 320, never across 320; otherwise it keeps its width.
    function followSplitWidth(delta) {
        var width = centralPanelPreferredWidth
        if (delta > 0 && width < centralPanelGrowLimit)
            centralPanelPreferredWidth = Math.min(width + delta, centralPanelGrowLimit)
        else if (delta < 0 && width > centralPanelGrowLimit)
            centralPanelPreferredWidth = Math.max(width + delta, centralPanelGrowLimit)
    }

    function sameChat(a, b) {
        return a !== undefined && a !== null && b !== undefined && b !== null && a.toString() === b.toString()
    }
    function isChat(chatId) {
        return chatId !== undefined && chatId !== null && chatId.toString() !== "0"
    }

    function openChat(chatId) {
        if (!isChat(chatId))
            return
        DialogStack.clear()
        if (currentViewRole === Workspace.Role.MessageView && sameChat(currentChatId, chatId)) {
            currentPage.goToLastMessage()
            currentPage.clearSelection()
            return
        }
        var data = chatsPanelStack.chatListModel ? chatsPanelStack.chatListModel.getChatData(chatId) : ({})
        workspaceStack.clear()
        workspaceStack.push(chatPage, { chatId: chatId, headerTitle: data.name || "" })
        workspaceStack.currentItem.forceActiveFocus()
    }
    function openNextChat() {
        if (isChat(currentChatId) && chatsPanelStack.chatsModel)
            openChat(chatsPanelStack.chatsModel.getNextChat(currentChatId))
    }
    function openPreviousChat() {
        if (isChat(currentChatId) && chatsPanelStack.chatsModel)
            openChat(chatsPanelStack.chatsModel.getPreviousChat(currentChatId))
    }
    function showToast(text) {
        topToast.show(text)
    }
    function showError(title, description, callback) {
        requests.showError(title, description, callback)
    }
    function openMessageForward(messageId, messageType) {
        requests.openMessageForward(messageId, messageType)
    }
    function openMultimediaViewer(messageId, chatId, fileName) {
        viewer.open(messageId, chatId, fileName)
    }
    // What the call presenter reaches when a call is asked for during another.
    function showAnotherCallAlert() {
        requests.showAnotherCallAlert()
    }
    function resetWorkspace() {
        workspaceStack.clear()
        workspaceStack.push(logoPage)
        chatsPanelStack.forceActiveFocus()
        DialogStack.clear()
    }
    function goBack() {
        if (workspaceStack.depth > 1)
            workspaceStack.pop()
    }


    // Once the split has its first width: the kept width through the clamp, else a third of the split.
    function restoreCentralPanelWidth() {
        if (settingsWindow && settingsWindow.centralPanelWidth > 0)
            setCentralPanelWidth(settingsWindow.centralPanelWidth)
        else
            centralPanelPreferredWidth = Math.max(centralPanelMinimumWidth, Math.floor(split.width / 3))
    }
    Component.onDestruction: {
        if (settingsWindow)
            settingsWindow.centralPanelWidth = centralPanelWidth
        // The account's dialogs go with its window, as at a logout: none stays over the next screen.
        // Every plain dialog, newest first: closing one makes the one under it current.
        DialogStack.clear()
        var open = DialogStack.openDialogs.slice()
        for (var i = open.length - 1; i >= 0; --i)
            open[i].close()
    }

    // Focus given to the view goes to the chats panel.
    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "mainWindow.border"
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Style.borderColor
        }

        Item {
            id: split
            objectName: "mainWindow.split"
            Layout.fillWidth: true
            Layout.fillHeight: true

            property real lastWidth: 0
            onWidthChanged: {
                if (lastWidth <= 0 && width > 0)
                    mainWindow.restoreCentralPanelWidth()
                else
                    mainWindow.followSplitWidth(width - lastWidth)
                lastWidth = width
            }

            ColumnLayout {
                id: centralPanel
                objectName: "mainWindow.centralPanel"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                width: mainWindow.centralPanelWidth
                spacing: 0

                ChatsPanelStack {
                    id: chatsPanelStack
                    objectName: "mainWindow.chatsPanelStack"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    focus: true
                    title: qsTr("Chats")
                    currentChatId: mainWindow.currentChatId
                    messagesSearch: mainWindowSearch
                    onChatClicked: mainWindow.openChat(chatId)
                    onOpenSideMenu: sideMenu.open()
                    onFindPeople: requests.openContacts(text)
                }
                PanelNotification {
                    id: authenticationRequired
                    objectName: "mainWindow.authenticationRequired"
                    Layout.fillWidth: true
                    // 0: the client's authorization is OK.
                    visible: typeof ClientProperties !== "undefined" && ClientProperties !== null
                             && ClientProperties.authorizationStatus !== 0
                    text: qsTr("Authentication required")
                    color: Style.buttonCriticalColor
                    // Under the close button, which keeps its own click.
                    MouseArea {
                        anchors.fill: parent
                        z: -1
                        cursorShape: Qt.PointingHandCursor
                        onClicked: requests.openReauthorization()
                    }
                }
                // Made only in builds with the update check.
                Loader {
                    id: newVersion
                    objectName: "mainWindow.newVersionLoader"
                    Layout.fillWidth: true
                    active: typeof Features !== "undefined" && Features !== null
                            && Features.contains(Features.UpdatesChecker)
                    visible: status === Loader.Ready && item.shown
                    sourceComponent: NewVersionNotification { }
                }
            }

            Rectangle {
                id: splitLine
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: centralPanel.right
                width: 1
                color: Style.borderColor
            }

            StackView {
                id: workspaceStack
                objectName: "mainWindow.workspaceStack"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: splitLine.right
                anchors.right: parent.right
                initialItem: logoPage
            }

            MouseArea {
                id: dragStrip
                objectName: "mainWindow.dragStrip"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                x: centralPanel.width - width / 2
                width: mainWindow.dragStripWidth
                cursorShape: Qt.SplitHCursor
                property real pressX: 0
                onPressed: pressX = mouse.x
                onPositionChanged: {
                    if (pressed)
                        mainWindow.setCentralPanelWidth(centralPanel.width + mouse.x - pressX)
                }
            }
        }
    }

    // Dialogs that stay open ask for toasts too: the toast lies over them in the window's overlay,
    // at the top of the workspace.
    Toast {
        id: topToast
        objectName: "mainWindow.toast"
        parent: Controls.Overlay.overlay
        area: workspaceStack
    }
    // Shown again every interval while the account is offline, closed once it is back.
    // Above the notices at the foot of the chat list, which stay readable and clickable.
    ConnectionToast {
        id: connectionToast
        objectName: "mainWindow.connectionToast"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Style.normalPadding
        anchors.bottomMargin: Style.normalPadding + (authenticationRequired.visible ? authenticationRequired.height : 0)
                              + (newVersion.visible ? newVersion.height : 0)
    }
    Timer {
        objectName: "mainWindow.connectionTimer"
        interval: mainWindow.connectionToastInterval
        repeat: true
        running: mainWindow.offline
        onTriggered: connectionToast.show()
    }
    onOfflineChanged: if (!offline) connectionToast.close()

    SideMenu {
        id: sideMenu
        profilePresenter: mainWindow.profilePresenter
        onOpenProfile: requests.openSettings("ProfileDialog", {})
        onCreateGroup: requests.openNewGroupOrChannel(Chat.GroupChat)
        onCreateChannel: requests.openNewGroupOrChannel(Chat.Channel)
        onOpenContacts: requests.openContacts()
        onOpenCalls: requests.openCalls()
        onOpenFavorites: requests.openChatWithContact(mainWindow.profilePresenter ? mainWindow.profilePresenter.contactId : 0)
        onOpenSettings: requests.openSettings("", {})
    }

    MainWindowRequests {
        id: requests
        view: mainWindow
    }
    CallsIntegration {
        id: calls
        objectName: "mainWindow.calls"
        mainWindow: mainWindow
        onWarning: text === qsTr("Another call in progress!") ? requests.showAnotherCallAlert()
                                                               : requests.showError(qsTr("Warning"), text)
    }
    MultimediaViewerHost {
        id: viewer
        parentItem: mainWindow
    }
    ContainerPresenter {
        id: containerPresenter
        objectName: "mainWindow.containerPresenter"
    }

    // The senders of requests: the current page (which also closes and goes back), the current
    // stacked dialog (a toast it reports in passing shows here, as it may be gone next) and the viewer.
    RequestConnections {
        target: mainWindow.currentPage
        requests: requests
    }
    Connections {
        target: mainWindow.currentPage
        ignoreUnknownSignals: true
        function onClose() { mainWindow.resetWorkspace() }
        function onGoBack() { mainWindow.goBack() }
    }
    RequestConnections {
        target: DialogStack.currentStackableDialog
        requests: requests
    }
    RequestConnections {
        target: viewer.window
        requests: requests
    }
    // The link service's navigation.
    Connections {
        target: typeof AppLinkService !== "undefined" ? AppLinkService : null
        ignoreUnknownSignals: true
        function onOpenChat(chatId) { mainWindow.openChat(chatId) }
        function onOpenChatWithContact(contactId) { requests.openChatWithContact(contactId) }
        function onShowContactDetails(contactId) { requests.openContactDetails(contactId) }
        function onOpenMultimediaViewer(messageId, chatId, fileName) { viewer.open(messageId, chatId, fileName) }
        function onOpenDevicesDialog() { requests.openDevices() }
        function onResetMainView() { mainWindow.resetWorkspace() }
        function onOpenLinkFailed(url) { requests.showOpenLinkFailed() }
        function onJoinLinkFailed(text) { requests.showLinkAnswer(text) }
        function onOpenInstantView(viewUrl, originalUrl) {
            var target = typeof ClientProperties !== "undefined" && ClientProperties ? ClientProperties.targetName : ""
            console.warn("WebEngine (and thus IV) is disabled for target " + target)
        }
    }

    Component {
        id: logoPage
        Rectangle {
            objectName: "mainWindow.logoPage"
            color: Style.mainAlternativeBackgroundColor
            clip: true
            Image {
                anchors.centerIn: parent
                source: Theme.images.logoDetailed || ""
                sourceSize: Theme.images.logoDetailedSize || Qt.size(128, 128)
            }
        }
    }

    Component {
        id: chatPage
        ChatWorkspace {
            objectName: "mainWindow.chatPage"
            messagesSearch: mainWindowSearch
            callsPresenter: calls
        }
    }

    MessagesSearchHost {
        id: mainWindowSearch
        workspace: mainWindow.currentPage
    }

    // The pending link and the files opened from outside.
    AppLinkRoutes {
        objectName: "mainWindow.appLinkRoutes"
        view: mainWindow
    }

    // New chats, and the members of existing ones: startNewGroup(type), openChatWithContact(id),
    // openMembers(presenter), openAddMembers(presenter), openChatEditor(presenter).
    NewChatFlow {
        id: newChats
        requests: requests
        currentContactId: mainWindow.currentContactId
        onChatOpened: mainWindow.openChat(chatId)
    }

    // Forwards from the recipient dialog, bound to no chat; it outlives the dialog, so the outcome
    // of a forward still shows after the dialog has gone.
    ChatPresenter {
        id: forwardPresenter
        objectName: "mainWindow.forwardPresenter"
        onMessageForwardResultNotification: mainWindow.showToast(text)
    }
    // Shares a contact from the recipient dialog; bound to no contact, and it outlives the dialog
    // for the same reason.
    ContactDetailsPresenter {
        id: sharePresenter
        objectName: "mainWindow.sharePresenter"
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: mainWindow.currentViewRole !== Workspace.Role.MessageView
        onActivated: chatsPanelStack.openGlobalSearch()
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Alt+Down"]
        onActivated: mainWindow.openNextChat()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Alt+Up"]
        onActivated: mainWindow.openPreviousChat()
    }
}
