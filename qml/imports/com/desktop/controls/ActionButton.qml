import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.target 1.0

// The push button of every view: its face follows the theme.
Controls.Button {
    id: control
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize
    implicitHeight: 36
    background: Rectangle {
        radius: 6
        color: control.down ? Theme.accentPressedColor : Theme.accentColor
        opacity: control.enabled ? 1.0 : 0.5
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.accentTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
