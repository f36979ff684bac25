import QtQuick 2.12
import com.desktop.common 1.0
import com.desktop.controls 1.0
import com.desktop.project 1.0

// A file bubble: the optional text, the file row (thumbnail or icon, name, size, progress) and
// under it the state in bold. Names and states are drawn as the characters they are.
MessageEntryAttachmentInterface {
    id: fileDelegate

    readonly property string stateText: {
        switch (fileContentState) {
        case MessageEntry.ContentUploading: return qsTr("Uploading") + " " + progressPercent + "%"
        case MessageEntry.ContentDownloading: return qsTr("Downloading") + " " + progressPercent + "%"
        case MessageEntry.ContentExporting: return qsTr("Saving") + " " + progressPercent + "%"
        case MessageEntry.ContentImporting: return qsTr("Importing") + " " + progressPercent + "%"
        case MessageEntry.ContentAvailableForDownload: return qsTr("Download")
        case MessageEntry.ContentAvailableForUpload: return qsTr("Upload")
        case MessageEntry.ContentAvailable: return qsTr("Open")
        case MessageEntry.ContentCanceled: return qsTr("Canceled")
        default: return qsTr("Error")
        }
    }

    minimumWidth: 150
    resultWidth: Math.max(150, Math.min(406, availableWidth)) - 2 * paddings

    Label {
        objectName: "messageEntryAttachment.text"
        width: fileDelegate.resultWidth
        visible: fileDelegate.text.length > 0
        text: fileDelegate.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    FileInfoItemDelegate {
        objectName: "messageEntryAttachment.file"
        width: fileDelegate.resultWidth
        fileName: fileDelegate.fileName
        fileSize: fileDelegate.fileSize
        contentState: fileDelegate.fileContentState
        progress: fileDelegate.fileProgress
        thumbnail: fileDelegate.thumbnailUrl
        actionVisible: false
        onActionRequested: fileDelegate.fileClicked()
    }
    Label {
        objectName: "messageEntryAttachment.state"
        width: fileDelegate.resultWidth - fileDelegate.deliveryItemAdvance
        text: fileDelegate.stateText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        MouseArea {
            anchors.fill: parent
            onClicked: fileDelegate.fileClicked()
        }
    }
}
