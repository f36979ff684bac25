import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A contact's row in the contact lists: 64 high without padding, the avatar with the name as its
// text, the name, and the company name as detail; an information button at its end. Names are
// other users' texts and shown as plain text.
MediumEntryDelegate {
    id: row

    property var contactId: 0
    property string name
    property string companyName
    property url contactAvatarUrl
    signal infoClicked(var contactId)

    implicitHeight: 64
    padding: 0
    horizontalPadding: 0
    title: name
    avatarText: name
    avatarUrl: contactAvatarUrl
    detail: companyName
    trailing: Component {
        IconButton {
            objectName: "contactRow.info"
            iconName: "info20"
            onClicked: row.infoClicked(row.contactId)
        }
    }
}
