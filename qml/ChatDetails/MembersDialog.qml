import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A group's or channel's members, with the presenter of the details dialog that opened it. Adding,
// removing and changing roles are offered only while the presenter allows editing the chat, and
// never on the user's own row; each change is confirmed first. A click on a row asks for that
// contact's details. Items carry objectNames "membersDialog.<item>".
StackableDialog {
    id: dialog
    objectName: "membersDialog.dialog"

    property var presenter: null
    property int maxCount: 100
    readonly property bool editable: presenter !== null && presenter.canEditChatProperties
    readonly property alias memberList: members
    signal openAddMembers(var presenter)
    signal openContactDetails(var contactId)


    // What the open confirmation does on acceptance, with the member it is about.
    property var pendingAction: null
    property var pendingContactId: 0
    function confirm(text, action, contactId) {
        pendingAction = action
        pendingContactId = contactId
        confirmation.text = text
        confirmation.open()
    }

    header: MembersDialogHeader {
        title: qsTr("Members")
        subtitle: (dialog.presenter ? dialog.presenter.membersCount : 0) + " / " + dialog.maxCount
        canGoBack: dialog.canGoBack
        onBackClicked: dialog.goBackRequested()
        onCloseClicked: dialog.closeRequested()
    }

    contentItem: Item {
        implicitHeight: Math.max(300, members.contentHeight)

        ChatMemberListView {
            id: members
            objectName: "membersDialog.members"
            anchors.fill: parent
            model: dialog.presenter ? dialog.presenter.chatMembers : null
            countShown: false
            canAdd: dialog.editable
            canRemove: dialog.editable
            canGrantAdmin: dialog.editable
            canRevokeAdmin: dialog.editable
            onAddMembersClicked: dialog.openAddMembers(dialog.presenter)
            onMemberClicked: dialog.openContactDetails(contactId)
            onRemoveMemberClicked: dialog.confirm(qsTr("Do you want to delete member?"),
                                                  function(id) { dialog.presenter.deleteMember(id) }, contactId)
            onSetAdminClicked: dialog.confirm(qsTr("Do you want to add member to admins?"),
                                              function(id) { dialog.presenter.setMemberToAdmin(id) }, contactId)
            onRemoveAdminClicked: dialog.confirm(qsTr("Do you want to remove member from admins?"),
                                                 function(id) { dialog.presenter.setMemberToUser(id) }, contactId)
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "membersDialog.confirmation"
        acceptText: qsTr("Yes")
        onAccepted: {
            if (dialog.pendingAction && dialog.editable)
                dialog.pendingAction(dialog.pendingContactId)
            dialog.pendingAction = null
        }
        onRejected: dialog.pendingAction = null
    }
}
