import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// The button row of a dialog's footer.
T.DialogButtonBox {
    id: control
    spacing: Style.smallPadding
    padding: Style.largePadding
    alignment: Qt.AlignRight
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    delegate: Button {}
    contentItem: ListView {
        implicitWidth: contentWidth
        implicitHeight: 44
        model: control.contentModel
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
    }
}
