import QtQuick 2.12
import com.desktop.controls 1.0

// A short note that slides in from above, stays expireTimeout and slides away; close() hides it
// at once. It sits at the top of area, in the middle; area is its parent unless given, as when the
// toast lies in the window's overlay to be seen over the dialogs and the area is a part of the
// window below them.
Rectangle {
    id: toast

    property Item area: parent
    property alias text: label.text
    property int expireTimeout: 3000
    property bool shown: false

    function show(message) {
        if (message !== undefined)
            text = message
        shown = true
        expiry.restart()
    }

    function close() {
        expiry.stop()
        slide.enabled = false
        shown = false
        slide.enabled = true
    }

    // The area's place in the parent; its own place and size are read, so this follows them.
    readonly property point areaOrigin: area && parent && area.x + area.y + area.width >= 0
                                        ? area.mapToItem(parent, 0, 0) : Qt.point(0, 0)
    readonly property real placeY: areaOrigin.y + (shown ? Style.largeVerticalMargin : -height)

    x: areaOrigin.x + ((area ? area.width : 0) - width) / 2
    y: placeY
    visible: y > areaOrigin.y - height
    width: Math.min(label.implicitWidth + 2 * Style.normalPadding, area ? area.width - 2 * Style.largePadding : 400)
    height: label.implicitHeight + 2 * Style.mediumPadding
    radius: Style.mediumRadius
    color: Style.toastBackgroundColor
    border.color: Style.toastBorderColor
    border.width: 1
    z: 100

    Behavior on y {
        id: slide
        NumberAnimation { duration: Style.toastAnimationDuration; easing.type: Easing.OutCubic }
    }

    Timer {
        id: expiry
        interval: toast.expireTimeout
        onTriggered: toast.shown = false
    }

    Text {
        id: label
        anchors.fill: parent
        anchors.margins: Style.mediumPadding
        color: Style.toastTextColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeSmall
        // Toasts name files and people, which are never markup.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
