import QtQuick 2.12

// The theme's busy image, turning once per second.
Image {
    source: Style.busyIndicatorImageSource
    sourceSize: Style.busyIndicatorImageSourceSize
    RotationAnimator on rotation {
        running: visible
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
