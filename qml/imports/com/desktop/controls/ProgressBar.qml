import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A thin bar in the theme colour.
T.ProgressBar {
    id: control
    implicitWidth: 200
    implicitHeight: Style.progressBarHeight
    background: Rectangle { color: Style.sliderProgressColor; radius: height / 2 }
    contentItem: Item {
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Style.mainThemeColor
        }
    }
}
