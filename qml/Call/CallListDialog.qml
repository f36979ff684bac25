import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// "Calls": the call history under a search field, newest first, a page at a time as the list is
// scrolled to its end. A row's click asks to call that chat back through the main window's call
// presenter; its right click deletes the record; the details menu clears the whole history after a
// confirmation. Escape clears the search, or closes the dialog when the search is empty. Items
// carry objectNames "callList.<item>".
StackableDialog {
    id: dialog
    objectName: "callList.dialog"

    // The main window's call presenter (startCall).
    property var presenter: null
    // The history shown; the dialog makes its own unless the opener gives one.
    property var history: null

    title: qsTr("Calls")
    detailsMenu: detailsMenu
    // While the field has the focus its own Escape rule holds.
    closePolicy: searchField.activeFocus ? T.Popup.CloseOnPressOutside
                                         : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: searchField.forceActiveFocus()
    Component.onCompleted: if (history === null) history = ownHistory.createObject(dialog)

    function confirm(title, acceptText, acceptRole, action) {
        confirmation.title = title
        confirmation.acceptText = acceptText
        confirmation.acceptRole = acceptRole
        confirmation.action = action
        confirmation.open()
    }
    function askClearHistory() {
        confirm(qsTr("Do you really want to clear your call history?"), qsTr("Clear"), Style.RoleDestructive,
                function() { dialog.history.clearHistory() })
    }
    function askCall(chatId, callerName) {
        confirm(qsTr("Call %1").arg(callerName), qsTr("Call"), Style.RoleNone, function() {
            if (dialog.presenter)
                dialog.presenter.startCall(chatId)
        })
    }

    Component {
        id: ownHistory
        CallListModel { }
    }

    Menu {
        id: detailsMenu
        objectName: "callList.menu"
        MenuItem {
            objectName: "callList.clearHistory"
            text: qsTr("Clear History")
            role: Style.RoleDestructive
            onTriggered: Qt.callLater(dialog.askClearHistory)
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        SearchField {
            id: searchField
            objectName: "callList.searchField"
            Layout.fillWidth: true
            focus: true
            onTextChanged: if (dialog.history) dialog.history.filter = text
            Keys.onEscapePressed: {
                if (text !== "")
                    clear()
                else
                    dialog.tryClose()
            }
        }
        HorizontalLine {
            Layout.fillWidth: true
            opacity: calls.contentY > calls.originY ? 1 : 0
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.max(300, calls.contentHeight)

            ListView {
                id: calls
                objectName: "callList.list"
                anchors.fill: parent
                clip: true
                model: dialog.history
                onAtYEndChanged: if (dialog.history) dialog.history.fetchMore()
                delegate: CallDelegate {
                    objectName: "callList.row." + model.coreId.toString()
                    width: ListView.view.width
                    height: 80
                    coreId: model.coreId
                    chatId: model.chatId
                    callerName: model.callerName !== undefined ? model.callerName : ""
                    callerAvatarUrl: model.callerAvatarUrl !== undefined ? model.callerAvatarUrl : ""
                    callState: model.state
                    dateTime: model.dateTime
                    duration: model.duration
                    resultText: model.resultText !== undefined ? model.resultText : ""
                    onCallRequested: dialog.askCall(chatId, callerName)
                    onDeleteRequested: dialog.history.deleteRecord(coreId)
                }
            }

            ViewPlaceholder {
                objectName: "callList.placeholder"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                visible: calls.count === 0
                imageSource: Theme.images.callsEmpty || ""
                text: !dialog.history || dialog.history.filter === "" ? qsTr("No calls") : qsTr("No result")
            }
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "callList.confirmation"
        property var action: null
        plainText: true
        onAccepted: {
            var run = action
            action = null
            if (run)
                run()
        }
        onRejected: action = null
    }
}
