import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.models 1.0

// Adds members to a group or channel: the user's contacts but the current members. The count
// "current plus ticked / M" stops at the limit; "Add members" sends the ticked contacts in the
// order they were ticked and goes back. Items carry objectNames "addMembers.<item>".
MemberPickerDialog {
    id: dialog
    objectName: "addMembers.dialog"
    objectPrefix: "addMembers"

    property var presenter: null
    // Read once, when the dialog opens.
    property var memberIds: []
    property var selectedIds: []

    ignoredIds: memberIds
    chosenIds: selectedIds
    count: memberIds.length + selectedIds.length
    acceptText: qsTr("Add members")
    acceptName: "add"
    canAccept: selectedIds.length > 0
    emptyText: qsTr("All contacts already added")

    Component.onCompleted: readMembers()
    onPicked: selectedIds = selectedIds.concat([contactId])
    onUnpicked: {
        var id = contactId.toString()
        selectedIds = selectedIds.filter(function(selected) { return selected.toString() !== id })
    }
    onAcceptClicked: addSelected()

    function readMembers() {
        var ids = []
        var model = presenter ? presenter.chatMembers : null
        for (var row = 0; model && row < model.rowCount(); ++row)
            ids.push(model.data(model.index(row, 0), ContactListModelRoles.ContactIdRole))
        memberIds = ids
    }
    function addSelected() {
        if (selectedIds.length === 0 || !presenter)
            return
        presenter.addMembers(selectedIds)
        tryGoBack()
    }
}
