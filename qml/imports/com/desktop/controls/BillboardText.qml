import QtQuick 2.12

// A headline of a page.
Label {
    font.pixelSize: Style.fontSizeExtraLarge
    font.styleName: Style.fontStyleBold
    font.bold: true
    color: Style.titleTextColor
}
