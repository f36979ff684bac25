import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The chat list's header: the side-menu button and the chat-name search field. Focus given to the
// header goes to the field.
FocusScope {
    id: header
    objectName: "chatsPanel.header"

    property alias searchText: searchField.text
    signal openSideMenu()
    signal tryAcceptSearch()

    function closeGlobalSearch() {
        searchField.clear()
    }

    implicitHeight: Theme.pageHeaderBaseHeight

    Rectangle {
        anchors.fill: parent
        color: Style.mainBackgroundColor
    }

    IconButton {
        id: sideMenuButton
        objectName: "chatsPanel.sideMenuButton"
        anchors.left: parent.left
        anchors.leftMargin: Style.normalPadding
        anchors.verticalCenter: parent.verticalCenter
        iconName: "sideMenu"
        onClicked: header.openSideMenu()
    }

    SearchField {
        id: searchField
        objectName: "chatsPanel.searchField"
        focus: true
        anchors.left: sideMenuButton.right
        anchors.leftMargin: Style.mediumPadding
        anchors.right: parent.right
        anchors.rightMargin: Style.normalPadding
        anchors.verticalCenter: parent.verticalCenter
        placeholderText: qsTr("Chat search")
        Keys.onEscapePressed: header.closeGlobalSearch()
        Keys.onReturnPressed: header.tryAcceptSearch()
        Keys.onEnterPressed: header.tryAcceptSearch()

        // The field filters the chats the user has; it finds nobody new.
        ToolTip {
            objectName: "chatsPanel.searchHint"
            y: searchField.height + 3
            delay: 600
            visible: searchField.hovered && searchField.text === ""
            text: qsTr("Finds your chats by their name. New people are found in Contacts.")
        }
    }

    HorizontalLine {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
