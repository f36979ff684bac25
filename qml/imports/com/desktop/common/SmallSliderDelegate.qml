import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// A one-line settings row with its text, a slider and the slider's value text at the end.
T.Control {
    id: delegate

    property string text
    property alias from: slider.from
    property alias to: slider.to
    property alias value: slider.value
    property alias stepSize: slider.stepSize
    property string valueText: String(Math.round(slider.value))
    readonly property alias slider: slider

    signal moved(real value)

    padding: Style.smallPadding
    horizontalPadding: Style.normalPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Style.smallEntryHeight

    contentItem: RowLayout {
        spacing: Style.mediumPadding
        Text {
            Layout.maximumWidth: delegate.availableWidth / 3
            text: delegate.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            color: Style.mainTextColor
        }
        Slider {
            id: slider
            Layout.fillWidth: true
            onMoved: delegate.moved(value)
        }
        Text {
            text: delegate.valueText
            textFormat: Text.PlainText
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            color: Style.mainTextHintColor
        }
    }
    background: Rectangle { color: Style.itemDelegateBackgroundColor }
}
