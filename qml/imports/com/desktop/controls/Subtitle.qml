import QtQuick 2.12

// A second heading.
Label {
    font.pixelSize: Style.fontSizeMedium
    font.styleName: Style.fontStyleMedium
    font.bold: false
    color: Style.subtitleTextColor
}
