import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// The text of every view: the theme's face and main text colour.
Controls.Label {
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    color: Style.mainTextColor
    linkColor: Style.textLinkColor
}
