import QtQuick 2.12
import com.desktop.controls 1.0

// The text button of a panel's footer, filling the footer's height.
TextButton {
    height: parent ? parent.height : implicitHeight
    font.pixelSize: Style.fontSizeSmall
}
