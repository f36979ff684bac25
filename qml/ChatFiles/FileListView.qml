import QtQuick 2.12
import QtQml.Models 2.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The files of one chat under the search text, with their selection, the right-click menu and the
// delete confirmations. Items carry objectNames "filesAndMedia.<item>".
ListView {
    id: view
    objectName: "filesAndMedia.list"

    property string filterText
    property var chatId: 0
    property var sourceModel: null
    readonly property alias selectedIndexes: selection.selectedIndexes
    readonly property alias filteredModel: filtered
    readonly property var totalSize: { view.count; return filtered.totalSize() }
    readonly property bool isFileListViewWithoutFilterEmpty: filterText === "" && count === 0
    readonly property bool hasSelection: selection.hasSelection
    readonly property int selectedCount: selectedIndexes.length
    // Read by the rows' check boxes, so that they follow the selection.
    property int selectionVersion: 0

    signal contactInfoClicked(var contactId)
    signal saveAsRequested()
    signal deleteFile(var index)
    signal deleteFiles()

    implicitHeight: 600
    model: filtered

    // Several selected rows, or with fromFooter one, are saved as the selection; otherwise the
    // right-clicked row.
    function getSelectedFiles(fromFooter) {
        var selected = selection.selectedIndexes
        if (selected.length > 1 || (fromFooter && selected.length === 1))
            return filtered.filePathList(selected)
        return selection.currentIndex.valid ? filtered.filePathList([selection.currentIndex]) : []
    }
    function toggle(row) {
        selection.select(filtered.index(row, 0), ItemSelectionModel.Toggle)
    }
    function clearSelection() {
        selection.clearSelection()
    }
    // From the footer: the selection, after confirmation.
    function confirmDeleteSelection() {
        deleteConfirmation.deletesSelection = true
        deleteConfirmation.text = selectedCount > 1 ? qsTr("Are you sure you want to delete files?")
                                                    : qsTr("Are you sure you want to delete file?")
        deleteConfirmation.open()
    }

    FilteredFileInfoListModel {
        id: filtered
        sourceModel: view.sourceModel
        filterString: view.filterText
    }
    ItemSelectionModel {
        id: selection
        model: filtered
        onSelectionChanged: view.selectionVersion++
    }

    onDeleteFile: filtered.remove([index])
    onDeleteFiles: {
        filtered.remove(selection.selectedIndexes)
        selection.clearSelection()
    }

    delegate: ChatFileDelegate {
        id: row
        objectName: "filesAndMedia.row." + model.fileName
        width: ListView.view.width
        fileId: model.fileId
        fileName: model.fileName !== undefined ? model.fileName : ""
        fileSize: model.fileSize
        fileSuffix: model.fileSuffix !== undefined ? model.fileSuffix : ""
        fileThumbnailUrl: model.fileThumbnailUrl !== undefined ? model.fileThumbnailUrl : ""
        fileLastModified: model.fileLastModified
        fileInitiatorId: model.fileInitiatorId
        selectionActive: view.hasSelection
        checked: { view.selectionVersion; return selection.isSelected(filtered.index(index, 0)) }

        onClicked: {
            if (view.hasSelection) {
                view.toggle(index)
                return
            }
            if (AppUtils.isSupportedImage(fileName) || AppUtils.isSupportedMultimedia(fileName))
                AppLinkService.openMultimediaViewer(model.messageId, view.chatId, fileName)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: contextMenu.showFor(index, model.messageId)
        }
    }

    Menu {
        id: contextMenu
        objectName: "filesAndMedia.contextMenu"

        property int row: -1
        property var messageId: 0
        readonly property bool rowSelected: { view.selectionVersion; return row >= 0 && selection.isSelected(filtered.index(row, 0)) }

        // Wide enough for "Show the sender profile" with its icon, which the menu's own measure cuts.
        onAboutToShow: width = Math.max(width, 240)
        onOpened: width = Math.max(width, 240)

        function showFor(row, messageId) {
            contextMenu.row = row
            contextMenu.messageId = messageId
            selection.setCurrentIndex(filtered.index(row, 0), ItemSelectionModel.NoUpdate)
            popup()
        }

        MenuItem {
            objectName: "filesAndMedia.contextMenu.select"
            text: contextMenu.rowSelected ? qsTr("Deselect") : qsTr("Select")
            icon.name: "select20"
            onTriggered: view.toggle(contextMenu.row)
        }
        MenuItem {
            objectName: "filesAndMedia.contextMenu.senderProfile"
            text: qsTr("Show the sender profile")
            icon.name: "info20"
            visible: !view.hasSelection
            onTriggered: {
                var initiator = filtered.initiatorId(filtered.index(contextMenu.row, 0))
                if (initiator !== undefined && Number(initiator) !== 0)
                    view.contactInfoClicked(initiator)
            }
        }
        MenuItem {
            objectName: "filesAndMedia.contextMenu.saveAs"
            text: qsTr("Save as...")
            icon.name: "saveAs20"
            onTriggered: view.saveAsRequested()
        }
        MenuItem {
            objectName: "filesAndMedia.contextMenu.goToMessage"
            text: qsTr("Go to Message")
            icon.name: "goToMessage20"
            // A file that came with no message has none to go to.
            visible: Number(contextMenu.messageId) !== Number(AppUtils.invalidId)
            onTriggered: {
                var url = AppLinkService.makeMessageUrl(view.chatId, contextMenu.messageId)
                if (typeof AppLinkService.openLink === "function")
                    AppLinkService.openLink(url)
                else
                    console.warn("FileListView: no link opening yet for", url)
            }
        }
        MenuSeparator {}
        MenuItem {
            objectName: "filesAndMedia.contextMenu.delete"
            text: view.selectedCount > 1 ? qsTr("Delete selected") : qsTr("Delete")
            icon.name: "delete20"
            role: Style.RoleDestructive
            onTriggered: {
                deleteConfirmation.deletesSelection = view.selectedCount > 1
                deleteConfirmation.text = view.selectedCount > 1 ? qsTr("Are you sure you want to delete files?")
                                                                 : qsTr("Are you sure you want to delete file?")
                deleteConfirmation.open()
            }
        }
    }

    ConfirmationDialog {
        id: deleteConfirmation
        objectName: "filesAndMedia.deleteConfirmation"
        property bool deletesSelection: false
        acceptText: qsTr("Delete")
        acceptRole: Style.RoleDestructive
        onAccepted: {
            if (deletesSelection)
                view.deleteFiles()
            else if (selection.currentIndex.valid)
                view.deleteFile(selection.currentIndex)
        }
    }
}
