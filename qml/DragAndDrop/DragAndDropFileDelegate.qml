import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0

// One file of the send dialog: its name, size and copy state, and a close button while hovered.
MouseArea {
    id: row

    property url fileUrl
    property string fileName
    property string fileSize
    property string fileExtension
    property var chatId: 0
    property var senderId: 0
    property bool importAsImage: false
    property bool isSending: false
    readonly property alias presenter: importPresenter
    readonly property int fileState: Number(importPresenter.fileState)

    signal fileImported(bool error, string containerPath)
    signal removeRequested()

    function startFileImportToDirectory() { importPresenter.startImportFileToDirectory() }
    function startImportBytesAsFile(data, name) { importPresenter.startImportBytesAsFile(data, name) }
    function cancelImport() { importPresenter.cancelImportFile() }

    hoverEnabled: true
    implicitHeight: 74

    ImportFilePresenter {
        id: importPresenter
        destinationChatId: row.chatId
        fileOwnerId: row.senderId
        sourceFileUrl: row.fileUrl
        importAsImage: row.importAsImage
        onFileStateChanged: {
            var value = Number(state)
            if (value === MessageEntry.ContentDownloadError || value === MessageEntry.ContentError)
                row.fileImported(true, "")
        }
        onFinished: row.fileImported(false, containerFilePath)
    }

    RowLayout {
        anchors.fill: parent
        spacing: Style.normalPadding

        LoadIndicator {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            fileName: row.fileName
            status: row.fileState === MessageEntry.ContentError ? LoadIndicator.Status.Error
                  : row.fileState === MessageEntry.ContentImporting ? LoadIndicator.Status.Importing
                  : row.fileState === MessageEntry.ContentAvailable ? LoadIndicator.Status.Ready
                  : LoadIndicator.Status.ReadyToImport
            showPercentageOnReady: row.isSending
            progress: row.isSending && importPresenter.fileProgress === 0 ? 0.01 : importPresenter.fileProgress
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            NormalText {
                objectName: "dragAndDropFileDelegate.name"
                Layout.fillWidth: true
                text: row.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Row {
                HintText {
                    text: row.fileSize
                    textFormat: Text.PlainText
                }
                HintText {
                    objectName: "dragAndDropFileDelegate.state"
                    visible: text !== ""
                    color: row.fileState === MessageEntry.ContentError ? Style.informativeRedColor
                                                                       : Style.mainTextHintColor
                    text: row.fileState === MessageEntry.ContentError ? " ∙ " + qsTr("Error")
                        : row.fileState === MessageEntry.ContentImporting ? " ∙ " + qsTr("Encryption") : ""
                }
            }
        }
        ToolButton {
            objectName: "dragAndDropFileDelegate.close"
            opacity: row.containsMouse && !row.isSending ? 1 : 0
            enabled: !row.isSending
            iconName: "close"
            onClicked: row.removeRequested()
        }
    }
}
