import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// A title, a description and a row of buttons; one "OK" that accepts unless given others. The
// optional callback runs with the result.
Dialog {
    id: dialog

    property string description
    property var callback: null
    property var buttons: [{ text: qsTr("OK"), role: Style.RoleNone, accept: true }]

    width: 360
    onAccepted: if (callback) callback(true)
    onRejected: if (callback) callback(false)

    contentItem: ColumnLayout {
        spacing: Style.normalPadding
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        focus: true

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            Layout.fillWidth: true
            text: dialog.description
            wrapMode: Text.Wrap
            visible: text !== ""
        }
        ButtonStack {
            Layout.fillWidth: true
            model: dialog.buttons
            onClicked: entry.accept ? dialog.accept() : dialog.reject()
        }
    }
}
