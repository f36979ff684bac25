import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0
import "qrc:/qml/ChatFiles" as ChatFiles

// The files screen in a program without a core: the sort menu disables the current order, the two
// placeholders, and saving several files into a folder that holds one of their names, which asks
// before anything is overwritten.
Item {
    id: root
    width: 800
    height: 800

    Component { id: sortMenuComponent; ChatFiles.FileSortMenu {} }
    Component { id: saveSetComponent; ChatFiles.FilesSaveDialogSet {} }
    SignalSpy { id: triggered; signalName: "actionTriggered" }

    TestCase {
        name: "FilesAndMedia"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        function test_sortMenuDisablesTheCurrentOrder_data() {
            return [
                { tag: "date descending", type: FileInfoListModel.DateTime, order: Qt.DescendingOrder,
                  disabled: "dateDescending" },
                { tag: "size ascending", type: FileInfoListModel.Size, order: Qt.AscendingOrder,
                  disabled: "sizeAscending" }
            ]
        }

        function test_sortMenuDisablesTheCurrentOrder(data) {
            var menu = createTemporaryObject(sortMenuComponent, root,
                                             { currentSortType: data.type, currentSortOrder: data.order })
            var names = ["dateDescending", "dateAscending", "sizeDescending", "sizeAscending"]
            for (var i = 0; i < names.length; ++i)
                compare(child(menu, "filesAndMedia.sort." + names[i]).enabled, names[i] !== data.disabled, names[i])
            triggered.clear()
            triggered.target = menu
            menu.open()
            child(menu, "filesAndMedia.sort.sizeDescending").triggered()
            compare(triggered.count, 1)
            compare(triggered.signalArguments[0][0], FileInfoListModel.Size)
            compare(triggered.signalArguments[0][1], Qt.DescendingOrder)
            // The menu follows the model's order once it changes.
            menu.currentSortType = FileInfoListModel.Size
            menu.currentSortOrder = Qt.DescendingOrder
            verify(!child(menu, "filesAndMedia.sort.sizeDescending").enabled)
            verify(child(menu, "filesAndMedia.sort.dateDescending").enabled)
        }

        // Without files the summary row goes and "No files and media" shows; a search that finds
        // nothing shows "No files and media found".
        function test_placeholders() {
            var dialog = DialogStack.push("qrc:/qml/ChatFiles/FilesAndMediaDialog.qml", { chatId: 42 })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Files and media")
            var placeholder = child(dialog, "filesAndMedia.placeholder")
            verify(placeholder.visible)
            compare(placeholder.text, "No files and media")
            verify(!child(dialog, "filesAndMedia.summaryRow").visible)
            verify(!child(dialog, "filesAndMedia.footer").visible)
            var field = child(dialog, "filesAndMedia.searchField")
            verify(!field.visible)
            field.text = "report"
            compare(placeholder.text, "No files and media found")
            verify(placeholder.visible)
            verify(child(dialog, "filesAndMedia.summaryRow").visible)
        }

        // The list takes the panel's room down to its bottom, whatever the content above it, and
        // rows that fit are all drawn without scrolling. The rows here stand in for the model's.
        function test_listFillsThePanel_data() {
            return [
                { tag: "no files", rows: 0, search: false },
                { tag: "six files", rows: 6, search: false },
                { tag: "six files under the search field", rows: 6, search: true }
            ]
        }
        function test_listFillsThePanel(data) {
            var dialog = DialogStack.push("qrc:/qml/ChatFiles/FilesAndMediaDialog.qml", { chatId: 42 })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            var rows = createTemporaryQmlObject("import QtQuick 2.12; ListModel {}", root)
            for (var i = 0; i < data.rows; ++i)
                rows.append({ fileId: i + 1, fileName: "file" + i + ".pdf", fileSize: 1000, fileSuffix: "pdf",
                              fileThumbnailUrl: "", fileLastModified: new Date(2026, 11, 1), fileInitiatorId: 0,
                              messageId: i + 1 })
            dialog.fileList.model = rows
            child(dialog, "filesAndMedia.searchButton").checked = data.search
            var list = dialog.fileList
            var content = dialog.contentItem
            tryVerify(function() {
                return list.mapToItem(content, 0, list.height).y === content.height
            }, 2000, "list bottom " + list.mapToItem(content, 0, list.height).y + " of " + content.height)
            verify(content.height > 400)
            tryCompare(list, "count", data.rows)
            verify(list.contentHeight <= list.height, list.contentHeight + " in " + list.height)
        }

        // A folder that holds one of the names: the confirmation lists it as plain text and, until
        // accepted, nothing is exported; accepting exports with overwrite (nothing deleted first).
        function test_overwriteConfirmation() {
            var set = createTemporaryObject(saveSetComponent, root)
            var folder = Qt.resolvedUrl(".")
            set.containerFilePathList = ["container:/.chats/4/tst_files_and_media.qml",
                                         "container:/.chats/4/absent%20file.txt"]
            set.onFolderChosen(folder)
            var confirmation = set.overwriteConfirmation
            tryCompare(confirmation, "opened", true)
            compare(confirmation.title, "Following files already exists")
            compare(confirmation.text, "tst_files_and_media.qml")
            verify(confirmation.plainText)
            compare(confirmation.acceptText, "Overwrite")
            verify(set.exportDialog === null)
            confirmation.accept()
            tryVerify(function() { return set.exportDialog !== null && set.exportDialog.opened })
            verify(set.exportDialog.overwrite)
            compare(set.exportDialog.sourceFileUrlList.length, 2)
            // This program has no container-file service: nothing can be queued, and the dialog
            // says so and stays, with "Close".
            compare(child(set.exportDialog, "exportFile.error").text, "Nothing to export")
            compare(child(set.exportDialog, "exportFile.cancel").text, "Close")
            set.exportDialog.close()
        }
    }
}
