import QtQuick 2.12

// Body text one size up.
Label {
    font.pixelSize: Style.fontSizeMedium
    font.styleName: Style.fontStyleNormal
    font.bold: false
    color: Style.mainTextColor
}
