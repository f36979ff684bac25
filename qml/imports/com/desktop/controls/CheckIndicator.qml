import QtQuick 2.12

// The square of a check box: a border while unchecked, filled in the theme colour with the tick
// while checked.
ButtonIndicator {
    implicitWidth: Style.icon20Width
    implicitHeight: Style.icon20Width
    radius: Style.smallRadius
    color: checked ? Style.mainThemeColor : "transparent"
    border.width: checked ? 0 : Style.controlBorderWidth
    // The border colour is also the hovered row's background: the hint grey reads on both.
    border.color: down ? Style.mainThemeColor : Style.mainTextHintColor

    Image {
        anchors.centerIn: parent
        width: parent.width * 0.7
        height: parent.height * 0.7
        fillMode: Image.PreserveAspectFit
        source: Style.checkIndicatorImageSource
        visible: parent.checked
        smooth: true
    }
}
