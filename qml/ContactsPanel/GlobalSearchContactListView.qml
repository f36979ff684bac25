import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The contacts a search on the server found: under a "Global search" title and a line, one row a
// contact with its avatar, name and credential as plain text; a row's information button asks for
// the contact's details. The contacts dialog shows it without the header and with rows of its own.
ListView {
    id: view

    property bool headerShown: true

    signal contactInfoClicked(var contactId)

    implicitHeight: contentHeight
    interactive: false
    header: headerShown ? searchHeader : null

    Component {
        id: searchHeader
        ColumnLayout {
            width: ListView.view ? ListView.view.width : 0
            spacing: Style.smallPadding
            SectionTitle {
                objectName: "globalSearchContactListView.title"
                Layout.fillWidth: true
                Layout.leftMargin: Style.normalPadding
                Layout.topMargin: Style.smallPadding
                text: qsTr("Global search")
            }
            HorizontalLine {
                Layout.fillWidth: true
            }
        }
    }

    delegate: MediumEntryDelegate {
        id: row
        readonly property var contactId: model.contactId
        objectName: "globalSearchContactListView.row"
        width: ListView.view.width
        title: model.contactName !== undefined ? model.contactName : ""
        avatarText: title
        avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
        detail: model.contactCredentials !== undefined ? model.contactCredentials : ""
        trailing: Component {
            IconButton {
                objectName: "globalSearchContactListView.info"
                iconName: "info20"
                onClicked: view.contactInfoClicked(row.contactId)
            }
        }
    }
}
