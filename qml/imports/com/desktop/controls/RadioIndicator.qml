import QtQuick 2.12

// The circle of a radio button: a border, and a dot in the theme colour while checked.
ButtonIndicator {
    implicitWidth: Style.icon20Width
    implicitHeight: Style.icon20Width
    radius: width / 2
    color: "transparent"
    border.width: Style.controlBorderWidth
    // The border colour is also the hovered row's background: the hint grey reads on both.
    border.color: checked || down ? Style.mainThemeColor : Style.mainTextHintColor

    Rectangle {
        anchors.centerIn: parent
        width: parent.width / 2
        height: width
        radius: width / 2
        color: Style.mainThemeColor
        visible: parent.checked
    }
}
