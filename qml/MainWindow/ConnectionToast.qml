import QtQuick 2.12
import com.desktop.controls 1.0

// "No connection" at the bottom-left, with a spinner, until closed: it does not expire.
Rectangle {
    id: toast

    property bool shown: false

    function show() { shown = true }
    function close() { shown = false }

    visible: shown
    width: row.implicitWidth + 2 * Style.normalPadding
    height: 44
    radius: Style.mediumRadius
    color: Style.toastBackgroundColor
    border.color: Style.toastBorderColor
    border.width: 1
    z: 100

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Style.smallPadding
        BusyIndicator {
            objectName: "mainWindow.connectionToastSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: toast.shown
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("No connection")
            color: Style.toastTextColor
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
        }
    }
}
