import QtQuick 2.12
import Qt.labs.platform 1.1 as Platform
import com.desktop.project 1.0

// Picks files to open. Under a GUI test that sets the dialogs' answer, open() accepts at once with
// it and shows nothing.
Platform.FileDialog {
    id: dialog

    fileMode: Platform.FileDialog.OpenFile
    folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)

    function openDialog() {
        var answer = AppUtils.testFileDialogAnswer()
        if (answer.length === 0) {
            // Each choice starts with an empty name field, not the path of the last one.
            currentFiles = []
            open()
            return
        }
        file = answer[0]
        if (fileMode === Platform.FileDialog.OpenFiles)
            files = answer
        accepted()
    }
}
