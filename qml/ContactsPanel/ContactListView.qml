import QtQuick 2.12
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The user's contacts for a dialog: a contact list model shown through a filter of its own, in
// sections by the name's first character, the contact the main window shows highlighted. A row's
// click asks to open the chat with the contact, its information button the contact's details.
// Items carry objectNames "contactListView.<item>".
ListView {
    id: view
    objectName: "contactListView.view"

    property var contactListModel: null
    property string filterString
    property var ignoredIds: []
    // The main window's current contact; its row is highlighted.
    property var currentContactId: 0
    readonly property alias filteredModel: filtered
    signal contactOpenChatClicked(var contactId)
    signal contactInfoClicked(var contactId)

    function sameContact(a, b) {
        return a !== undefined && a !== null && b !== undefined && b !== null && a.toString() === b.toString()
    }

    FilteredContactListModel {
        id: filtered
        sourceModel: view.contactListModel
        filterString: view.filterString
        ignoredContactIds: view.ignoredIds
    }
    model: filtered

    section.property: "contactName"
    section.criteria: ViewSection.FirstCharacter
    section.delegate: Column {
        width: ListView.view ? ListView.view.width : 0
        topPadding: Style.smallPadding
        spacing: Style.smallPadding
        SectionTitle {
            objectName: "contactListView.section"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: section
        }
        HorizontalLine {
            width: parent.width
        }
    }

    delegate: ContactRow {
        objectName: "contactListView.row." + (model.contactId !== undefined ? model.contactId.toString() : "")
        width: ListView.view.width
        contactId: model.contactId
        name: model.contactName !== undefined ? model.contactName : ""
        companyName: model.contactCompanyName !== undefined ? model.contactCompanyName : ""
        contactAvatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
        highlighted: view.sameContact(model.contactId, view.currentContactId)
        onClicked: view.contactOpenChatClicked(contactId)
        onInfoClicked: view.contactInfoClicked(contactId)
    }
}
