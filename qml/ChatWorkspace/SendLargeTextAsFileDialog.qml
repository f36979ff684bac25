import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// Offers to send a text too long for one message as a .txt file: "Send" copies it into the chat's
// container directory under a name made of the application's name and the UTC time, and reports the
// copy's path when it is there.
Dialog {
    id: dialog
    objectName: "sendLargeTextAsFileDialog"

    property var initiator: 0
    property string largeText
    property url destinationDirectory
    property var chatId: 0

    signal finished(string containerFilePath)

    function fileName() {
        var name = Qt.application.name + "-" + new Date().toISOString() + ".txt"
        return name.replace(/:/g, "-")
    }

    title: qsTr("Confirm sending")
    width: 310 + 2 * Style.largeHorizontalMargin
    modal: true

    ImportFilePresenter {
        id: importPresenter
        destinationChatId: dialog.chatId
        fileOwnerId: dialog.initiator
        onFinished: {
            console.log("Import large text as file dialog finished " + containerFilePath)
            dialog.finished(containerFilePath)
            dialog.accept()
        }
        onCanceled: dialog.reject()
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
        }
        NormalText {
            objectName: "sendLargeTextAsFileDialog.text"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Text message exceeds the maximum\nallowed number of symbols 4096.\nWould you like to continue and send it\nas a file?")
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: "sendLargeTextAsFileDialog.cancel"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("Cancel")
                role: Style.RoleMirrored
                onClicked: dialog.reject()
            }
            Button {
                objectName: "sendLargeTextAsFileDialog.send"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("Send")
                enabled: Number(importPresenter.fileState) !== MessageEntry.ContentImporting
                onClicked: importPresenter.startImportTextAsFile(dialog.largeText, dialog.fileName())
            }
        }
    }
}
