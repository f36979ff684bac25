import QtQuick 2.12

// Small secondary text.
Label {
    font.pixelSize: Style.fontSizeExtraSmall
    font.styleName: Style.fontStyleNormal
    font.bold: false
    color: Style.secondaryTextColor
}
