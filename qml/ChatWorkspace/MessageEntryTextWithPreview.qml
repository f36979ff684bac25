import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0

// A text whose link the core resolved into a preview card: the picture the core delivered, the
// title with an arrow, and the description cut to three lines. Every text of the card is the link's
// page's choice and is shown as plain text. The preview's own image address is never fetched: the
// picture is the scaled copy that came with the message. Following the card (the picture, the
// title or the arrow) asks for the link only when it is a web page's.
MessageDelegate {
    id: previewDelegate

    property string title
    property string url
    property string descriptionText
    property int imageWidth: 0
    property int imageHeight: 0
    property url thumbnailUrl
    property bool canFollowLink: false
    property string commentsReferenceUrl
    readonly property bool imageShown: thumbnailUrl.toString() !== "" && picture.status !== Image.Error
    readonly property real cardWidth: availableWidth - 2 * paddings
    readonly property real arrowAdvance: arrow.visible ? arrow.width + Style.smallPadding : 0
    readonly property alias shownDescription: descriptionLabel.text

    signal followTheLink()

    sender: ""
    commentsEnabled: commentsReferenceUrl !== ""
    resultWidth: imageShown ? cardWidth
                            : Math.min(cardWidth, Math.max(titleText.implicitWidth + arrowAdvance, descriptionMetrics.advanceWidth,
                                                           messageText.implicitWidth, deliveryItemAdvance))
    linkToCopy: messageText.hoveredLink !== "" ? messageText.hoveredLink : url
    hoveredSelectedText: messageText.selectedText
    copyImplementation: function(selectionOnly) {
        if (messageText.selectedText !== "")
            messageText.copy()
        else if (!selectionOnly)
            Clipboard.content = previewDelegate.url
    }

    function follow() {
        if (selectionMode)
            click()
        else if (canFollowLink)
            followTheLink()
    }
    // Three lines of the card's width, the last one leaving room for the delivery time.
    function cutDescription() {
        descriptionLabel.text = descriptionMetrics.getWords(cardWidth, descriptionText, 3, deliveryItemAdvance)
    }

    onDescriptionTextChanged: Qt.callLater(cutDescription)
    onCardWidthChanged: Qt.callLater(cutDescription)
    onDeliveryItemAdvanceChanged: Qt.callLater(cutDescription)
    Component.onCompleted: cutDescription()

    MessageText {
        id: messageText
        objectName: "messageEntryTextWithPreview.text"
        width: parent.width
        visible: previewDelegate.textOriginal !== ""
        messageText: previewDelegate.textOriginal
        textEntitiesData: previewDelegate.textEntitiesData
        selectByMouse: !previewDelegate.selectionMode
        onLinkClicked: previewDelegate.openLink(link)
    }
    Rectangle {
        objectName: "messageEntryTextWithPreview.imageArea"
        visible: previewDelegate.imageShown
        width: parent.width
        height: width / 1.91
        radius: 2
        clip: true
        color: "transparent"
        Image {
            id: picture
            objectName: "messageEntryTextWithPreview.image"
            anchors.fill: parent
            source: previewDelegate.thumbnailUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: false
            cache: false
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: previewDelegate.canFollowLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: previewDelegate.follow()
        }
    }
    Row {
        id: titleRow
        objectName: "messageEntryTextWithPreview.titleRow"
        width: parent.width
        spacing: Style.smallPadding
        Text {
            id: titleText
            objectName: "messageEntryTextWithPreview.title"
            width: Math.min(implicitWidth, titleRow.width - previewDelegate.arrowAdvance)
            text: previewDelegate.title
            textFormat: Text.PlainText
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            font.bold: true
            lineHeight: 17
            lineHeightMode: Text.FixedHeight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Style.mainTextColor
            MouseArea {
                anchors.fill: parent
                cursorShape: previewDelegate.canFollowLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: previewDelegate.follow()
            }
        }
        ThemeImage {
            id: arrow
            objectName: "messageEntryTextWithPreview.arrow"
            visible: previewDelegate.canFollowLink
            anchors.verticalCenter: titleText.verticalCenter
            imageName: previewDelegate.messageStyle.arrowRightIconName
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                cursorShape: Qt.PointingHandCursor
                onClicked: previewDelegate.follow()
            }
        }
    }
    TextMetrics {
        id: descriptionMetrics
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeSmall
        text: previewDelegate.descriptionText
    }
    Text {
        id: descriptionLabel
        objectName: "messageEntryTextWithPreview.description"
        width: parent.width
        visible: text !== ""
        textFormat: Text.PlainText
        font: descriptionMetrics.font
        wrapMode: Text.NoWrap
        color: Style.mainTextColor
    }
    Item {
        width: 1
        height: Style.icon14Size.height
    }
}
