import QtQuick 2.12
import com.desktop.controls 1.0

// The round badge of a list entry.
Rectangle {
    property bool muted: false
    implicitWidth: 19
    implicitHeight: 19
    radius: height / 2
    color: muted ? Style.indicatorBackgroundMutedColor : Style.indicatorBaseColor
}
