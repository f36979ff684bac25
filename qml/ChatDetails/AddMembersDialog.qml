import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import "../ContactsPanel"

// Adds members to a group or channel: the user's contacts but the current members, under a search
// field, each with a check box. The count "current plus ticked / M" stops at the limit; "Add
// members" sends the ticked contacts in the order they were ticked and goes back. Items carry
// objectNames "addMembers.<item>".
StackableDialog {
    id: dialog
    objectName: "addMembers.dialog"

    property var presenter: null
    property var contactListModel: null
    property int maxCount: 100
    // Read once, when the dialog opens.
    property var memberIds: []
    property var selectedIds: []
    readonly property int count: memberIds.length + selectedIds.length
    readonly property alias listView: contacts

    closePolicy: header.searchField.activeFocus ? T.Popup.CloseOnPressOutside
                                                : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: header.searchField.forceActiveFocus()
    Component.onCompleted: readMembers()

    function readMembers() {
        var ids = []
        var model = presenter ? presenter.chatMembers : null
        for (var row = 0; model && row < model.rowCount(); ++row)
            ids.push(model.data(model.index(row, 0), ContactListModelRoles.ContactIdRole))
        memberIds = ids
    }
    function indexOfSelected(contactId) {
        var id = contactId.toString()
        for (var i = 0; i < selectedIds.length; ++i) {
            if (selectedIds[i].toString() === id)
                return i
        }
        return -1
    }
    function toggle(contactId) {
        var at = indexOfSelected(contactId)
        var ids = selectedIds.slice()
        if (at >= 0)
            ids.splice(at, 1)
        else if (count < maxCount)
            ids.push(contactId)
        selectedIds = ids
    }
    function addSelected() {
        if (selectedIds.length === 0 || !presenter)
            return
        presenter.addMembers(selectedIds)
        tryGoBack()
    }

    header: MembersDialogHeader {
        id: header
        title: qsTr("Add members")
        subtitle: dialog.count + " / " + dialog.maxCount
        canGoBack: dialog.canGoBack
        searchVisible: true
        onBackClicked: dialog.goBackRequested()
        onCloseClicked: dialog.closeRequested()
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.max(300, contacts.contentHeight)

            ContactListView {
                id: contacts
                objectName: "addMembers.contacts"
                anchors.fill: parent
                clip: true
                contactListModel: dialog.contactListModel
                filterString: header.searchText
                ignoredIds: dialog.memberIds
                delegate: MediumEntryExtendedCheckableDelegate {
                    objectName: "addMembers.row." + (model.contactId !== undefined ? model.contactId.toString() : "")
                    width: ListView.view.width
                    checkable: false
                    checked: dialog.indexOfSelected(model.contactId) >= 0
                    title: model.contactName !== undefined ? model.contactName : ""
                    subtitle: model.contactCompanyName !== undefined ? model.contactCompanyName : ""
                    avatarText: title
                    avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
                    onClicked: dialog.toggle(model.contactId)
                }
            }
            ViewPlaceholder {
                objectName: "addMembers.placeholder"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                visible: contacts.count === 0
                imageSource: header.searchText !== "" ? (Theme.images.nothingFound || "") : ""
                imageSourceSize: Qt.size(136, 136)
                text: header.searchText !== "" ? "" : qsTr("All contacts already added")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: "addMembers.cancel"
                Layout.fillWidth: true
                role: Style.RoleMirrored
                text: qsTr("Cancel")
                onClicked: dialog.tryGoBack()
            }
            Button {
                objectName: "addMembers.add"
                Layout.fillWidth: true
                text: qsTr("Add members")
                enabled: dialog.selectedIds.length > 0
                onClicked: dialog.addSelected()
            }
        }
    }
}
