import QtQuick 2.12
import com.desktop.controls 1.0

// One box of a code input, with its character.
Rectangle {
    property alias text: character.text
    property bool current: false
    implicitWidth: 40
    implicitHeight: 48
    radius: Style.mediumRadius
    color: Style.textFieldFocusedBackgroundColor
    border.width: current ? 1 : 0
    border.color: Style.mainThemeColor
    Title {
        id: character
        anchors.centerIn: parent
    }
}
