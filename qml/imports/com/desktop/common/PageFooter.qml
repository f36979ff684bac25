import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The footer of a panel, with a line above.
Rectangle {
    default property alias content: holder.data
    implicitHeight: Theme.pageFooterBaseHeight
    color: Style.mainBackgroundColor
    HorizontalLine { width: parent.width }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: Style.mediumPadding
    }
}
