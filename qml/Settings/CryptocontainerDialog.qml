import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The container's size and its key backup: import a backup file chosen in the downloads folder,
// or create one.
StackableDialog {
    id: dialog
    objectName: "cryptocontainer.dialog"
    title: qsTr("Cryptocontainer")

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        SectionTitle {
            Layout.fillWidth: true
            text: qsTr("Size")
        }
        NormalText {
            objectName: "cryptocontainer.size"
            Layout.fillWidth: true
            text: FormatUtils.formatFileSize(AppUtils.getContainerSize())
        }
        SmallActionDelegate {
            objectName: "cryptocontainer.importBackup"
            Layout.fillWidth: true
            text: qsTr("Import backup file")
            onClicked: chooser.openDialog()
        }
        SmallActionDelegate {
            objectName: "cryptocontainer.createBackup"
            Layout.fillWidth: true
            text: qsTr("Create backup file")
            onClicked: DialogStack.push(Qt.resolvedUrl("ExportKeysDialog.qml"), {})
        }
    }

    FileDialogLoader {
        id: chooser
        kind: "ChooseFileDialog"
        properties: ({ title: qsTr("Please choose file"), startIn: "downloads" })
        onAccepted: DialogStack.push(Qt.resolvedUrl("ImportKeysPasswordDialog.qml"), { fileUrl: item.file })
    }
}
