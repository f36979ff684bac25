import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A channel's details: its avatar, its join link (a click copies it), the members for an
// administrator, and while joined its notifications, files and media, leaving and (for an
// administrator) deleting, each of which closes the dialog at once; an unjoined channel offers
// "Join". Items carry objectNames "channelDetails.<item>".
ChatDetailsDialog {
    id: dialog
    objectName: "channelDetails.dialog"
    title: qsTr("Channel")

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Avatar {
            objectName: "channelDetails.avatar"
            Layout.alignment: Qt.AlignHCenter
            size: Avatar.Size.Big
            text: dialog.presenter.chatName
            url: dialog.presenter.chatAvatarUrl
        }
        Title {
            objectName: "channelDetails.name"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: dialog.presenter.chatName
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }

        SectionTitle {
            Layout.fillWidth: true
            text: qsTr("Information")
        }
        SmallActionDelegate {
            objectName: "channelDetails.joinUrl"
            Layout.fillWidth: true
            enabled: dialog.presenter.joinUrl !== ""
            text: dialog.presenter.joinUrl
            onClicked: dialog.copy(dialog.presenter.joinUrl)
        }
        SmallActionDelegate {
            objectName: "channelDetails.members"
            Layout.fillWidth: true
            visible: dialog.editable
            text: qsTr("Members")
            detail: dialog.presenter.membersCount
            onClicked: dialog.openMembers(dialog.presenter)
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            text: qsTr("Channel Details")
        }
        SwitchDelegate {
            objectName: "channelDetails.notifications"
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            text: qsTr("Notifications")
            checkable: false
            checked: !dialog.presenter.chatMuted
            onClicked: dialog.presenter.setChatMuted(!dialog.presenter.chatMuted)
        }
        SmallActionDelegate {
            objectName: "channelDetails.filesAndMedia"
            Layout.fillWidth: true
            visible: dialog.presenter.showFilesAndMedia && dialog.presenter.joined
            text: qsTr("Files and Media")
            onClicked: dialog.openFilesAndMedia(dialog.chatId)
        }
        SmallActionDelegate {
            objectName: "channelDetails.leave"
            Layout.fillWidth: true
            visible: dialog.presenter.joined
            role: Style.RoleDestructive
            text: qsTr("Leave channel")
            onClicked: dialog.confirm(qsTr("Channel ") + "\"" + dialog.presenter.chatName + "\""
                                      + qsTr(" will be removed from chat list. Are you sure want to leave?"),
                                      qsTr("Leave"), function() {
                                          dialog.presenter.leaveChat()
                                          dialog.reject()
                                      })
        }
        SmallActionDelegate {
            objectName: "channelDetails.delete"
            Layout.fillWidth: true
            visible: dialog.editable && dialog.presenter.joined
            role: Style.RoleDestructive
            text: qsTr("Delete channel")
            onClicked: dialog.confirm(qsTr("Do you want to delete channel ") + "\"" + dialog.presenter.chatName + "\"?",
                                      qsTr("Delete"), function() {
                                          dialog.presenter.deleteChat()
                                          dialog.reject()
                                      })
        }

        SectionTitle {
            Layout.fillWidth: true
            visible: !dialog.presenter.joined
            text: qsTr("Actions")
        }
        SmallActionDelegate {
            objectName: "channelDetails.join"
            Layout.fillWidth: true
            visible: !dialog.presenter.joined
            iconName: "joinChat"
            text: qsTr("Join")
            onClicked: dialog.presenter.join()
        }
    }
}
