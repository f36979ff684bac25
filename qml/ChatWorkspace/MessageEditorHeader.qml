import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// What the editor replies to or edits: a title, one line of the text, and a close button. Both
// lines may carry another user's words, so they are plain text.
Item {
    id: header

    property string title
    property string text

    signal closeClicked()

    implicitHeight: row.implicitHeight + 2 * Style.smallPadding

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        spacing: Style.smallPadding
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 2
            color: Style.textLinkColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "messageEditorHeader.title"
                Layout.fillWidth: true
                visible: text !== ""
                text: header.title
                textFormat: Text.PlainText
                color: Style.textLinkColor
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "messageEditorHeader.text"
                Layout.fillWidth: true
                text: header.text
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        ToolButton {
            objectName: "messageEditorHeader.close"
            iconName: "close16"
            onClicked: header.closeClicked()
        }
    }
}
