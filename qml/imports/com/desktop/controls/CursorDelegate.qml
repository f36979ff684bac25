import QtQuick 2.12

// The blinking text cursor in the theme colour.
Rectangle {
    width: 1
    color: Style.mainThemeColor
    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: parent ? parent.activeFocus === true : false
        NumberAnimation { to: 0; duration: 0 }
        PauseAnimation { duration: 500 }
        NumberAnimation { to: 1; duration: 0 }
        PauseAnimation { duration: 500 }
    }
}
