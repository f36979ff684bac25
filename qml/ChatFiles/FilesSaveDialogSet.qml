import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks where the container files go: one file through the save dialog, several through the folder
// dialog and, when names are taken there, the confirmation that replaces those files. Then the
// export dialog copies them; it is made on first use and kept, so one presenter serves every
// export from here. Items carry objectNames "exportFile.<item>".
Item {
    id: set

    property url systemDirectory
    property var containerFilePathList: []
    readonly property alias exportDialog: exportLoader.item
    readonly property alias overwriteConfirmation: overwriteConfirmation

    signal rejected()

    onRejected: containerFilePathList = []

    // The last segment of a container URL, decoded: the name a peer gave the file.
    function fileNameOf(url) {
        var text = String(url)
        return decodeURIComponent(text.substring(text.lastIndexOf("/") + 1))
    }
    function isSavable(name) {
        return name !== "" && name !== "." && name !== ".."
    }

    function saveFilesAs() {
        var paths = containerFilePathList
        if (!paths || paths.length === 0)
            return
        if (paths.length === 1) {
            var name = fileNameOf(paths[0])
            if (!isSavable(name))
                return
            saveDialog.openDialog({ fileName: IoUtils.escapeFileName(name) })
            return
        }
        folderDialog.openDialog()
    }

    function showExport(overwrite) {
        exportLoader.active = true
        var dialog = exportLoader.item
        dialog.sourceFileUrlList = containerFilePathList
        dialog.destinationDirectory = systemDirectory
        dialog.overwrite = overwrite
        dialog.open()
    }

    function onFolderChosen(folder) {
        systemDirectory = folder
        var base = String(folder)
        if (base.charAt(base.length - 1) !== "/")
            base += "/"
        var taken = []
        for (var i = 0; i < containerFilePathList.length; ++i) {
            var name = fileNameOf(containerFilePathList[i])
            if (!isSavable(name))
                continue
            var bare = IoUtils.escapeFileName(name)
            if (IoUtils.isFile(base + encodeURIComponent(bare)) && taken.indexOf(bare) < 0)
                taken.push(bare)
        }
        taken.sort()
        if (taken.length === 0) {
            showExport(false)
            return
        }
        overwriteConfirmation.takenNames = taken
        overwriteConfirmation.open()
    }

    FileDialogLoader {
        id: saveDialog
        kind: "SaveFileDialog"
        onAccepted: {
            set.systemDirectory = item.file
            set.showExport(true)
        }
        onRejected: set.rejected()
    }
    FileDialogLoader {
        id: folderDialog
        kind: "ChooseFolderDialog"
        onAccepted: set.onFolderChosen(item.folder)
        onRejected: set.rejected()
    }
    ConfirmationDialog {
        id: overwriteConfirmation
        objectName: "exportFile.overwriteConfirmation"
        property var takenNames: []
        title: qsTr("Following files already exists")
        text: takenNames.join("\n")
        // The names are what peers chose.
        plainText: true
        acceptText: qsTr("Overwrite")
        acceptRole: Style.RoleDestructive
        // Nothing is deleted first: each copy replaces its file only once it is whole.
        onAccepted: set.showExport(true)
    }
    Loader {
        id: exportLoader
        active: false
        sourceComponent: ExportFileDialog {}
    }
}
