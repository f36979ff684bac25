import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// A field of the link editor: plain text that grows with its lines between the two heights and
// scrolls beyond; Return is the dialog's, not a line break.
Flickable {
    id: field

    property alias text: area.text
    property int minHeight: 36
    property int maxHeight: 222

    signal returnPressed()

    function forceActiveFocus() { area.forceActiveFocus() }

    implicitHeight: Math.max(minHeight, Math.min(maxHeight, area.implicitHeight))
    contentWidth: width
    contentHeight: area.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    T.ScrollBar.vertical: ScrollBar {}

    T.TextArea.flickable: TextArea {
        id: area
        textFormat: TextEdit.PlainText
        background: Rectangle {
            color: "transparent"
            radius: Style.mediumRadius
            border.color: area.activeFocus ? Style.mainThemeColor : Style.borderColor
            border.width: Style.itemBorderWidth
        }
        Keys.onReturnPressed: field.returnPressed()
        Keys.onEnterPressed: field.returnPressed()
    }
}
