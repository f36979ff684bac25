import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A group's details: its avatar and name, the source of a comment chat, the members, and while
// joined its notifications, files and media, leaving and (for an administrator) deleting; an
// unjoined group offers "Join". Leaving and deleting block the screen until the chat answers: the
// whole stack closes on success, an alert tells a failure. Items carry objectNames
// "groupDetails.<item>".
ChatDetailsDialog {
    id: dialog
    objectName: "groupDetails.dialog"
    title: qsTr("Group")

    Connections {
        target: dialog.presenter
        function onChatLeft() { DialogStack.clear() }
        function onChatDeleted() { DialogStack.clear() }
        function onChatActionError(errorMessage) {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                             { title: qsTr("Error"), description: errorMessage })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Avatar {
            objectName: "groupDetails.avatar"
            Layout.alignment: Qt.AlignHCenter
            size: Avatar.Size.Big
            text: dialog.presenter.chatName
            url: dialog.presenter.chatAvatarUrl
        }
        Title {
            objectName: "groupDetails.name"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.presenter.chatName
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: dialog.presenter.commentChat
            text: qsTr("Source")
        }
        SmallActionDelegate {
            objectName: "groupDetails.source"
            Layout.fillWidth: true
            visible: dialog.presenter.commentChat
            enabled: dialog.presenter.ivOriginalUrl !== ""
            text: dialog.presenter.ivOriginalUrl !== "" ? dialog.presenter.ivOriginalUrl : qsTr("Not available")
            onClicked: dialog.copy(text)
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: dialog.presenter.showMemberList
            text: qsTr("Group properties")
        }
        SmallActionDelegate {
            objectName: "groupDetails.members"
            Layout.fillWidth: true
            visible: dialog.presenter.showMemberList
            text: qsTr("Members")
            detail: dialog.presenter.membersCount
            onClicked: dialog.openMembers(dialog.presenter)
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            text: qsTr("Group Details")
        }
        SwitchDelegate {
            objectName: "groupDetails.notifications"
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            text: qsTr("Notifications")
            checkable: false
            checked: !dialog.presenter.chatMuted
            onClicked: dialog.presenter.setChatMuted(!dialog.presenter.chatMuted)
        }
        SmallActionDelegate {
            objectName: "groupDetails.filesAndMedia"
            Layout.fillWidth: true
            visible: dialog.presenter.showFilesAndMedia && dialog.presenter.joined
            text: qsTr("Files and Media")
            onClicked: dialog.openFilesAndMedia(dialog.chatId)
        }
        SmallActionDelegate {
            objectName: "groupDetails.leave"
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            role: Style.RoleDestructive
            text: qsTr("Leave group")
            onClicked: dialog.confirm(qsTr("Group ") + "\"" + dialog.presenter.chatName + "\""
                                      + qsTr(" will be removed from chat list. Are you sure want to leave?"),
                                      qsTr("Leave"), function() {
                                          DialogStack.blockUi()
                                          dialog.presenter.leaveChat()
                                      })
        }
        SmallActionDelegate {
            objectName: "groupDetails.delete"
            Layout.fillWidth: true
            visible: dialog.editable && dialog.presenter.joined
            role: Style.RoleDestructive
            text: qsTr("Delete group")
            onClicked: dialog.confirm(qsTr("Do you want to delete group?"), qsTr("Delete"), function() {
                DialogStack.blockUi()
                dialog.presenter.deleteChat()
            })
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: !dialog.presenter.joined
            text: qsTr("Actions")
        }
        SmallActionDelegate {
            objectName: "groupDetails.join"
            Layout.fillWidth: true
            visible: !dialog.presenter.joined
            iconName: "joinChat"
            text: qsTr("Join")
            onClicked: dialog.presenter.join()
        }
    }
}
