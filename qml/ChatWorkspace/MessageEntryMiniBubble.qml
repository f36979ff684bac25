import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0

// An invitation to a chat or channel: the chat's avatar, its name (the short link until the chat's
// data has come) with an arrow, and a line of its description. Following it opens the internal link
// when there is one, else the short link. The name is the chat's owner's choice: plain text.
MessageDelegate {
    id: cardDelegate

    property string chatDisplayName
    property string chatDescription
    property string shortUrl
    property string internalUrl
    property url avatarUrl
    readonly property string shownName: chatDisplayName !== "" ? chatDisplayName : shortUrl

    updateOnLoad: true
    minimumWidth: 200
    resultWidth: Math.min(availableWidth - 2 * paddings,
                          Math.max(cardRow.implicitWidth, senderName.visible ? senderName.implicitWidth : 0,
                                   deliveryItemAdvance, 200))
    linkToCopy: shortUrl
    copyImplementation: function(selectionOnly) {
        if (!selectionOnly)
            Clipboard.content = cardDelegate.shortUrl
    }

    function follow() {
        if (selectionMode)
            click()
        else
            openLink(internalUrl !== "" ? internalUrl : shortUrl)
    }

    SenderName {
        id: senderName
        width: parent.width
        text: cardDelegate.sender
        messageStyle: cardDelegate.messageStyle
        onClicked: if (cardDelegate.senderPresenter)
                       cardDelegate.openContactDetails(cardDelegate.senderPresenter.contactId)
    }
    RowLayout {
        id: cardRow
        width: parent.width
        spacing: Style.smallPadding
        Item {
            Layout.preferredWidth: avatar.width
            Layout.preferredHeight: avatar.height
            Avatar {
                id: avatar
                objectName: "messageEntryMiniBubble.avatar"
                size: Avatar.Size.Medium
                text: cardDelegate.chatDisplayName
                url: cardDelegate.avatarUrl
                generationEnabled: cardDelegate.chatDisplayName !== ""
            }
            // Until the chat's picture has come: a link on a faint square.
            Rectangle {
                anchors.fill: avatar
                visible: !avatar.imageShown && cardDelegate.chatDisplayName === ""
                radius: width / 2
                color: cardDelegate.messageStyle.decorationColor
                opacity: 0.5
            }
            ThemeImage {
                anchors.centerIn: avatar
                visible: !avatar.imageShown && cardDelegate.chatDisplayName === ""
                imageName: "link24"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: Style.smallPadding
                Text {
                    objectName: "messageEntryMiniBubble.name"
                    Layout.fillWidth: true
                    text: cardDelegate.shownName
                    textFormat: Text.PlainText
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeSmall
                    font.bold: true
                    elide: Text.ElideRight
                    color: Style.mainTextColor
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: cardDelegate.follow()
                    }
                }
                ThemeImage {
                    objectName: "messageEntryMiniBubble.arrow"
                    imageName: cardDelegate.messageStyle.arrowRightIconName
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: Qt.PointingHandCursor
                        onClicked: cardDelegate.follow()
                    }
                }
            }
            Text {
                objectName: "messageEntryMiniBubble.description"
                Layout.fillWidth: true
                visible: cardDelegate.chatDescription !== ""
                text: cardDelegate.chatDescription
                textFormat: Text.PlainText
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeSmall
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Style.mainTextColor
            }
        }
    }
    Item { width: 1; height: Style.icon14Size.height }
}
