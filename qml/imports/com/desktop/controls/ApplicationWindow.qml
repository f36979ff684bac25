import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// The application's window: Qt's own dimmers are off and one dimmer of the theme lies over the
// content while DialogStack shows a dialog of either kind.
T.ApplicationWindow {
    id: window

    readonly property bool dimmed: DialogStack.currentDialog !== null || DialogStack.currentStackableDialog !== null

    Component.onCompleted: {
        overlay.modal = null
        overlay.modeless = null
    }

    Rectangle {
        objectName: "application.dimmer"
        parent: window.contentItem
        anchors.fill: parent
        z: 1000
        color: Style.mainModalDimmerColor
        opacity: window.dimmed ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
