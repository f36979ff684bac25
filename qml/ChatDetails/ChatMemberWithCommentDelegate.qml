import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// One member of a chat: avatar, name and, when there is one, the role with the member's comment;
// the user's own row says "You" first. While the pointer is over the row, and never on the user's
// own row, it offers what the screen allows: a red cross that removes the member, "Set as admin"
// or "Remove from admins"; the name has the row's whole width while they are hidden. Names and
// comments are other users' words and show as plain text.
MediumEntryDelegate {
    id: row

    property var contactId: 0
    property int memberRole: Chat.User
    property string comment
    property bool selfContact: false
    property bool canRemove: false
    property bool canGrantAdmin: false
    property bool canRevokeAdmin: false
    readonly property bool admin: memberRole === Chat.Admin
    readonly property bool actionsShown: hovered && !selfContact
    signal removeClicked(var contactId)
    signal setAdminClicked(var contactId)
    signal removeAdminClicked(var contactId)

    function roleText(role) {
        switch (role) {
        case Chat.Admin:
            return qsTr("Admin")
        case Chat.Excluded:
            return qsTr("Excluded")
        case Chat.PendingUser:
            return qsTr("Invited")
        default:
            return ""
        }
    }
    readonly property string roleLine: {
        var parts = []
        if (selfContact)
            parts.push(qsTr("You"))
        if (roleText(memberRole) !== "")
            parts.push(roleText(memberRole))
        if (comment !== "")
            parts.push(comment)
        return parts.join(", ")
    }

    subtitle: roleLine
    avatarText: title

    trailing: Component {
        // Takes no width while its actions are hidden.
        Item {
            implicitWidth: row.actionsShown ? actions.implicitWidth : 0
            implicitHeight: actions.implicitHeight
            RowLayout {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: Style.smallPadding
                visible: row.actionsShown
                TextButton {
                    objectName: "chatMember.setAdmin." + row.contactId
                    visible: !row.admin && row.canGrantAdmin
                    text: qsTr("Set as admin")
                    onClicked: row.setAdminClicked(row.contactId)
                }
                TextButton {
                    objectName: "chatMember.removeAdmin." + row.contactId
                    visible: row.admin && row.canRevokeAdmin
                    text: qsTr("Remove from admins")
                    onClicked: row.removeAdminClicked(row.contactId)
                }
                ToolButton {
                    objectName: "chatMember.remove." + row.contactId
                    visible: row.canRemove
                    iconName: "close"
                    role: Style.RoleDestructive
                    onClicked: row.removeClicked(row.contactId)
                }
            }
        }
    }
}
