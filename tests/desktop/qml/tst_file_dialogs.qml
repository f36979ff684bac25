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

    SignalSpy { id: accepted; signalName: "accepted" }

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
    }
}
