import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The user's contacts and the server's search, under one search field: the contacts the text
// matches and, below them in the same scrolling area, the user the server finds by that login,
// phone number or e-mail address. A contact both would show is listed among the found ones only.
// Escape clears the field, or closes the dialog when the field is empty. Items carry objectNames
// "contactsDialog.<item>".
StackableDialog {
    id: dialog
    objectName: "contactsDialog.dialog"

    // The contacts shown; the dialog's own unless the opener gives one.
    property var contactListModel: ownContactListModel
    // The main window's current contact, highlighted in the list.
    property var currentContactId: 0
    property string filterString
    // The found contacts' ids, which the contact list leaves out.
    property var foundIds: []
    readonly property int foundCount: foundIds.length
    readonly property alias searchPresenter: searchPresenter
    signal openContact(var contactId)

    title: qsTr("Contacts")
    // While the field has the focus its own Escape rule holds.
    closePolicy: searchField.activeFocus ? T.Popup.CloseOnPressOutside
                                         : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: searchField.forceActiveFocus()

    function readFoundIds() {
        var model = searchPresenter.searchResultModel
        var ids = []
        for (var row = 0; row < model.rowCount(); ++row)
            ids.push(model.data(model.index(row, 0), ContactListModelRoles.ContactIdRole))
        foundIds = ids
    }

    ContactListModel {
        id: ownContactListModel
    }
    ContactSearchPresenter {
        id: searchPresenter
        credentials: dialog.filterString
    }
    Connections {
        target: searchPresenter.searchResultModel
        function onRowsInserted() { dialog.readFoundIds() }
        function onRowsRemoved() { dialog.readFoundIds() }
        function onModelReset() { dialog.readFoundIds() }
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        SearchField {
            id: searchField
            objectName: "contactsDialog.searchField"
            Layout.fillWidth: true
            focus: true
            // Contacts by their name; anybody else only by the whole of one credential.
            placeholderText: qsTr("Name, or exact login, phone or e-mail")
            Component.onCompleted: text = dialog.filterString
            onTextChanged: {
                dialog.filterString = text
                // Whatever the list was scrolled to, the new text's rows start at the top.
                contacts.positionViewAtBeginning()
            }
            Keys.onEscapePressed: {
                if (text !== "")
                    clear()
                else
                    dialog.tryClose()
            }
        }
        HorizontalLine {
            objectName: "contactsDialog.line"
            Layout.fillWidth: true
            opacity: contacts.contentY > contacts.originY ? 1 : 0
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.max(300, contacts.contentHeight)

            ContactListView {
                id: contacts
                objectName: "contactsDialog.contacts"
                anchors.fill: parent
                contactListModel: dialog.contactListModel
                filterString: dialog.filterString
                ignoredIds: dialog.foundIds
                currentContactId: dialog.currentContactId
                onContactOpenChatClicked: dialog.openContact(contactId)
                onContactInfoClicked: dialog.openContact(contactId)

                // The found contacts scroll with the list, under its last row.
                footer: GlobalSearchContactListView {
                    id: found
                    objectName: "contactsDialog.found"
                    width: ListView.view ? ListView.view.width : 0
                    height: count > 0 ? implicitHeight : 0
                    visible: count > 0
                    headerShown: false
                    model: searchPresenter.searchResultModel
                    delegate: ContactRow {
                        objectName: "contactsDialog.foundRow." + (model.contactId !== undefined ? model.contactId.toString() : "")
                        width: ListView.view.width
                        contactId: model.contactId
                        name: model.contactName !== undefined ? model.contactName : ""
                        companyName: model.contactCompanyName !== undefined ? model.contactCompanyName : ""
                        contactAvatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
                        onClicked: dialog.openContact(contactId)
                        onInfoClicked: dialog.openContact(contactId)
                    }
                }
            }

            ViewPlaceholder {
                objectName: "contactsDialog.placeholder"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                readonly property bool noContacts: dialog.filterString === "" && contacts.count === 0
                readonly property bool nothingFound: dialog.filterString !== "" && contacts.count === 0
                                                     && dialog.foundCount === 0
                visible: noContacts || nothingFound
                imageSource: Theme.images.contactListEmpty || ""
                imageSourceSize: Theme.images.contactListEmptySize || Qt.size(136, 136)
                text: noContacts ? qsTr("You don't have any contacts") : searchPresenter.searchResult
            }
        }
    }
}
