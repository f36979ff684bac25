import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "qrc:/qml/MainWindow/ContactDetailsComponents"

// The user's own profile: the avatar and name, the credential and company (a click copies either),
// and the own-contact actions. "Edit" and "Logout" are the main window's to answer, which opens the
// profile editor and the logout confirmation.
StackableDialog {
    id: dialog
    objectName: "profile.dialog"
    title: qsTr("Profile")

    // The profile presenter unless a test gives a stand-in.
    property var profile: ProfilePresenter
    property var contact: ContactDetailsPresenter { contactId: dialog.profile.contactId }
    readonly property string companyName: contact.detailsInfo.companyName || ""
    signal showToast(string text)
    signal editProfile()
    signal logout()
    // The main window opens the devices while online, else says there is no connection.
    signal openDevices()

    function copy(text) {
        Clipboard.content = text
        showToast(qsTr("Copied to buffer"))
    }

    detailsMenu: Menu {
        MenuItem {
            objectName: "profile.edit"
            text: qsTr("Edit")
            onTriggered: dialog.editProfile()
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        ContactInfo {
            objectName: "profile.info"
            Layout.fillWidth: true
            avatarUrl: dialog.contact.avatarUrl
            avatarText: dialog.contact.displayName
            title: dialog.contact.displayName
        }
        SectionTitle {
            Layout.fillWidth: true
            visible: dialog.profile.credential !== "" || dialog.companyName !== ""
            text: qsTr("Information")
        }
        ProfileInfoRow {
            id: credential
            objectName: "profile.credential"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.profile.credential
            onClicked: dialog.copy(text)
        }
        ProfileInfoRow {
            id: company
            objectName: "profile.company"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.companyName
            onClicked: dialog.copy(text)
        }
        SectionTitle {
            Layout.fillWidth: true
            text: qsTr("Details")
        }
        SelfContactActions {
            Layout.fillWidth: true
            onOpenDevices: dialog.openDevices()
            onLogout: dialog.logout()
        }
    }
}
