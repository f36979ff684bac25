import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The copy of files out of the container: the current file's name, how many of the files are done
// and how far the current one is. It starts when it is shown, closes itself when every file is
// written, and on a failure stays with the error and "Close". Items carry objectNames
// "exportFile.<item>".
Dialog {
    id: dialog
    objectName: "exportFile.dialog"

    property var sourceFileUrlList: []
    property url destinationDirectory
    // Whether files of the same names in the folder are to be replaced (the user confirmed it).
    property bool overwrite: false
    property string errorText
    readonly property alias presenter: presenter

    title: qsTr("Export from the container")
    width: 310 + 2 * Style.largeHorizontalMargin
    modal: true
    closePolicy: T.Popup.NoAutoClose

    onVisibleChanged: {
        if (!visible)
            return
        errorText = ""
        if (sourceFileUrlList.length === 1)
            presenter.startExport(sourceFileUrlList[0], destinationDirectory)
        else
            presenter.startExport(sourceFileUrlList, destinationDirectory, overwrite)
    }

    ExportFilePresenter {
        id: presenter
        onExportFinished: dialog.accept()
        onExportError: dialog.errorText = message
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            objectName: "exportFile.fileName"
            Layout.fillWidth: true
            text: presenter.currentFileName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        ProgressBar {
            objectName: "exportFile.files"
            Layout.fillWidth: true
            from: 0
            to: Math.max(1, presenter.totalFileCount)
            value: presenter.currentFileNumber
        }
        ProgressBar {
            objectName: "exportFile.progress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: presenter.currentFileProgress
        }
        NormalText {
            objectName: "exportFile.error"
            Layout.fillWidth: true
            visible: dialog.errorText !== ""
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Style.informativeRedColor
        }
        Button {
            objectName: "exportFile.cancel"
            Layout.fillWidth: true
            text: presenter.exportInProgress ? qsTr("Cancel") : qsTr("Close")
            onClicked: {
                if (presenter.exportInProgress)
                    presenter.cancelExport()
                dialog.reject()
            }
        }
    }
}
