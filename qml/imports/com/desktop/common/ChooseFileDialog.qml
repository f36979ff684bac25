import QtQuick 2.12
import Qt.labs.platform 1.1 as Platform
import com.desktop.project 1.0

// Picks files to open. Under a GUI test that sets the dialogs' answer, open() accepts at once with
// it and shows nothing.
Platform.FileDialog {
    id: dialog

    // Several files at once.
    property bool multiple: false
    // Where the dialog starts: "home", "documents", "pictures" or "downloads".
    property string startIn: "home"
    // The folder the next choice starts in, where the caller keeps one (the last one chosen);
    // empty for startIn's.
    property url startFolder

    fileMode: multiple ? Platform.FileDialog.OpenFiles : Platform.FileDialog.OpenFile
    folder: AppUtils.dialogFolder(startIn)

    function openDialog() {
        var answer = AppUtils.testFileDialogAnswer()
        if (answer.length === 0) {
            // Each choice starts with an empty name field, not the path of the last one, and in
            // the folder given, else in startIn's as it is now (it may have been made since).
            currentFiles = []
            folder = String(startFolder) !== "" ? startFolder : AppUtils.dialogFolder(startIn)
            open()
            return
        }
        file = answer[0]
        if (fileMode === Platform.FileDialog.OpenFiles)
            files = answer
        accepted()
    }
}
