import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A row of the contact list: avatar, display name and credential on plain lines, and an online
// mark at its end.
MediumEntryDelegate {
    id: row

    property var contactId: 0
    property string displayName
    property string credential
    property bool online: false

    implicitWidth: Theme.chatEntryDelegateStyle.normalWidth
    title: displayName
    subtitle: credential
    trailing: online ? onlineMark : null

    Component {
        id: onlineMark
        Rectangle {
            objectName: "contactDelegate.online"
            implicitWidth: Style.extraSmallIconWidth
            implicitHeight: Style.extraSmallIconWidth
            radius: width / 2
            color: Style.informativeGreenColor
        }
    }
}
