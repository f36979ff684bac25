import QtQuick 2.12
import Qt.labs.platform 1.1 as Platform
import com.desktop.project 1.0

// Saves a file under fileName into the download folder, offering the file's own type first and
// all files after it. Under a GUI test that sets the dialogs' answer, openDialog() accepts at once
// with its first line and shows nothing.
Platform.FileDialog {
    id: dialog

    property string fileName

    title: qsTr("Please choose a folder")
    fileMode: Platform.FileDialog.SaveFile
    folder: AppUtils.dialogFolder("downloads")

    function filtersFor(name) {
        var own = AppUtils.getFileFilter(name)
        return own === "" ? [AppUtils.allFilesFilter] : [own, AppUtils.allFilesFilter]
    }

    function openDialog() {
        nameFilters = filtersFor(fileName)
        selectedNameFilter.index = 0
        var answer = AppUtils.testFileDialogAnswer()
        if (answer.length === 0) {
            // The download folder as it is now (the home folder while it is not there). The name
            // goes to the dialog once it is shown: the widget dialog takes no file chosen before
            // it exists, nor before the filters, which would take it back.
            folder = AppUtils.dialogFolder("downloads")
            open()
            if (fileName !== "")
                currentFile = String(folder) + "/" + encodeURIComponent(fileName)
            return
        }
        file = answer[0]
        accepted()
    }
}
