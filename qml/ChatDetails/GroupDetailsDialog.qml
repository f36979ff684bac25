import QtQuick 2.12
import com.desktop.project 1.0

// A group's details: the source of a comment chat, the members while the list is shown, and
// leaving and deleting that block the screen until the chat answers: the whole stack closes on
// success, an alert tells a failure. Items carry objectNames "groupDetails.<item>".
ChatDetailsDialog {
    id: dialog
    objectName: "groupDetails.dialog"
    title: qsTr("Group")

    objectPrefix: "groupDetails"
    linkTitle: qsTr("Source")
    linkName: "source"
    linkShown: presenter.commentChat
    link: presenter.ivOriginalUrl
    linkPlaceholder: qsTr("Not available")
    membersTitle: qsTr("Group properties")
    membersShown: presenter.showMemberList
    detailsTitle: qsTr("Group Details")
    leaveText: qsTr("Leave group")
    leaveQuestion: qsTr("Group ") + "\"" + presenter.chatName + "\""
                   + qsTr(" will be removed from chat list. Are you sure want to leave?")
    deleteText: qsTr("Delete group")
    deleteQuestion: qsTr("Do you want to delete group?")
    waitsForResult: true
}
