import QtQuick 2.12
import com.desktop.controls 1.0

// The date of the top visible row, floating over the timeline while it moves.
Rectangle {
    id: balloon
    property alias text: label.text
    property bool shown: false

    width: label.implicitWidth + 2 * Style.mediumPadding
    height: label.implicitHeight + 2 * Style.extraSmallPadding
    radius: height / 2
    color: Style.mainBackgroundColor
    border.color: Style.borderColor
    opacity: 0
    visible: opacity > 0 && text !== ""

    states: State {
        name: "shown"
        when: balloon.shown
        PropertyChanges { target: balloon; opacity: 1 }
    }
    transitions: [
        Transition { to: "shown"; NumberAnimation { property: "opacity"; duration: 400 } },
        Transition {
            from: "shown"
            SequentialAnimation {
                PauseAnimation { duration: 500 }
                NumberAnimation { property: "opacity"; duration: 1000 }
            }
        }
    ]

    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: Style.fontSizeExtraSmall
    }
}
