import QtQuick 2.12
import com.desktop.controls 1.0

// A small round button drawn over an image or video: a dimmed plate with the theme's icon.
AbstractButton {
    id: control

    property string imageName

    implicitWidth: Style.icon32Width
    implicitHeight: Style.icon32Width

    contentItem: ThemeImage {
        imageName: control.imageName
        hovered: control.hovered
        enabled: control.enabled
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
    }
    background: Rectangle {
        radius: width / 2
        color: Style.multimediaViewerButtonBackgroundColor
        opacity: control.hovered ? 1.0 : 0.8
    }
}
