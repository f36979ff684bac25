import QtQuick 2.12

// Small text in tight rows.
Label {
    font.pixelSize: Style.fontSizeExtraSmall
    font.styleName: Style.fontStyleMedium
    font.bold: false
    color: Style.mainTextColor
}
