import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The header of a side panel: a title and room for buttons, with a line below.
Rectangle {
    property alias title: titleText.text
    default property alias content: buttons.data

    implicitHeight: Theme.pageHeaderBaseHeight
    color: Style.mainBackgroundColor

    Title {
        id: titleText
        anchors.left: parent.left
        anchors.leftMargin: Style.largePadding
        anchors.right: buttons.left
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: Style.largePadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: Style.smallPadding
    }
    HorizontalLine {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
