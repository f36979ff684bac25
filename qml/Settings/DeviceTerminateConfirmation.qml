import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks before another device's session is ended. "Cancel" has the focus, so Return without a look
// keeps the session; "Terminate" accepts. The device's name comes from the server: plain text.
ConfirmationDialog {
    objectName: "devicesDialog.confirmation"

    property string deviceName

    detail: deviceName
    detailObjectName: "devicesDialog.confirmationDevice"
    title: qsTr("Are you sure you want to terminate session?")
    text: qsTr("The cryptocontainer will be deleted on the disconnected device. You will need to reconfirm your account to login on the device.")
    acceptText: qsTr("Terminate")
    acceptRole: Style.RoleDestructive
    acceptObjectName: "devicesDialog.confirmTerminate"
    rejectObjectName: "devicesDialog.confirmCancel"
}
