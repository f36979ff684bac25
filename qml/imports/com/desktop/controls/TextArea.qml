import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A text area in the theme's face.
T.TextArea {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding, 120)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: Style.mediumPadding
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    color: Style.mainTextColor
    selectionColor: Style.mainSelectionColor
    selectedTextColor: Style.mainTextSelectedColor
}
