import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The open chat's header: avatar, name and a detail line, and a busy bar along its bottom while the
// timeline loads. The name is another user's choice, so it is plain text.
WorkspaceHeaderBackground {
    id: header

    property var chatId
    property string title
    property string avatarText
    property url avatarUrl
    property string detailText
    property bool busy: false
    // A single chat with someone neither in the contact list nor blocked: offer both.
    property bool chatWithUnknownContact: false
    // The search button shows for a chat that can be searched, highlighted while its search is open.
    property bool canSearch: false
    property bool searchActive: false
    // A channel's or comment chat's menu (join, notifications) behind the menu button, which asks
    // the page for it: the page makes the menu the first time.
    property bool hasDetailsMenu: false
    // The phone button shows for a chat that can be called.
    property bool callsAvailable: false

    signal clicked()
    signal addContact()
    signal blockContact()
    signal startSearch()
    signal startCall()
    signal detailsMenuRequested(Item button)

    implicitWidth: 240
    implicitHeight: 72

    TapHandler { onTapped: header.clicked() }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.largePadding
        anchors.rightMargin: Style.largePadding
        spacing: Style.mediumPadding
        Avatar {
            size: Avatar.Size.Medium
            text: header.avatarText
            url: header.avatarUrl
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "chatWorkspaceHeader.title"
                Layout.fillWidth: true
                text: header.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Style.fontSizeMedium
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: header.detailText
                textFormat: Text.PlainText
                font.pixelSize: Style.fontSizeExtraSmall
                color: Style.secondaryTextColor
                elide: Text.ElideRight
            }
        }
        TextButton {
            objectName: "chatWorkspaceHeader.add"
            visible: header.chatWithUnknownContact
            text: qsTr("Add")
            onClicked: header.addContact()
        }
        TextButton {
            id: blockButton
            objectName: "chatWorkspaceHeader.block"
            visible: header.chatWithUnknownContact
            text: qsTr("Block")
            contentItem: Text {
                text: blockButton.text
                font: blockButton.font
                color: Style.destructiveActionTextColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: header.blockContact()
        }
        IconButton {
            objectName: "chatWorkspaceHeader.callButton"
            visible: header.callsAvailable
            iconName: "action-call"
            activated: hovered
            onClicked: header.startCall()
        }
        IconButton {
            objectName: "chatWorkspaceHeader.searchButton"
            visible: header.canSearch
            iconName: "search"
            activated: header.searchActive
            onClicked: header.startSearch()
        }
        ToolButton {
            id: detailsButton
            objectName: "chatWorkspaceHeader.details"
            visible: header.hasDetailsMenu
            iconName: "moreActions"
            onClicked: header.detailsMenuRequested(detailsButton)
        }
    }

    IndeterminateProgressBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: header.busy
    }
}
