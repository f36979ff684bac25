import QtQuick 2.12
import Qt.labs.platform 1.1 as Platform
import com.desktop.project 1.0

// Picks a folder. Under a GUI test that sets the dialogs' answer, openDialog() accepts at once
// with its first line and shows nothing.
Platform.FolderDialog {
    id: dialog

    folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)

    function openDialog() {
        var answer = AppUtils.testFileDialogAnswer()
        if (answer.length === 0) {
            open()
            return
        }
        currentFolder = answer[0]
        folder = answer[0]
        accepted()
    }
}
