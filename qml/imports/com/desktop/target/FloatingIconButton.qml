import QtQuick 2.12
import QtGraphicalEffects 1.12
import com.desktop.controls 1.0

// A round icon button floating over content, with a drop shadow.
Item {
    id: button
    property alias iconName: tool.iconName
    signal clicked()
    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        id: face
        anchors.fill: parent
        radius: width / 2
        color: Style.mainBackgroundColor
    }
    DropShadow {
        anchors.fill: face
        source: face
        radius: 5
        samples: 11
        color: Style.shadowColor
        verticalOffset: 1
    }
    ToolButton {
        id: tool
        anchors.centerIn: parent
        onClicked: button.clicked()
    }
}
