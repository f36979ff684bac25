import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks before the container, and with it every message and key on this device, is deleted. It
// opens with the focus on "Cancel" and answers no Return or Enter: only a click on the destructive
// button, or Space while it has the focus, deletes, through the container presenter given.
Dialog {
    id: dialog
    objectName: "mainWindow.deletionConfirmation"

    property string text: qsTr("All application data on this device will be permanently deleted!")
    property string acceptText: qsTr("Delete")
    property var containerPresenter: null

    width: 360
    onAccepted: {
        if (containerPresenter)
            containerPresenter.deleteContainer()
        else
            console.warn("MainWindow: no container presenter to delete the container")
    }
    onOpened: buttons.buttonAt(0).forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            objectName: "mainWindow.deletionTitle"
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            objectName: "mainWindow.deletionText"
            Layout.fillWidth: true
            text: dialog.text
            wrapMode: Text.Wrap
        }
        ButtonStack {
            id: buttons
            Layout.fillWidth: true
            horizontal: true
            model: [
                { text: qsTr("Cancel"), role: Style.RoleMirrored, accept: false,
                  objectName: "mainWindow.deletionCancel" },
                { text: dialog.acceptText, role: Style.RoleDestructive, accept: true,
                  objectName: "mainWindow.deletionAccept" }
            ]
            onClicked: entry.accept ? dialog.accept() : dialog.reject()
        }
    }
}
