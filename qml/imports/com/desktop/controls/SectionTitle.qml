import QtQuick 2.12

// The heading of a group of settings rows.
Label {
    font.pixelSize: Style.fontSizeSmall
    font.styleName: Style.fontStyleMedium
    color: Style.mainTextHintColor
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
}
