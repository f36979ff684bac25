import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Asks before an action: "Proceed" accepts, "Cancel" rejects; with enableKeys Return or Enter
// accepts and Escape rejects.
Dialog {
    id: dialog

    property string text
    property bool enableKeys: true
    property string acceptText: qsTr("Proceed")
    property string rejectText: qsTr("Cancel")

    title: qsTr("Confirmation")
    width: 360
    onOpened: if (enableKeys) proceed.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Style.normalPadding
        Keys.enabled: dialog.enableKeys
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        Keys.onEscapePressed: dialog.reject()

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            Layout.fillWidth: true
            text: dialog.text
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: "confirmationDialog.cancel"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                role: Style.RoleMirrored
                text: dialog.rejectText
                onClicked: dialog.reject()
            }
            Button {
                id: proceed
                objectName: "confirmationDialog.proceed"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: dialog.acceptText
                onClicked: dialog.accept()
            }
        }
    }
}
