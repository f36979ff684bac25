import QtQuick 2.12
import com.desktop.controls 1.0

// A warning line on the warning colour.
Rectangle {
    property alias text: label.text
    implicitWidth: label.implicitWidth + 2 * Style.mediumPadding
    implicitHeight: label.implicitHeight + 2 * Style.smallPadding
    radius: Style.smallRadius
    color: Style.warningColor
    NormalText {
        id: label
        anchors.fill: parent
        anchors.margins: Style.smallPadding
        anchors.leftMargin: Style.mediumPadding
        anchors.rightMargin: Style.mediumPadding
        wrapMode: Text.Wrap
        color: "#000000"
    }
}
