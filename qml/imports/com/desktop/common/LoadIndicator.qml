import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The load state of an attachment over its thumbnail, or over the theme's attachment background
// with the file type while there is none: in progress a shade shrinking from the top, a bar from
// the bottom and the rounded percentage; other states show their icon.
Item {
    id: indicator

    enum Status {
        Invalid,
        Error,
        AvailableForDownload,
        Downloading,
        AvailableForUpload,
        Uploading,
        ReadyToImport,
        Importing,
        Exporting,
        Ready,
        Paused,
        StatusCount
    }

    property int status: LoadIndicator.Status.Invalid
    property real progress: 0
    property bool showPercentageOnReady: false
    property bool showTextOnError: false
    property url thumbnail
    property string fileName
    property color decorationColor: Style.mainThemeColor
    property string decorationColorMapping

    // Progress for drawing: 0..1, NaN as 0.
    readonly property real drawnProgress: isNaN(progress) ? 0 : Math.max(0, Math.min(1, progress))
    readonly property string percentageText: Math.round(drawnProgress * 100) + "%"
    readonly property bool thumbnailShown: thumbnailImage.status === Image.Ready
    readonly property string iconSource: state === "availableForDownload" || state === "paused"
                                         ? Theme.images.attachmentDownloadIcon || ""
                                         : state === "error" ? Theme.images.attachmentCancelIcon || "" : ""

    function visualState(status) {
        switch (status) {
        case LoadIndicator.Status.Downloading:
        case LoadIndicator.Status.Uploading:
        case LoadIndicator.Status.Exporting:
        case LoadIndicator.Status.Importing:
            return "inProgress"
        case LoadIndicator.Status.Ready:
            return showPercentageOnReady ? "inProgress" : "ready"
        case LoadIndicator.Status.ReadyToImport:
            return "ready"
        case LoadIndicator.Status.AvailableForDownload:
            return "availableForDownload"
        case LoadIndicator.Status.AvailableForUpload:
            return "availableForUpload"
        case LoadIndicator.Status.Paused:
            return "paused"
        case LoadIndicator.Status.Error:
            return "error"
        default:
            return "invalid"
        }
    }

    state: visualState(status)
    implicitWidth: Style.icon48Width
    implicitHeight: Style.icon48Width

    Image {
        anchors.fill: parent
        visible: !indicator.thumbnailShown
        source: Theme.getImageWithMappedColors("attachmentBackground", indicator.decorationColorMapping)
        sourceSize: Qt.size(width, height)
    }
    Text {
        objectName: "loadIndicator.fileType"
        anchors.centerIn: parent
        width: parent.width - 2 * Style.extraSmallPadding
        visible: !indicator.thumbnailShown && indicator.state !== "inProgress" && indicator.iconSource === ""
        text: AppUtils.getContentFileType(indicator.fileName).toLowerCase()
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        font.bold: true
        color: Style.mainTextHintColor
    }
    Image {
        id: thumbnailImage
        anchors.fill: parent
        source: indicator.thumbnail
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    Rectangle {
        objectName: "loadIndicator.cover"
        radius: Style.smallRadius
        visible: indicator.state === "inProgress"
        y: indicator.drawnProgress * parent.height
        width: parent.width
        height: parent.height - y
        color: Style.mainBackgroundColor
        opacity: indicator.thumbnailShown ? 0.7 : 0.4
    }
    Rectangle {
        objectName: "loadIndicator.bar"
        visible: indicator.state === "inProgress"
        anchors.bottom: parent.bottom
        width: parent.width
        height: indicator.drawnProgress * parent.height
        radius: Style.smallRadius
        color: indicator.decorationColor
        opacity: 0.3
    }
    Rectangle {
        objectName: "loadIndicator.icon"
        anchors.centerIn: parent
        width: Style.icon32Width
        height: width
        radius: width / 2
        visible: indicator.iconSource !== ""
        color: indicator.decorationColor
        Image {
            anchors.centerIn: parent
            source: indicator.iconSource
            sourceSize: Style.icon20Size
        }
    }
    Text {
        objectName: "loadIndicator.percentage"
        anchors.centerIn: parent
        visible: indicator.state === "inProgress" || (indicator.state === "invalid" && indicator.showTextOnError)
        text: indicator.percentageText
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        font.bold: true
        color: Style.mainTextColor
    }
}
