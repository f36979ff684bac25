import QtQuick 2.12

// The title of a dialog or panel.
Label {
    font.pixelSize: Style.fontSizeLarge
    font.styleName: Style.fontStyleBold
    font.bold: true
    color: Style.titleTextColor
}
