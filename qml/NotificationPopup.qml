import QtQuick 2.12
import QtGraphicalEffects 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.common 1.0

// The popup about one new message, in a window and an engine of its own: the chat's avatar and
// name, one line of the message, and a close button. A click anywhere else opens the chat; the
// popup closes by itself after ttlMsec. The notification system places it and reads its margins.
Item {
    id: popup
    objectName: "notificationPopup.root"

    property alias chatId: presenter.chatId
    property alias messageId: presenter.messageId
    property int ttlMsec: 5000
    readonly property int marginX: Style.mediumPadding
    readonly property int marginY: Style.mediumPadding
    readonly property int spacing: Style.smallPadding
    readonly property bool showSender: ApplicationSettings ? ApplicationSettings.showAuthorInNotification : true
    // The theme's current name; reading it makes the theme module write its values into Style.
    readonly property string themeName: Theme.theme
    readonly property alias presenter: presenter

    signal clicked()
    signal closeRequested()

    width: Theme.notificationStyle.popupWidth
    height: Theme.notificationStyle.popupHeight

    function activate() {
        if (presenter.callbackUrl !== "")
            AppLinkService.openLink(presenter.callbackUrl)
        else
            AppLinkService.resetMainView()
        popup.clicked()
        popup.closeRequested()
    }

    NotificationPresenter {
        id: presenter
    }

    Rectangle {
        objectName: "notificationPopup.background"
        anchors.fill: parent
        color: Style.mainBackgroundColor
        radius: Theme.notificationStyle.radius
        border.width: 1
        border.color: Theme.separatorColor
    }

    Item {
        id: avatar
        objectName: "notificationPopup.avatar"
        readonly property int side: 62
        readonly property url picture: popup.showSender ? presenter.chatAvatarUrl : Theme.images.appIcon
        readonly property bool pictureShown: avatarImage.status === Image.Ready
        width: side
        height: side
        anchors.left: parent.left
        anchors.leftMargin: Style.mediumPadding
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: !avatar.pictureShown
            color: presenter.chatName === ""
                   ? Theme.colorInvalid
                   : Theme.predefinedColors[AppUtils.getRandomIndex(presenter.chatName, Theme.predefinedColors.length)]

            Text {
                objectName: "notificationPopup.initials"
                anchors.fill: parent
                text: presenter.chatName === "" ? "" : FormatUtils.getInitialLetters(presenter.chatName)
                textFormat: Text.PlainText
                color: "#ffffff"
                font.family: Theme.avatarFontFamily
                font.bold: true
                font.pixelSize: 19
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Image {
            id: avatarImage
            objectName: "notificationPopup.avatarImage"
            anchors.fill: parent
            visible: avatar.pictureShown && !avatarMask.visible
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            sourceSize: Qt.size(avatar.side, avatar.side)
            // The provider cuts and rounds a chat's picture at the size asked for.
            source: avatar.picture.toString() === "" || !popup.showSender
                    ? avatar.picture
                    : AppUtils.addUrlQueryItem(AppUtils.addUrlQueryItem(avatar.picture, "width", String(avatar.side)),
                                               "radius", String(avatar.side / 2))
        }

        Rectangle {
            id: roundMask
            anchors.fill: parent
            radius: width / 2
            visible: false
        }

        OpacityMask {
            id: avatarMask
            anchors.fill: parent
            visible: avatar.pictureShown && !popup.showSender && GraphicsInfo.api !== GraphicsInfo.Software
            source: avatarImage
            maskSource: roundMask
        }
    }

    Text {
        id: title
        objectName: "notificationPopup.title"
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: closeButton.left
        anchors.rightMargin: 6
        text: popup.showSender ? presenter.chatName : Qt.application.displayName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeMedium
        font.bold: true
        color: Style.mainTextColor
    }

    MessageText {
        id: line
        objectName: "notificationPopup.text"
        anchors.left: title.left
        anchors.top: title.bottom
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 15
        enabled: false
        selectByMouse: false
        wrapMode: TextEdit.NoWrap
        clip: true
        messageText: presenter.messageText
        textEntitiesData: presenter.messageTextEntitiesData
        color: Style.secondaryTextColor
        font.pixelSize: 14
    }

    MouseArea {
        id: clickArea
        objectName: "notificationPopup.clickArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: popup.activate()
    }

    Image {
        id: closeButton
        objectName: "notificationPopup.close"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        width: Style.icon16Size.width
        height: Style.icon16Size.height
        sourceSize: Style.icon16Size
        source: closeArea.containsMouse ? Theme.images.close16Activated : Theme.images.close16

        MouseArea {
            id: closeArea
            objectName: "notificationPopup.closeArea"
            anchors.fill: parent
            anchors.margins: -4
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: popup.closeRequested()
        }
    }

    Timer {
        objectName: "notificationPopup.timer"
        interval: popup.ttlMsec
        running: true
        onTriggered: popup.closeRequested()
    }
}
