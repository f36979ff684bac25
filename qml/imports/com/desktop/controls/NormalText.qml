import QtQuick 2.12

// Body text.
Label {
    font.pixelSize: Style.fontSizeSmall
    font.styleName: Style.fontStyleNormal
    font.bold: false
    color: Style.mainTextColor
}
