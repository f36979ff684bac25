import QtQuick 2.12

// A hint under a field.
Label {
    font.pixelSize: Style.fontSizeSmall
    font.styleName: Style.fontStyleNormal
    font.bold: false
    color: Style.mainTextHintColor
}
