import QtQuick 2.12
import QtGraphicalEffects 1.12
import com.desktop.common 1.0
import com.desktop.controls 1.0
import com.desktop.project 1.0

// An image bubble: the picture in a rounded frame sized from the image's own size, its blurred
// thumbnail until the picture is ready, the load indicator while it waits or loads, and a chip
// with the progress or the file type and size while hovered, loading or failed.
MessageEntryAttachmentInterface {
    id: imageDelegate

    property url imageUrl
    property size imageSize: Qt.size(-1, -1)
    readonly property int maximumSide: 406
    readonly property int minimumSide: 150
    readonly property bool sizeKnown: imageSize.width > 0 && imageSize.height > 0
    readonly property real largerSide: Math.max(imageSize.width, imageSize.height)
    readonly property bool scaledDown: sizeKnown && largerSide >= maximumSide
    // The larger side of a scaled picture is the maximum itself, not a product that may fall short.
    readonly property real pictureWidth: !sizeKnown ? minimumSide : !scaledDown ? imageSize.width
                                         : imageSize.width >= imageSize.height ? maximumSide
                                         : imageSize.width * maximumSide / largerSide
    readonly property real pictureHeight: !sizeKnown ? minimumSide : !scaledDown ? imageSize.height
                                          : imageSize.height >= imageSize.width ? maximumSide
                                          : imageSize.height * maximumSide / largerSide
    readonly property real bubbleWidth: Math.max(minimumSide, pictureWidth)
    readonly property real bubbleHeight: Math.max(minimumSide, pictureHeight)
    readonly property bool pictureReady: picture.status === Image.Ready
    readonly property int indicatorStatus: {
        switch (fileContentState) {
        case MessageEntry.ContentAvailableForDownload: return LoadIndicator.Status.AvailableForDownload
        case MessageEntry.ContentDownloading: return LoadIndicator.Status.Downloading
        case MessageEntry.ContentImporting: return LoadIndicator.Status.Importing
        default: return LoadIndicator.Status.Ready
        }
    }
    readonly property string fileType: {
        var dot = fileName.lastIndexOf(".")
        return dot >= 0 && dot < fileName.length - 1 ? fileName.substring(dot + 1).toUpperCase() : qsTr("Image")
    }
    readonly property bool chipVisible: hover.containsMouse || transferRunning
                                        || deliveryStatus === MessageEntry.StatusError
    readonly property string chipText: (transferRunning ? progressPercent + "%" : fileType) + " · "
                                       + FormatUtils.formatFileSize(fileSize)

    // The bubble is the frame: its paddings are taken back by the frame below.
    constantWidth: bubbleWidth

    Item {
        width: imageDelegate.resultWidth
        height: imageDelegate.bubbleHeight - 2 * imageDelegate.paddings

        Rectangle {
            id: frame
            objectName: "messageEntryImage.frame"
            x: -imageDelegate.paddings + 2
            y: -imageDelegate.paddings + 2
            width: imageDelegate.bubbleWidth - 4
            height: imageDelegate.bubbleHeight - 4
            radius: 7
            color: "transparent"
            clip: true

            Image {
                id: thumbnail
                objectName: "messageEntryImage.thumbnail"
                anchors.centerIn: parent
                width: imageDelegate.pictureWidth
                height: imageDelegate.pictureHeight
                source: imageDelegate.thumbnailUrl
                fillMode: Image.PreserveAspectCrop
                visible: false
            }
            FastBlur {
                objectName: "messageEntryImage.blur"
                anchors.fill: thumbnail
                source: thumbnail
                radius: 20
                visible: !imageDelegate.pictureReady && thumbnail.status === Image.Ready
            }
            Image {
                id: picture
                objectName: "messageEntryImage.picture"
                anchors.centerIn: parent
                width: imageDelegate.pictureWidth
                height: imageDelegate.pictureHeight
                source: imageDelegate.imageUrl
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                visible: status === Image.Ready
            }
            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                onClicked: imageDelegate.fileClicked()
            }
            ImageLoadIndicator {
                objectName: "messageEntryImage.loadIndicator"
                anchors.centerIn: parent
                status: imageDelegate.indicatorStatus
                progress: imageDelegate.fileProgress
                MouseArea {
                    anchors.fill: parent
                    onClicked: imageDelegate.toggleAttachmentDownload()
                }
            }
            Rectangle {
                objectName: "messageEntryImage.chip"
                x: 8
                y: 8
                visible: imageDelegate.chipVisible
                width: chipLabel.implicitWidth + 12
                height: chipLabel.implicitHeight + 4
                radius: height / 2
                color: Style.mainModalDimmerColor
                Text {
                    id: chipLabel
                    objectName: "messageEntryImage.chipText"
                    anchors.centerIn: parent
                    text: imageDelegate.chipText
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeExtraSmall
                }
            }
        }
    }
}
