import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The contacts the user has blocked, each with "Unblock" behind a confirmation. The dialog makes
// its own list each time it opens, so a contact blocked meanwhile shows up. Names are other users'
// choice, so plain text everywhere.
StackableDialog {
    id: dialog
    objectName: "blockedContacts.dialog"
    title: qsTr("Blocked contacts")

    signal showToast(string text)

    property var pendingContactId: 0
    property string pendingName

    BlockedContactListModel {
        id: blockedModel
        onContactUnblockedResult: dialog.showToast(succeeded ? qsTr("Contact unblocked")
                                                             : qsTr("Unable to unblock contact"))
    }

    showHeaderSeparator: !list.atYBeginning

    contentItem: ColumnLayout {
        spacing: 0
        ListView {
            id: list
            objectName: "blockedContacts.list"
            Layout.fillWidth: true
            Layout.preferredHeight: 360
            clip: true
            model: blockedModel
            delegate: Item {
                objectName: "blockedContacts.row." + model.contactId.toString()
                width: list.width
                height: 56
                RowLayout {
                    anchors.fill: parent
                    spacing: Style.mediumPadding
                    Avatar {
                        size: Avatar.Size.Small
                        text: model.displayName
                        url: model.avatarUrl
                    }
                    Label {
                        objectName: "blockedContacts.name"
                        Layout.fillWidth: true
                        text: model.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                    TextButton {
                        objectName: "blockedContacts.unblock"
                        text: qsTr("Unblock")
                        enabled: !blockedModel.busy
                        onClicked: {
                            dialog.pendingContactId = model.contactId
                            dialog.pendingName = model.displayName
                            confirmation.open()
                        }
                    }
                }
            }
            footer: Item {
                width: list.width
                height: list.count === 0 && !blockedModel.busy ? 300 : 0
                visible: height > 0
                ViewPlaceholder {
                    objectName: "blockedContacts.placeholder"
                    anchors.centerIn: parent
                    width: parent.width
                    imageSource: Theme.images.blockedContactListEmpty || ""
                    imageSourceSize: Theme.images.blockedContactListEmptySize || Qt.size(136, 136)
                    text: qsTr("No blocked contacts")
                }
            }
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "blockedContacts.confirmation"
        plainText: true
        title: qsTr("Unblock %1?").arg(dialog.pendingName)
        text: qsTr("You'll receive messages and calls from %1").arg(dialog.pendingName)
        acceptText: qsTr("Unblock")
        onAccepted: blockedModel.unblock(dialog.pendingContactId)
    }
}
