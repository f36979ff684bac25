import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The menu that slides in from the left: the user's avatar, name, credential and whether the
// account is online, over the entries that open the main window's screens. Each entry closes the
// menu after it has acted; a click on the header opens the profile. The name and credential are
// the user's own text: one line each, shown as it stands.
Drawer {
    id: menu
    objectName: "mainWindow.sideMenu"

    // The profile presenter; the header stays empty without one.
    property var profilePresenter: null
    readonly property bool online: profilePresenter !== null
                                   && profilePresenter.connectionStatus === ProfilePresenter.Online

    signal openProfile()
    signal createGroup()
    signal createChannel()
    signal openContacts()
    signal openCalls()
    signal openFavorites()
    signal openSettings()

    // The entries, in the menu's order: objectName's last part, text, icon and the signal raised.
    readonly property var entries: [
        { name: "createGroup", text: qsTr("Create group"), icon: "group", raise: "createGroup" },
        { name: "createChannel", text: qsTr("Create channel"), icon: "channel", raise: "createChannel" },
        { name: "contacts", text: qsTr("Contacts"), icon: "contacts", raise: "openContacts" },
        { name: "calls", text: qsTr("Calls"), icon: "calls", raise: "openCalls" },
        { name: "favorites", text: qsTr("Favorites"), icon: "favorites", raise: "openFavorites" },
        { name: "settings", text: qsTr("Settings"), icon: "settings", raise: "openSettings" }
    ]

    function choose(signalName) {
        close()
        menu[signalName]()
    }

    width: 270
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    dragMargin: 0

    contentItem: ColumnLayout {
        spacing: 0

        ItemDelegate {
            id: header
            objectName: "mainWindow.sideMenu.header"
            Layout.fillWidth: true
            implicitHeight: Style.mediumEntryHeight + Style.normalPadding
            onClicked: menu.choose("openProfile")

            contentItem: RowLayout {
                spacing: Style.mediumPadding

                Item {
                    Layout.preferredWidth: avatar.width
                    Layout.preferredHeight: avatar.height
                    Avatar {
                        id: avatar
                        objectName: "mainWindow.sideMenu.avatar"
                        text: menu.profilePresenter ? menu.profilePresenter.displayName : ""
                        url: menu.profilePresenter ? menu.profilePresenter.avatarUrl : ""
                    }
                    Rectangle {
                        objectName: "mainWindow.sideMenu.onlineMark"
                        visible: menu.online
                        width: 12
                        height: 12
                        radius: 6
                        anchors.right: avatar.right
                        anchors.bottom: avatar.bottom
                        color: Style.informativeGreenColor
                        border.color: Style.mainBackgroundColor
                        border.width: 2
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    MediumText {
                        objectName: "mainWindow.sideMenu.name"
                        Layout.fillWidth: true
                        text: menu.profilePresenter ? menu.profilePresenter.displayName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                    }
                    HintText {
                        objectName: "mainWindow.sideMenu.credential"
                        Layout.fillWidth: true
                        text: menu.profilePresenter ? menu.profilePresenter.credential : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                        visible: text !== ""
                    }
                }
            }
        }
        HorizontalLine {
            Layout.fillWidth: true
        }
        Repeater {
            model: menu.entries
            SmallActionDelegate {
                objectName: "mainWindow.sideMenu." + modelData.name
                Layout.fillWidth: true
                text: modelData.text
                iconName: modelData.icon
                onClicked: menu.choose(modelData.raise)
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
