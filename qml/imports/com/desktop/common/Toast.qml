import QtQuick 2.12
import com.desktop.controls 1.0

// A short note that slides in from above, stays expireTimeout and slides away; close() hides it
// at once.
Rectangle {
    id: toast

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

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: shown ? Style.largeVerticalMargin : -height
    visible: y > -height
    width: Math.min(label.implicitWidth + 2 * Style.normalPadding, parent ? parent.width - 2 * Style.largePadding : 400)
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
