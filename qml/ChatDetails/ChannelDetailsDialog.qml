import QtQuick 2.12
import com.desktop.project 1.0

// A channel's details: its join link, the members for an administrator, and leaving and deleting
// that close the dialog at once. Items carry objectNames "channelDetails.<item>".
ChatDetailsDialog {
    id: dialog
    objectName: "channelDetails.dialog"
    title: qsTr("Channel")

    objectPrefix: "channelDetails"
    linkTitle: qsTr("Information")
    linkName: "joinUrl"
    link: presenter.joinUrl
    membersShown: editable
    detailsTitle: qsTr("Channel Details")
    leaveText: qsTr("Leave channel")
    leaveQuestion: qsTr("Channel ") + "\"" + presenter.chatName + "\""
                   + qsTr(" will be removed from chat list. Are you sure want to leave?")
    deleteText: qsTr("Delete channel")
    deleteQuestion: qsTr("Do you want to delete channel ") + "\"" + presenter.chatName + "\"?"
}
