import QtQuick 2.12
import QtTest 1.2
import Qt.labs.platform 1.1 as Platform
import com.desktop.project 1.0
import com.desktop.common 1.0
import com.desktop.testing 1.0

// The test seam of the three file dialogs: with the answer set in the environment (the CTest
// entry sets two paths) each dialog accepts at once with it and shows nothing.
Item {
    id: root

    Component { id: fileComponent; ChooseFileDialog {} }
    Component { id: folderComponent; ChooseFolderDialog {} }
    Component { id: saveComponent; SaveFileDialog { fileName: "a.pdf" } }
    Component { id: loaderComponent; FileDialogLoader {} }

    SignalSpy { id: accepted; signalName: "accepted" }
    SignalSpy { id: rejected; signalName: "rejected" }

    TestCase {
        name: "FileDialogs"

        function test_answerAccepts_data() {
            return [
                { tag: "choose file", component: fileComponent, property: "file" },
                { tag: "choose folder", component: folderComponent, property: "folder" },
                { tag: "save file", component: saveComponent, property: "file" }
            ]
        }

        function test_answerAccepts(data) {
            var answer = AppUtils.testFileDialogAnswer()
            compare(answer.length, 2)
            var dialog = createTemporaryObject(data.component, root)
            accepted.clear()
            accepted.target = dialog
            dialog.openDialog()
            compare(accepted.count, 1)
            compare(dialog[data.property], answer[0])
            verify(!dialog.visible)
        }

        function test_chooseFilesTakesEveryLine() {
            var dialog = createTemporaryObject(fileComponent, root)
            dialog.fileMode = Platform.FileDialog.OpenFiles
            dialog.openDialog()
            compare(dialog.files.length, 2)
        }

        function test_chooseFileStartsIn_data() {
            return [
                { tag: "home", startIn: "home", location: Platform.StandardPaths.HomeLocation },
                { tag: "documents", startIn: "documents", location: Platform.StandardPaths.DocumentsLocation },
                { tag: "pictures", startIn: "pictures", location: Platform.StandardPaths.PicturesLocation },
                { tag: "downloads", startIn: "downloads", location: Platform.StandardPaths.DownloadLocation }
            ]
        }

        function test_chooseFileStartsIn(data) {
            var dialog = createTemporaryObject(fileComponent, root, { startIn: data.startIn })
            // The home folder where the named one is not there.
            var named = Platform.StandardPaths.writableLocation(data.location)
            compare(dialog.folder, IoUtils.isFileReadable(String(named))
                    ? named : Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation))
        }

        // The loader makes its dialog only when it is first opened, with what it was given, and
        // passes the dialog's answers on; a second opening reuses the dialog.
        function test_loaderMakesTheDialogWhenOpened_data() {
            return [
                { tag: "choose files", kind: "ChooseFileDialog", properties: { title: "Files", multiple: true },
                  values: {}, property: "file", files: 2 },
                { tag: "choose folder", kind: "ChooseFolderDialog", properties: { title: "Folder" }, values: {},
                  property: "folder" },
                { tag: "save file", kind: "SaveFileDialog", properties: {}, values: { fileName: "b.pdf" },
                  property: "file" }
            ]
        }

        function test_loaderMakesTheDialogWhenOpened(data) {
            var answer = AppUtils.testFileDialogAnswer()
            var loader = createTemporaryObject(loaderComponent, root, { kind: data.kind, properties: data.properties })
            compare(loader.item, null)
            accepted.clear()
            accepted.target = loader
            rejected.clear()
            rejected.target = loader
            loader.openDialog(data.values)
            compare(accepted.count, 1)
            var dialog = loader.item
            compare(dialog[data.property], answer[0])
            if (data.files !== undefined)
                compare(dialog.files.length, data.files)
            var name
            for (name in data.properties)
                compare(dialog[name], data.properties[name])
            for (name in data.values)
                compare(dialog[name], data.values[name])
            verify(!dialog.visible)

            loader.openDialog({})
            compare(loader.item, dialog)
            compare(accepted.count, 2)
            dialog.rejected()
            compare(rejected.count, 1)
        }
    }
}
