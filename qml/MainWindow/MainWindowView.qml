import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import "../ChatList"
import "../ChatWorkspace"

// What the signed-in user sees: a border, then the central panel (the chats, the notice that the
// device must authorize again and the one that a newer build is out) and the workspace pages beside it, split by a strip that drags
// the panel's width. The width is kept in the window's "ui" settings across runs. Items carry
// objectNames "mainWindow.<item>".
FocusScope {
    id: mainWindow
    objectName: "mainWindow.view"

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
    readonly property var currentContactId: 0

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
        DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                         { title: title, description: description, callback: callback || null })
    }
    // The recipient dialog, for messages to forward (one id or a list) or, with no id and the type
    // Attachment, for what ShareHelper holds.
    function openMessageForward(messageId, messageType) {
        DialogStack.push("qrc:/qml/ChatList/MessageForwardDialog.qml", {
            chatPresenter: forwardPresenter,
            forwardingMessageId: messageId === undefined ? null : messageId,
            forwardingMessageType: messageType
        })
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
                    onChatClicked: mainWindow.openChat(chatId)
                }
                PanelNotification {
                    objectName: "mainWindow.authenticationRequired"
                    Layout.fillWidth: true
                    // 0: the client's authorization is OK.
                    visible: typeof ClientProperties !== "undefined" && ClientProperties !== null
                             && ClientProperties.authorizationStatus !== 0
                    text: qsTr("Authentication required")
                    color: Style.buttonCriticalColor
                }
                // Made only in builds with the update check.
                Loader {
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

    Toast {
        id: topToast
        objectName: "mainWindow.toast"
        parent: workspaceStack
    }
    // A stacked dialog that reports an outcome in passing shows it here, as it may be gone next.
    Connections {
        target: DialogStack.currentStackableDialog
        ignoreUnknownSignals: true
        function onShowToast(text) { mainWindow.showToast(text) }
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
            onClose: mainWindow.resetWorkspace()
            onGoBack: mainWindow.goBack()
            onOpenChat: mainWindow.openChat(chatId)
            onShowToast: mainWindow.showToast(text)
            onShowError: mainWindow.showError(title, description, callback)
            onOpenMessageForward: mainWindow.openMessageForward(messageId, messageType)
            onOpenGroupChatDetails: newChatFlow.openGroupDetails(chatId)
            onOpenChannelDetails: newChatFlow.openChannelDetails(chatId)
            onOpenChatWithContact: newChatFlow.openChatWithContact(contactId)
        }
    }

    // New chats, and the members of existing ones: startNewGroup(type), openChatWithContact(id),
    // openMembers(presenter), openAddMembers(presenter), openChatEditor(presenter).
    NewChatFlow {
        id: newChatFlow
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
    Connections {
        target: DialogStack.currentStackableDialog
        ignoreUnknownSignals: true
        function onOpenChat(chatId) { mainWindow.openChat(chatId) }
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
