import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A shared contact: its avatar and name from the contact's presenter, and "Open", which asks for
// the contact's details. The name is another user's choice, so it is plain text.
MessageDelegate {
    id: contactDelegate

    property var contactPresenter: null
    readonly property var sharedContactId: contactPresenter ? contactPresenter.contactId : 0

    constantWidth: 222
    forwardEnabled: false

    SenderName {
        id: senderName
        width: parent.width
        text: contactDelegate.sender
        messageStyle: contactDelegate.messageStyle
        onClicked: if (contactDelegate.senderPresenter)
                       contactDelegate.openContactDetails(contactDelegate.senderPresenter.contactId)
    }
    RowLayout {
        width: parent.width
        spacing: Style.smallPadding
        Avatar {
            objectName: "messageEntryContact.avatar"
            size: Avatar.Size.Medium
            text: contactDelegate.contactPresenter ? contactDelegate.contactPresenter.displayName : ""
            url: contactDelegate.contactPresenter ? contactDelegate.contactPresenter.avatarUrl : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "messageEntryContact.name"
                Layout.fillWidth: true
                text: contactDelegate.contactPresenter ? contactDelegate.contactPresenter.displayName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                objectName: "messageEntryContact.open"
                text: qsTr("Open")
                font.bold: true
                color: Style.textButtonTextColor
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (Number(contactDelegate.sharedContactId) !== 0)
                                   contactDelegate.openContactDetails(contactDelegate.sharedContactId)
                }
            }
        }
    }
    Item { width: 1; height: Style.icon14Size.height }
}
