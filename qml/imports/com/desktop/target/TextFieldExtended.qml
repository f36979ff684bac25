import QtQuick 2.12
import com.desktop.controls 1.0

// A text field with a floating label and the theme's extended size and border.
TextField {
    id: field
    property string label
    readonly property bool floated: activeFocus || length > 0

    implicitWidth: Style.textFieldExtendedWidth
    implicitHeight: Style.textFieldExtendedHeight
    topPadding: floated ? Style.normalPadding + Style.extraSmallPadding : Style.mediumPadding
    placeholderText: floated ? "" : label

    Text {
        visible: field.floated
        x: field.leftPadding
        y: Style.extraSmallPadding + 2
        text: field.label
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        color: Style.mainTextHintColor
    }
}
