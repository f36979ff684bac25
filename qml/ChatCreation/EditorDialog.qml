import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The editor form a group, a channel and a contact share: the fields a kind gives in form over
// "Cancel" and "Save". "Save" is enabled while canSave and asks the kind to save (saveRequested);
// the kind calls saved() once its save is confirmed. Back, close, Escape and "Cancel" ask first
// while there are unsaved changes and no save is under way (busy). Items carry objectNames
// "<objectPrefix>.<item>".
StackableDialog {
    id: dialog

    property string objectPrefix: "editor"
    property bool changed: false
    property bool canSave: false
    property bool busy: false
    property alias form: form.data
    signal saveRequested()
    signal showToast(string text)

    title: qsTr("Edit")
    closePolicy: T.Popup.NoAutoClose

    function save() {
        if (canSave)
            saveRequested()
    }
    function saved() {
        showToast(qsTr("The changes are saved"))
        finish(false)
    }
    // Back, or away altogether, once unsaved changes are given up.
    function leave(all) {
        if (!changed || busy) {
            finish(all)
            return
        }
        quitConfirmation.leaveAll = all
        quitConfirmation.open()
    }
    function finish(all) {
        if (all || !canGoBack)
            reject()
        else
            goBack()
    }

    closeEventHandler: function () { dialog.leave(true) }
    goBackEventHandler: function () { dialog.leave(false) }

    // The column sits in a plain item, not in the popup's content slot itself: there, a change of
    // the form's height (a name rule's line turning from met to unmet) gathered the column's rows
    // again from inside its own gathering, and it went on counting each row twice, so a name that
    // was briefly too short doubled the editor's height for good. The dialog sizes the item, the
    // column takes the item's width and its own height, and the item reports the column's height.
    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Keys.onEscapePressed: dialog.leave(false)

        ColumnLayout {
            id: column
            width: parent.width
            spacing: Style.normalPadding

            ColumnLayout {
                id: form
                Layout.fillWidth: true
                spacing: Style.normalPadding
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Style.mediumPadding
                spacing: Style.smallPadding
                Button {
                    objectName: dialog.objectPrefix + ".cancel"
                    Layout.fillWidth: true
                    role: Style.RoleMirrored
                    text: qsTr("Cancel")
                    onClicked: dialog.leave(false)
                }
                Button {
                    objectName: dialog.objectPrefix + ".save"
                    Layout.fillWidth: true
                    text: qsTr("Save")
                    enabled: dialog.canSave
                    onClicked: dialog.save()
                }
            }
        }
    }

    SimpleDialog {
        id: quitConfirmation
        objectName: dialog.objectPrefix + ".quitConfirmation"
        property bool leaveAll: false
        title: qsTr("Do you want to quit without saving changes?")
        buttons: [{ text: qsTr("Cancel"), role: Style.RoleNone, accept: false },
                  { text: qsTr("Don't save"), role: Style.RoleDestructive, accept: true }]
        callback: function(accepted) {
            if (accepted)
                dialog.finish(quitConfirmation.leaveAll)
        }
    }
}
