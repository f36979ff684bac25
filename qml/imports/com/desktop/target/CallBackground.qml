import QtQuick 2.12
import com.desktop.controls 1.0

// The call screen's background: four rings around the middle, the inner three turning (and the
// inner two pulsing) endlessly, in their activated colours while the call is talking.
Item {
    id: background

    enum Status {
        Connecting,
        Talking
    }

    property int status: CallBackground.Status.Connecting
    readonly property bool activated: status === CallBackground.Status.Talking

    function ringSource(name) {
        return activated ? Theme.images[name + "Activated"] : Theme.images[name]
    }

    implicitWidth: 440
    implicitHeight: 440

    Image {
        objectName: "callBackground.ring4"
        anchors.centerIn: parent
        width: 440
        height: width
        source: background.ringSource("callBackground4")
        sourceSize: Qt.size(440, 440)
    }
    Image {
        objectName: "callBackground.ring3"
        anchors.centerIn: parent
        width: 350
        height: width
        source: background.ringSource("callBackground3")
        sourceSize: Qt.size(440, 440)
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 7500
            loops: Animation.Infinite
            running: background.visible
        }
    }
    Image {
        id: ring2
        objectName: "callBackground.ring2"
        anchors.centerIn: parent
        width: 280
        height: width
        source: background.ringSource("callBackground2")
        sourceSize: Qt.size(440, 440)
        RotationAnimator on rotation {
            from: 0
            to: -360
            duration: 5000
            loops: Animation.Infinite
            running: background.visible
        }
        SequentialAnimation on width {
            loops: Animation.Infinite
            running: background.visible
            NumberAnimation { from: 280; to: 330; duration: 500 }
            NumberAnimation { from: 330; to: 280; duration: 500 }
        }
    }
    Image {
        objectName: "callBackground.ring1"
        anchors.centerIn: parent
        width: 210
        height: width
        source: background.ringSource("callBackground1")
        sourceSize: Qt.size(440, 440)
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 2500
            loops: Animation.Infinite
            running: background.visible
        }
        SequentialAnimation on width {
            loops: Animation.Infinite
            running: background.visible
            NumberAnimation { from: 210; to: 250; duration: 300 }
            NumberAnimation { from: 250; to: 210; duration: 300 }
        }
    }
}
