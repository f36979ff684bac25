import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// The bubble every message row is drawn in: its width rules, the background by direction and
// selection, the delivery info at the bottom right, clicks and the highlight. A delegate puts its
// content into `content`. A timeline makes a screenful of these at once: the parts most rows never
// show (the sender's avatar, the comments line, the highlight) are made only when they are shown.
Item {
    id: delegate

    property var senderPresenter: null
    property string sender
    property bool edited: false
    property int direction: MessageEntry.Incoming
    property int deliveryStatus: MessageEntry.UnknownStatus
    property string text
    property var textEntitiesData
    property string textPreview
    property string textOriginal
    property string timestamp
    property bool displayed: false
    property bool wideMode: false
    property int wideModeMaxWidth: 0
    property bool replyEnabled: true
    // The comments line under the bubble, for posts that have a comments chat; the row asks for
    // their count once the delegate is loaded. A delegate that shows another object's data (a
    // card's chat) asks for its update when loaded.
    property bool commentsEnabled: false
    property bool updateOnLoad: false
    property bool commentsLoaded: false
    property int commentsCount: 0
    // The latest commentators as the footer draws them: names, or { text, url } objects.
    property var commentatorsIds: []
    property bool editEnabled: false
    property bool isForwarded: false
    property bool forwardEnabled: true
    property bool deleteEnabled: true
    // Whether the message has files the context menu's "Save as..." may save.
    property bool saveEnabled: false
    property bool selectionMode: false
    property bool isSelectable: true
    property bool selected: false
    property bool contextMenuVisible: false
    property var copyImplementation: null
    property string hoveredSelectedText
    property string linkToCopy
    property bool replyVisible: false
    property string replyText
    property string replySender
    property int replyType: MessageEntry.UnknownType
    property int constantWidth: 0
    property int minimumWidth: 100
    // The sender's avatar beside the bubble, shown where the sender's name is (groups).
    property bool senderAvatarVisible: false
    readonly property real bubbleOffset: senderAvatarVisible && senderAvatar ? senderAvatar.width + 4 : 0
    // Each made when it is first shown and kept, hidden, after.
    property Item senderAvatar: null
    property Item commentsFooter: null
    property Item highlightBand: null
    readonly property bool outgoing: direction === MessageEntry.Outgoing
    readonly property bool mirrored: outgoing && !wideMode
    readonly property int paddings: 8
    readonly property int horizontalMargin: Style.normalPadding
    readonly property real maximumWidth: constantWidth > 0 ? constantWidth
                                         : wideModeMaxWidth === 0 ? 0
                                         : wideModeMaxWidth - bubbleOffset - horizontalMargin
    readonly property real availableWidth: Math.min(maximumWidth > 0 ? maximumWidth : width,
                                                    Math.max(0.8 * width - bubbleOffset - horizontalMargin,
                                                             minimumWidth))
    property real resultWidth: constantWidth > 0 ? constantWidth - 2 * paddings : 0
    readonly property real deliveryItemAdvance: deliveryInfo.width + paddings
    readonly property MessageStyle messageStyle: outgoing
        ? (selected ? Theme.outgoingSelectedMessageStyle : Theme.outgoingMessageStyle)
        : (selected ? Theme.incomingSelectedMessageStyle : Theme.incomingMessageStyle)
    default property alias content: contentColumn.data
    readonly property alias contentColumn: contentColumn

    signal messageClicked(int button)
    signal replySelected()
    signal editSelected()
    signal openLink(string link)
    signal deleteMessage()
    signal selectMessage()
    signal deselectMessage()
    signal clearSelection()
    signal goToRepliedMessage()
    signal openContactDetails(var contactId)
    signal contextMenuRequested()
    signal messageForwarded()
    signal forwardToPrivateMessages()
    signal commentsChatRequested()

    function copy() { if (copyImplementation) copyImplementation(false) }
    function copySelection() { if (copyImplementation) copyImplementation(true) }
    function highlight() {
        if (!highlightBand)
            highlightBand = highlightComponent.createObject(delegate)
        highlightBand.restart()
    }
    function makeShownParts() {
        if (senderAvatarVisible && !senderAvatar)
            senderAvatar = senderAvatarComponent.createObject(delegate)
        if (commentsEnabled && !commentsFooter)
            commentsFooter = commentsFooterComponent.createObject(delegate)
    }
    function click(button) {
        console.log("MessageDelegate: sending messageClicked, buttons: " + (button === undefined ? "TAP" : button))
        forceActiveFocus()
        messageClicked(button === undefined ? Qt.LeftButton : button)
        if (button === Qt.RightButton)
            contextMenuRequested()
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: Math.max(bubble.height + (commentsFooter && commentsFooter.visible ? 4 + commentsFooter.height : 0),
                             senderAvatarVisible && senderAvatar ? senderAvatar.height : 0)
    Component.onCompleted: makeShownParts()
    onSenderAvatarVisibleChanged: makeShownParts()
    onCommentsEnabledChanged: makeShownParts()

    // Under the bubble.
    Component {
        id: highlightComponent
        Rectangle {
            id: highlightRectangle
            objectName: "messageDelegate.highlight"
            function restart() { highlightAnimation.restart() }
            z: -1
            anchors.fill: parent
            anchors.topMargin: -2
            anchors.bottomMargin: -3
            color: Theme.messageHighlightColor
            opacity: 0
            SequentialAnimation {
                id: highlightAnimation
                PropertyAction { target: highlightRectangle; property: "opacity"; value: 1 }
                PauseAnimation { duration: 1000 }
                NumberAnimation { target: highlightRectangle; property: "opacity"; to: 0; duration: 1000
                                  easing.type: Easing.OutCubic }
            }
        }
    }

    Component {
        id: senderAvatarComponent
        Avatar {
            objectName: "messageDelegate.senderAvatar"
            visible: delegate.senderAvatarVisible
            size: Avatar.Size.Small
            x: delegate.mirrored ? delegate.width - width - delegate.horizontalMargin : delegate.horizontalMargin
            text: delegate.senderPresenter ? delegate.senderPresenter.displayName : ""
            url: delegate.senderPresenter ? delegate.senderPresenter.avatarUrl : ""
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: if (delegate.senderPresenter) delegate.openContactDetails(delegate.senderPresenter.contactId)
            }
        }
    }

    MessageBubbleBackground {
        id: bubble
        messageStyle: delegate.messageStyle
        x: delegate.mirrored ? delegate.width - width - delegate.horizontalMargin - delegate.bubbleOffset
                             : delegate.horizontalMargin + delegate.bubbleOffset
        width: Math.max(delegate.resultWidth, deliveryInfo.width) + 2 * delegate.paddings
        height: contentColumn.height + 2 * delegate.paddings

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: delegate.click(mouse.button)
            onDoubleClicked: if (!delegate.selectionMode && delegate.replyEnabled) delegate.replySelected()
        }

        Column {
            id: contentColumn
            x: delegate.paddings
            y: delegate.paddings
            width: delegate.resultWidth
            spacing: delegate.paddings
        }

        MessageDeliveryInfo {
            id: deliveryInfo
            objectName: "messageDelegate.deliveryInfo"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: delegate.paddings
            anchors.bottomMargin: delegate.paddings
            timeText: (delegate.edited ? qsTr("edited") + " " : "") + delegate.timestamp
            status: ["", "uploaded", "delivered", "read", "uploading", "error"][delegate.deliveryStatus] || ""
            outgoing: delegate.outgoing
            selected: delegate.selected
            messageStyle: delegate.messageStyle
        }

        // Over the whole bubble, a picture's too: the selected messages stand apart at a glance.
        Rectangle {
            objectName: "messageDelegate.selectionCover"
            anchors.fill: parent
            visible: delegate.selected && delegate.isSelectable
            radius: delegate.messageStyle.backgroundRadius
            color: Style.messageSelectionColor
            opacity: 0.5
        }
    }

    Component {
        id: commentsFooterComponent
        MessageCommentsFooter {
            objectName: "messageDelegate.comments"
            visible: delegate.commentsEnabled
            x: bubble.x
            y: bubble.height + 4
            width: Math.max(bubble.width, implicitWidth)
            loading: !delegate.commentsLoaded
            commentsCount: delegate.commentsCount
            commentators: delegate.commentatorsIds || []
            onClicked: delegate.commentsChatRequested()
        }
    }

    // In selection mode a click anywhere on the row picks or drops the message, above the text,
    // which would take it for selecting words (and above the parts made later).
    MouseArea {
        objectName: "messageDelegate.selectionArea"
        z: 1
        anchors.fill: parent
        enabled: delegate.selectionMode && delegate.isSelectable
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: delegate.click(mouse.button)
    }
}
