import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks before another device's session is ended. "Cancel" has the focus, so Return without a look
// keeps the session; "Terminate" accepts. The device's name comes from the server: plain text.
Dialog {
    id: dialog
    objectName: "devicesDialog.confirmation"

    property string deviceName
    property var callback: null

    width: 360
    title: qsTr("Are you sure you want to terminate session?")
    onAccepted: if (callback) callback(true)
    onRejected: if (callback) callback(false)
    onOpened: buttons.buttonAt(0).forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            objectName: "devicesDialog.confirmationDevice"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.deviceName
            textFormat: Text.PlainText
            font.styleName: Style.fontStyleMedium
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        NormalText {
            Layout.fillWidth: true
            text: qsTr("The cryptocontainer will be deleted on the disconnected device. You will need to reconfirm your account to login on the device.")
            wrapMode: Text.Wrap
        }
        ButtonStack {
            id: buttons
            Layout.fillWidth: true
            horizontal: true
            model: [
                { text: qsTr("Cancel"), role: Style.RoleMirrored, accept: false,
                  objectName: "devicesDialog.confirmCancel" },
                { text: qsTr("Terminate"), role: Style.RoleDestructive, accept: true,
                  objectName: "devicesDialog.confirmTerminate" }
            ]
            onClicked: entry.accept ? dialog.accept() : dialog.reject()
        }
    }
}
