import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A popup on the theme's popup face.
T.Popup {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: Style.smallPadding
    background: PopupBackground {}
}
