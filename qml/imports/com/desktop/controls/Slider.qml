import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A horizontal slider: a thin track, the part before the handle filled, and a round handle.
T.Slider {
    id: control

    hoverEnabled: true
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitHandleWidth + leftPadding + rightPadding, 200)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitHandleHeight + topPadding + bottomPadding)
    padding: Style.sliderIndicatorSize.width / 2

    background: Item {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: Style.sliderProgressHeight
        implicitHeight: Style.sliderProgressHeight

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Style.sliderProgressColor
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.enabled ? Style.sliderProgressFillColor : Style.sliderIndicatorDisabledColor
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: Style.sliderIndicatorSize.width
        implicitHeight: Style.sliderIndicatorSize.height
        radius: width / 2
        color: control.enabled ? Style.sliderIndicatorColor : Style.sliderIndicatorDisabledColor
    }
}
