import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Asks before an action: "Proceed" accepts, "Cancel" rejects; with enableKeys Return or Enter
// accepts and Escape rejects. A destructive action is never the default: its dialog opens with the
// focus on "Cancel", and Return or Enter press the focused button, so a key struck without a look
// (Space, Return) keeps things as they are.
Dialog {
    id: dialog

    property string text
    // A line above the text, drawn in the medium face as it stands (a name another user chose).
    property string detail
    property bool enableKeys: true
    property string acceptText: qsTr("Proceed")
    property string rejectText: qsTr("Cancel")
    property int acceptRole: Style.RoleNone
    // For a title or text that holds what another user chose (a name): shown as it stands.
    property bool plainText: false
    // Runs with the answer: true when accepted.
    property var callback: null
    property string acceptObjectName: "confirmationDialog.proceed"
    property string rejectObjectName: "confirmationDialog.cancel"
    property string detailObjectName: "confirmationDialog.detail"

    title: qsTr("Confirmation")
    width: 360
    readonly property bool destructive: acceptRole === Style.RoleDestructive
    onOpened: if (enableKeys) buttons.buttonAt(destructive ? 0 : 1).forceActiveFocus()
    onAccepted: if (callback) callback(true)
    onRejected: if (callback) callback(false)

    function answerReturn() {
        if (!destructive || buttons.buttonAt(1).activeFocus)
            accept()
        else if (buttons.buttonAt(0).activeFocus)
            reject()
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding
        Keys.enabled: dialog.enableKeys
        Keys.onReturnPressed: dialog.answerReturn()
        Keys.onEnterPressed: dialog.answerReturn()
        Keys.onEscapePressed: dialog.reject()

        Title {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: dialog.plainText ? Text.PlainText : Text.AutoText
            wrapMode: Text.Wrap
        }
        NormalText {
            objectName: dialog.detailObjectName
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.detail
            textFormat: Text.PlainText
            font.styleName: Style.fontStyleMedium
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        NormalText {
            Layout.fillWidth: true
            text: dialog.text
            // Without a body the title sits right above the buttons.
            visible: text !== ""
            textFormat: dialog.plainText ? Text.PlainText : Text.AutoText
            wrapMode: Text.Wrap
        }
        ButtonStack {
            id: buttons
            Layout.fillWidth: true
            horizontal: true
            model: [
                { text: dialog.rejectText, role: Style.RoleMirrored, accept: false,
                  objectName: dialog.rejectObjectName },
                { text: dialog.acceptText, role: dialog.acceptRole, accept: true,
                  objectName: dialog.acceptObjectName }
            ]
            onClicked: entry.accept ? dialog.accept() : dialog.reject()
        }
    }
}
