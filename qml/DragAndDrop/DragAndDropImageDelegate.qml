import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// One picture of the send dialog, cropped to fill the row, with its copy state in a corner label.
DragAndDropFileDelegate {
    id: row

    importAsImage: true

    Rectangle {
        anchors.fill: parent
        color: Style.mainBackgroundColor
        clip: true

        Image {
            objectName: "dragAndDropImageDelegate.picture"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: row.fileUrl
            sourceSize: Qt.size(row.width, row.height)
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Style.smallPadding
            width: label.implicitWidth + 2 * Style.smallPadding
            height: label.implicitHeight + Style.smallPadding
            radius: height / 2
            color: "#80000000"
            NormalText {
                id: label
                objectName: "dragAndDropImageDelegate.label"
                anchors.centerIn: parent
                color: "white"
                textFormat: Text.PlainText
                text: row.fileState === MessageEntry.ContentError ? qsTr("Error")
                    : row.fileState === MessageEntry.ContentImporting
                      ? Math.round(row.presenter.fileProgress * 100) + "% ∙ " + qsTr("Encryption")
                    : row.presenter.fileProgress >= 1 ? "100%" : row.fileExtension.toLowerCase()
            }
        }
        ToolButton {
            anchors.right: parent.right
            anchors.top: parent.top
            opacity: row.containsMouse && !row.isSending ? 1 : 0
            enabled: !row.isSending
            iconName: "closeWhite"
            onClicked: row.removeRequested()
        }
    }
}
