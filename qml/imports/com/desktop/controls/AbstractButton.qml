import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A button with a face of its user's making: a pointing hand, focus by tab only.
T.AbstractButton {
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.NoButton
    }
}
