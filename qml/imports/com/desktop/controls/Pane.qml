import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A plain panel on the main background.
T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    padding: Style.largePadding
    background: Rectangle { color: Style.mainBackgroundColor }
}
