import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// The text of every view: the theme's face and main text colour.
T.Label {
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    color: Style.mainTextColor
    linkColor: Style.textLinkColor
}
