import QtQuick 2.12
import com.desktop.controls 1.0

// The sender line of a message bubble, in its style's header colour and size.
Label {
    property MessageStyle messageStyle: null
    color: messageStyle ? messageStyle.headerTextColor : Style.mainTextColor
    font.pixelSize: messageStyle ? messageStyle.headerTextSize : Style.fontSizeExtraSmall
    font.bold: messageStyle ? messageStyle.headerTextBold : true
    elide: Text.ElideRight
}
