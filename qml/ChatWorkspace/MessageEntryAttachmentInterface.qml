import QtQuick 2.12
import com.desktop.project 1.0

// What every file bubble shares: the file's data from the entry's content map, what its transfer
// state allows in the context menu, and the two signals a click gives the row.
MessageDelegate {
    id: attachmentDelegate

    property url thumbnailUrl
    property string fileName
    property var fileSize: 0
    property int fileContentState: MessageEntry.ContentAbsent
    property real fileProgress: 0
    readonly property int progressPercent: Math.round(Math.max(0, Math.min(1, Number(fileProgress) || 0)) * 100)
    readonly property bool transferRunning: fileContentState === MessageEntry.ContentUploading
                                            || fileContentState === MessageEntry.ContentDownloading
                                            || fileContentState === MessageEntry.ContentExporting
                                            || fileContentState === MessageEntry.ContentImporting

    signal attachmentClicked()
    signal toggleAttachmentDownload()

    // Outside selection mode a click on the file is the file's; in it, the bubble's.
    function fileClicked() {
        if (selectionMode)
            click(Qt.LeftButton)
        else
            attachmentClicked()
    }

    forwardEnabled: fileContentState === MessageEntry.ContentExporting
                    || fileContentState === MessageEntry.ContentAvailable
    deleteEnabled: !transferRunning
    saveEnabled: fileContentState === MessageEntry.ContentAvailable
}
