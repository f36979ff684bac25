import QtQuick 2.12
import com.desktop.controls 1.0

// A bar whose stripe runs across while the length of a task is unknown.
Item {
    id: bar
    property bool running: visible
    implicitWidth: 200
    implicitHeight: Style.progressBarHeight
    clip: true

    Rectangle {
        anchors.fill: parent
        color: Style.sliderProgressColor
    }
    Rectangle {
        id: stripe
        width: bar.width / 3
        height: bar.height
        color: Style.mainThemeColor
        NumberAnimation on x {
            running: bar.running
            from: -stripe.width
            to: bar.width
            duration: 1200
            loops: Animation.Infinite
        }
    }
}
