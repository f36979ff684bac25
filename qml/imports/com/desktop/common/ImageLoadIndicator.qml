import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The load state over an image: a dimmed round plate with a ring that fills as the image loads
// (a promised tenth before any progress), the download icon while it waits to be fetched and the
// cancel icon on error.
Item {
    id: indicator

    property int status: LoadIndicator.Status.Invalid
    property real progress: 0

    readonly property bool inProgress: status === LoadIndicator.Status.Downloading
                                       || status === LoadIndicator.Status.Uploading
                                       || status === LoadIndicator.Status.Exporting
                                       || status === LoadIndicator.Status.Importing

    implicitWidth: Style.icon48Width
    implicitHeight: Style.icon48Width
    visible: status !== LoadIndicator.Status.Ready && status !== LoadIndicator.Status.Invalid

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Style.mainModalDimmerColor
    }
    DonutProgressBar {
        objectName: "imageLoadIndicator.ring"
        anchors.fill: parent
        anchors.margins: Style.extraSmallPadding
        visible: indicator.inProgress
        color: Style.mainBackgroundColor
        progress: indicator.progress
        promisingAngle: 36
    }
    Image {
        anchors.centerIn: parent
        source: indicator.inProgress || indicator.status === LoadIndicator.Status.Error
                ? Theme.images.attachmentCancelIcon || "" : Theme.images.attachmentDownloadIcon || ""
        sourceSize: Style.icon20Size
    }
}
