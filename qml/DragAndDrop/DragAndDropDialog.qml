import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0

// The files (or the one picture) about to be sent into a chat: each row copies its file into the
// chat's container directory; once every row has reported, the copied ones are sent and the dialog
// closes. A row whose copy failed shows "Error" and is left out.
StackableDialog {
    id: dialog
    objectName: "dragAndDropDialog"

    property var urls: []
    property var imageData: ({})
    property var chatId: 0
    property var senderId: 0
    property bool isSending: false
    property bool sendAsImage: true
    property bool containsImages: false
    property color decorationBaseColor: Style.mainThemeColor
    property int delegateHeight: 74
    readonly property alias rowCount: rows.count

    signal startImport()
    signal importFinished()
    signal focusRequested()
    signal sendFile(string containerPath)
    signal sendImage(string containerPath)
    signal showError(string title, string description)

    function rebuild() {
        isSending = false
        containsImages = false
        rows.clear()
        for (var i = 0; i < urls.length; ++i) {
            var url = String(urls[i])
            var name = IoUtils.getFileName(url)
            rows.append({"url": url, "name": name, "size": FormatUtils.formatFileSize(IoUtils.getFileSize(url)),
                         "extension": AppUtils.getContentFileType(name), "containerPath": "",
                         "imported": false, "failed": false})
            if (AppUtils.isSupportedImage(url))
                containsImages = true
        }
    }
    // Sending copies the files first; the dialog closes once every row has reported.
    acceptEventHandler: function () {
        if (!isSending) {
            isSending = true
            startImport()
        }
        return false
    }
    // Away from the files goes only this dialog, not what it was opened over.
    closeEventHandler: function () { dialog.accept() }
    function rowImported(index, error, containerPath) {
        rows.setProperty(index, "failed", error)
        rows.setProperty(index, "containerPath", containerPath)
        rows.setProperty(index, "imported", true)
        for (var i = 0; i < rows.count; ++i) {
            if (!rows.get(i).imported)
                return
        }
        for (var j = 0; j < rows.count; ++j) {
            var row = rows.get(j)
            if (row.failed)
                continue
            if (sendAsImage && AppUtils.isSupportedImage(row.containerPath))
                sendImage(row.containerPath)
            else
                sendFile(row.containerPath)
        }
        importFinished()
        tryClose()
    }
    function removeRow(index) {
        var item = repeater.itemAt(index)
        if (item && item.item)
            item.item.cancelImport()
        var kept = []
        for (var i = 0; i < urls.length; ++i) {
            if (String(urls[i]) !== rows.get(index).url)
                kept.push(urls[i])
        }
        rows.remove(index)
        if (rows.count === 0)
            reject()
        else
            urls = kept
    }
    function addFiles(chosen) {
        var all = urls.slice()
        for (var i = 0; i < chosen.length; ++i) {
            if (all.map(String).indexOf(String(chosen[i])) < 0)
                all.push(chosen[i])
        }
        ShareHelper.input = all
        ShareHelper.accept()
        ShareHelper.removeFilesWithError()
        urls = ShareHelper.input
    }
    function clear() {
        urls = []
        chatId = 0
        senderId = 0
        isSending = false
    }

    title: qsTr("Send %n file(s)", "", rows.count)
    closePolicy: isSending ? T.Popup.CloseOnEscape : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)

    onUrlsChanged: rebuild()
    onImageDataChanged: {
        if (!imageData || !(Number(imageData.fileSize) > 0))
            return
        urls = []
        // ShareHelper hands the picture to the in-memory images under "share:" and its name.
        rows.append({"url": "image://" + AppUtils.getImageProviderName() + "/share:" + imageData.fileName,
                     "name": imageData.fileName, "size": FormatUtils.formatFileSize(imageData.fileSize),
                     "extension": AppUtils.getContentFileType(imageData.fileName), "containerPath": "",
                     "imported": false, "failed": false})
        containsImages = true
    }
    onAccepted: ShareHelper.clear()
    onRejected: {
        ShareHelper.clear()
        for (var i = 0; i < repeater.count; ++i) {
            var item = repeater.itemAt(i)
            if (item && item.item)
                item.item.cancelImport()
        }
    }
    onStartImport: {
        for (var i = 0; i < repeater.count; ++i) {
            var item = repeater.itemAt(i)
            if (!item || !item.item)
                continue
            if (dialog.urls.length > 0)
                item.item.startFileImportToDirectory()
            else
                item.item.startImportBytesAsFile(dialog.imageData.data, rows.get(i).name)
        }
    }

    ListModel { id: rows }

    FileDialogLoader {
        id: addChooser
        kind: "ChooseFileDialog"
        properties: ({ title: qsTr("Please choose files"), multiple: true, nameFilters: [qsTr("All Files (*)")],
                       startIn: "documents" })
        onAccepted: dialog.addFiles(item.files)
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Keys.onReturnPressed: dialog.tryAccept()
        Keys.onEnterPressed: dialog.tryAccept()

        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, dialog.delegateHeight * 5)
            contentHeight: column.implicitHeight
            clip: true
            Column {
                id: column
                width: parent.width
                Repeater {
                    id: repeater
                    model: rows
                    delegate: Loader {
                        id: rowLoader
                        width: column.width
                        height: dialog.delegateHeight
                        source: dialog.sendAsImage && AppUtils.isSupportedImage(model.url)
                                ? "DragAndDropImageDelegate.qml" : "DragAndDropFileDelegate.qml"
                        onLoaded: {
                            item.chatId = Qt.binding(function() { return dialog.chatId })
                            item.senderId = Qt.binding(function() { return dialog.senderId })
                            item.isSending = Qt.binding(function() { return dialog.isSending })
                            item.fileName = model.name
                            item.fileSize = model.size
                            item.fileExtension = model.extension
                            item.fileUrl = model.url
                        }
                        Connections {
                            target: rowLoader.item
                            function onFileImported(error, containerPath) {
                                dialog.rowImported(index, error, containerPath)
                            }
                            function onRemoveRequested() { dialog.removeRow(index) }
                        }
                    }
                }
            }
        }
        CheckBox {
            objectName: "dragAndDropDialog.compress"
            visible: dialog.containsImages
            enabled: !dialog.isSending
            text: qsTr("Compress images")
            checked: dialog.sendAsImage
            onToggled: dialog.sendAsImage = checked
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            ToolButton {
                objectName: "dragAndDropDialog.addFiles"
                iconName: "addFiles"
                enabled: !dialog.isSending && dialog.urls.length > 0
                onClicked: addChooser.openDialog()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "dragAndDropDialog.send"
                text: qsTr("Send")
                enabled: !dialog.isSending && rows.count > 0
                onClicked: dialog.tryAccept()
            }
        }
    }
}
