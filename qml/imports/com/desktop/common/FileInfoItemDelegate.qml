import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// A file row: its load indicator, the name on one plain line, the size and the action its content
// state offers ("Download", "Upload", "Cancel", "Open" or "Error").
ItemDelegate {
    id: delegate

    property string fileName
    property var fileSize: 0
    property int contentState: MessageEntry.ContentAbsent
    property real progress: 0
    property url thumbnail
    // A bubble names the state on a line of its own below the row, so it hides it here.
    property bool actionVisible: true

    signal actionRequested(int contentState)

    function actionText(state) {
        switch (state) {
        case MessageEntry.ContentAvailableForDownload:
            return qsTr("Download")
        case MessageEntry.ContentAvailableForUpload:
            return qsTr("Upload")
        case MessageEntry.ContentUploading:
        case MessageEntry.ContentExporting:
        case MessageEntry.ContentImporting:
        case MessageEntry.ContentDownloading:
            return qsTr("Cancel")
        case MessageEntry.ContentAvailable:
            return qsTr("Open")
        default:
            return qsTr("Error")
        }
    }

    function loadStatus(state) {
        switch (state) {
        case MessageEntry.ContentAvailableForDownload:
            return LoadIndicator.Status.AvailableForDownload
        case MessageEntry.ContentAvailableForUpload:
            return LoadIndicator.Status.AvailableForUpload
        case MessageEntry.ContentUploading:
            return LoadIndicator.Status.Uploading
        case MessageEntry.ContentExporting:
            return LoadIndicator.Status.Exporting
        case MessageEntry.ContentImporting:
            return LoadIndicator.Status.Importing
        case MessageEntry.ContentDownloading:
            return LoadIndicator.Status.Downloading
        case MessageEntry.ContentAvailable:
            return LoadIndicator.Status.Ready
        default:
            return LoadIndicator.Status.Error
        }
    }

    readonly property string actionLabel: actionText(contentState)

    implicitHeight: Style.mediumEntryHeight
    onClicked: actionRequested(contentState)

    contentItem: RowLayout {
        spacing: Style.mediumPadding
        LoadIndicator {
            Layout.alignment: Qt.AlignVCenter
            status: delegate.loadStatus(delegate.contentState)
            progress: delegate.progress
            fileName: delegate.fileName
            thumbnail: delegate.thumbnail
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "fileInfo.name"
                Layout.fillWidth: true
                text: delegate.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeSmall
                color: Style.mainTextColor
            }
            RowLayout {
                spacing: Style.smallPadding
                Text {
                    objectName: "fileInfo.size"
                    text: FormatUtils.formatFileSize(delegate.fileSize)
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeExtraSmall
                    color: Style.mainTextHintColor
                }
                Text {
                    objectName: "fileInfo.action"
                    visible: delegate.actionVisible
                    text: delegate.actionLabel
                    font.family: Style.fontFamily
                    font.pixelSize: Style.fontSizeExtraSmall
                    color: delegate.actionLabel === qsTr("Error") ? Style.informativeRedColor : Style.textButtonTextColor
                }
            }
        }
    }
}
