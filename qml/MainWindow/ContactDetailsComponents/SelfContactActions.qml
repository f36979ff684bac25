import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The actions of the user's own profile: the devices and logging out.
ColumnLayout {
    id: actions

    signal openDevices()
    signal logout()

    spacing: 0

    SmallActionDelegate {
        objectName: "selfContactActions.devices"
        Layout.fillWidth: true
        text: qsTr("Devices")
        onClicked: actions.openDevices()
    }
    SmallActionDelegate {
        objectName: "selfContactActions.logout"
        Layout.fillWidth: true
        text: qsTr("Logout")
        role: Style.RoleDestructive
        onClicked: actions.logout()
    }
}
