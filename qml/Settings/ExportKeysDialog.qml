import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Why a backup file needs a password, before it is asked for.
StackableDialog {
    id: dialog
    objectName: "exportKeys.explanation"
    title: qsTr("Create backup file")

    contentItem: ColumnLayout {
        spacing: Style.normalPadding
        focus: true
        Keys.onReturnPressed: next.clicked()
        Keys.onEnterPressed: next.clicked()

        NormalText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Password is necessary to protect backup file, it will be needed when importing backup file")
        }
        NormalText {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Style.informativeRedColor
            text: qsTr("Important: changing and restoring password is not possible")
        }
        Button {
            id: next
            objectName: "exportKeys.explanationNext"
            Layout.fillWidth: true
            text: qsTr("Next")
            onClicked: DialogStack.push(Qt.resolvedUrl("ExportKeysPasswordDialog.qml"), {})
        }
    }
}
