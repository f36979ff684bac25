import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Recreating the cryptocontainer: what it costs, then either signing in again or, after a second
// confirmation, deleting the container. Like that confirmation it opens with the focus on "Cancel"
// and answers no Return or Enter.
Dialog {
    id: dialog
    objectName: "mainWindow.recreateDialog"

    // The main window's request table, which opens the next step.
    property var requests: null
    property var containerPresenter: null

    width: 360
    title: qsTr("Recreate cryptocontainer")
    onOpened: buttons.buttonAt(0).forceActiveFocus()

    function choose(entry) {
        // This dialog goes first, so the next one is the only one shown.
        dialog.reject()
        if (entry.action === "reauthorize")
            requests.openReauthorization()
        else if (entry.action === "delete")
            requests.open("ContainerDeletionConfirmation.qml", {
                title: qsTr("Do you really want to delete container?"),
                text: qsTr("All data in the existing cryptocontainer will be permanently deleted!"),
                acceptText: qsTr("Delete"),
                containerPresenter: dialog.containerPresenter
            })
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            objectName: "mainWindow.recreateText"
            Layout.fillWidth: true
            text: qsTr("A new, empty cryptocontainer takes the place of the current one: the messages, files and keys kept on this device are lost. You can instead sign in again to keep using the current one.")
            wrapMode: Text.Wrap
        }
        ButtonStack {
            id: buttons
            Layout.fillWidth: true
            model: [
                { text: qsTr("Cancel"), role: Style.RoleMirrored, action: "cancel",
                  objectName: "mainWindow.recreateCancel" },
                { text: qsTr("Sign in again"), role: Style.RoleNone, action: "reauthorize",
                  objectName: "mainWindow.recreateReauthorize" },
                { text: qsTr("Delete the container"), role: Style.RoleDestructive, action: "delete",
                  objectName: "mainWindow.recreateDelete" }
            ]
            onClicked: dialog.choose(entry)
        }
    }
}
