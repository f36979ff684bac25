import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.target 1.0
import "../ChatDetails"

// The members step of a new group or channel: the user's contacts, ticked while the presenter's
// chosen contacts hold them. The count "N / M" takes the user in; a contact is ticked only below
// the limit. "Create" asks the main window to create the chat. Items carry objectNames
// "newChatMembers.<item>".
MemberPickerDialog {
    id: dialog
    objectName: "newChatMembers.dialog"
    objectPrefix: "newChatMembers"

    property var presenter: null
    property string chatName
    property url avatarUrl
    signal createClicked()

    chosenIds: presenter ? presenter.contacts : []
    count: chosenIds.length + 1
    acceptText: qsTr("Create")
    acceptName: "create"
    canAccept: count > 1
    emptyText: qsTr("You don't have any contacts")
    emptyImage: Theme.images.contactListEmpty || ""
    notFoundText: qsTr("Not found")

    onPicked: presenter.addContact(contactId)
    onUnpicked: presenter.removeContact(contactId)
    onAcceptClicked: createClicked()
}
