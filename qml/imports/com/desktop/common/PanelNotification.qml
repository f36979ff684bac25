import QtQuick 2.12
import com.desktop.controls 1.0

// A note across the top of a panel, closable.
Rectangle {
    id: note
    property alias text: label.text
    signal closeRequested()
    implicitHeight: label.implicitHeight + 2 * Style.mediumPadding
    color: Style.mainAlternativeBackgroundColor
    NormalText {
        id: label
        anchors.left: parent.left
        anchors.right: close.left
        anchors.margins: Style.mediumPadding
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
    }
    ToolButton {
        id: close
        iconName: "close16"
        anchors.right: parent.right
        anchors.rightMargin: Style.smallPadding
        anchors.verticalCenter: parent.verticalCenter
        onClicked: note.closeRequested()
    }
}
