import QtQuick 2.12

// Segments from "from" to "to", filled up to value.
Item {
    id: bar

    property int from: 0
    property int to: 2
    property real value: 0
    property int spacing: 5
    property int elementHeight: 6
    property color color: Style.mainThemeColor
    readonly property int count: Math.max(0, to - from)
    property real rate: count > 0 ? Math.max(0, Math.min(1, (value - from) / count)) : 0
    Behavior on rate { NumberAnimation { duration: 200 } }

    implicitWidth: 240
    implicitHeight: 8

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: bar.spacing
        Repeater {
            model: bar.count
            Rectangle {
                width: (bar.width - (bar.count - 1) * bar.spacing) / bar.count
                height: bar.elementHeight
                radius: height / 2
                color: bar.color
                opacity: 0.2
            }
        }
    }
    Item {
        objectName: "segmentedProgressBar.fill"
        anchors.verticalCenter: parent.verticalCenter
        width: bar.width * bar.rate
        height: bar.elementHeight
        clip: true
        Row {
            spacing: bar.spacing
            Repeater {
                model: bar.count
                Rectangle {
                    width: (bar.width - (bar.count - 1) * bar.spacing) / bar.count
                    height: bar.elementHeight
                    radius: height / 2
                    color: bar.color
                }
            }
        }
    }
}
