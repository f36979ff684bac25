import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The sign-in error shown under a form: a red panel with the error's title and its explanation,
// both plain text.
Rectangle {
    id: box

    property string title
    property string text

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 2 * Style.mediumPadding
    radius: Style.mediumRadius
    color: Style.destructiveActionBackgroundColor
    visible: title !== "" || text !== ""

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Style.mediumPadding
        spacing: Style.extraSmallPadding
        Text {
            Layout.fillWidth: true
            visible: box.title !== ""
            text: box.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            font.bold: true
            color: Style.destructiveActionTextColor
        }
        Text {
            Layout.fillWidth: true
            visible: box.text !== ""
            text: box.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeExtraSmall
            color: Style.destructiveActionTextColor
        }
    }
}
