import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import "../ChatDetails"

// The members step of a new group or channel: the user's contacts under a search field, each with
// a check box that follows the presenter's chosen contacts. The count "N / M" takes the user in; a
// contact is ticked only below the limit. "Create" asks the main window to create the chat. Items
// carry objectNames "newChatMembers.<item>".
StackableDialog {
    id: dialog
    objectName: "newChatMembers.dialog"

    property var presenter: null
    property var contactListModel: null
    property int maxCount: 100
    property string chatName
    property url avatarUrl
    readonly property int count: (presenter ? presenter.contacts.length : 0) + 1
    readonly property alias listView: list
    signal createClicked()

    closePolicy: header.searchField.activeFocus ? T.Popup.CloseOnPressOutside
                                                : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: header.searchField.forceActiveFocus()

    function chosen(contactId) {
        if (!presenter || contactId === undefined || contactId === null)
            return false
        var id = contactId.toString()
        var contacts = presenter.contacts
        for (var i = 0; i < contacts.length; ++i) {
            if (contacts[i].toString() === id)
                return true
        }
        return false
    }
    function toggle(contactId) {
        if (chosen(contactId))
            presenter.removeContact(contactId)
        else if (count < maxCount)
            presenter.addContact(contactId)
    }

    header: MembersDialogHeader {
        id: header
        title: qsTr("Add members")
        subtitle: dialog.count + " / " + dialog.maxCount
        canGoBack: dialog.canGoBack
        searchVisible: true
        onBackClicked: dialog.goBackRequested()
        onCloseClicked: dialog.closeRequested()
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.max(300, list.contentHeight)

            ListView {
                id: list
                objectName: "newChatMembers.list"
                anchors.fill: parent
                clip: true
                model: FilteredContactListModel {
                    sourceModel: dialog.contactListModel
                    filterString: header.searchText
                }
                delegate: MediumEntryExtendedCheckableDelegate {
                    objectName: "newChatMembers.row." + (model.contactId !== undefined ? model.contactId.toString() : "")
                    width: ListView.view.width
                    checkable: false
                    checked: dialog.chosen(model.contactId)
                    title: model.contactName !== undefined ? model.contactName : ""
                    subtitle: model.contactCompanyName !== undefined ? model.contactCompanyName : ""
                    avatarText: title
                    avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
                    onClicked: dialog.toggle(model.contactId)
                }
            }
            ViewPlaceholder {
                objectName: "newChatMembers.nothingFound"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                visible: list.count === 0
                imageSource: header.searchText !== "" ? (Theme.images.nothingFound || "")
                                                      : (Theme.images.contactListEmpty || "")
                imageSourceSize: Qt.size(136, 136)
                text: header.searchText !== "" ? qsTr("Not found") : qsTr("You don't have any contacts")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: "newChatMembers.cancel"
                Layout.fillWidth: true
                role: Style.RoleMirrored
                text: qsTr("Cancel")
                onClicked: dialog.tryGoBack()
            }
            Button {
                objectName: "newChatMembers.create"
                Layout.fillWidth: true
                text: qsTr("Create")
                enabled: dialog.count > 1
                onClicked: dialog.createClicked()
            }
        }
    }
}
