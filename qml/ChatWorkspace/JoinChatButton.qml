import QtQuick 2.12
import com.desktop.controls 1.0

// "Join" with the join icon, centred in a flat button.
TextButton {
    id: button

    text: qsTr("Join")
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Style.smallPadding
            ThemeImage {
                anchors.verticalCenter: parent.verticalCenter
                imageName: "joinChat"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: Style.textButtonTextColor
            }
        }
    }
}
