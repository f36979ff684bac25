import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A chat's members, one ChatMemberWithCommentDelegate a row, hidden while there are none. Its
// header holds the count ("%n members") unless countShown is off, and "Add members" when adding is
// allowed. The actions of the rows follow the allowances given. Items carry objectNames
// "chatMemberList.<item>" and rows "chatMemberList.row.<contact id>".
ListView {
    id: view
    objectName: "chatMemberList.view"

    property bool countShown: true
    property bool canAdd: false
    property bool canRemove: false
    property bool canGrantAdmin: false
    property bool canRevokeAdmin: false
    signal addMembersClicked()
    signal memberClicked(var contactId)
    signal removeMemberClicked(var contactId)
    signal setAdminClicked(var contactId)
    signal removeAdminClicked(var contactId)

    visible: count > 0
    clip: true

    header: ColumnLayout {
        width: ListView.view ? ListView.view.width : 0
        spacing: 0
        SectionTitle {
            objectName: "chatMemberList.count"
            Layout.fillWidth: true
            visible: view.countShown
            horizontalAlignment: Text.AlignLeft
            text: qsTr("%n members", "", view.count)
        }
        SmallActionDelegate {
            objectName: "chatMemberList.addMembers"
            Layout.fillWidth: true
            visible: view.canAdd
            iconName: "addChat"
            text: qsTr("Add members")
            onClicked: view.addMembersClicked()
        }
    }

    delegate: ChatMemberWithCommentDelegate {
        objectName: "chatMemberList.row." + (model.contactId !== undefined ? model.contactId.toString() : "")
        width: ListView.view.width
        contactId: model.contactId
        title: model.contactName !== undefined ? model.contactName : ""
        avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
        memberRole: model.chatContactRole !== undefined ? model.chatContactRole : Chat.User
        comment: model.comment !== undefined && model.comment !== null ? model.comment : ""
        selfContact: model.contactFlags !== undefined && (model.contactFlags & ChatContactListModel.IsSelfContact) !== 0
        canRemove: view.canRemove
        canGrantAdmin: view.canGrantAdmin
        canRevokeAdmin: view.canRevokeAdmin
        onClicked: view.memberClicked(contactId)
        onRemoveClicked: view.removeMemberClicked(contactId)
        onSetAdminClicked: view.setAdminClicked(contactId)
        onRemoveAdminClicked: view.removeAdminClicked(contactId)
    }
}
