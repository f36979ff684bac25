import QtQuick 2.12
import com.desktop.controls 1.0

// The six digits of an authenticator code: one hidden field takes the keys (and a paste, of which
// only the digits are kept) and six boxes show them, three, a gap, three. Return with six digits
// submits.
FocusScope {
    id: input
    readonly property alias text: field.text
    readonly property bool complete: field.text.length === length
    readonly property int length: 6
    signal submit()

    function clear() { field.text = "" }

    implicitWidth: boxes.implicitWidth
    implicitHeight: boxes.implicitHeight

    TextInput {
        id: field
        objectName: input.objectName + ".field"
        // Keeps the keys and the input method without being seen.
        opacity: 0
        width: 1
        height: 1
        focus: true
        inputMethodHints: Qt.ImhDigitsOnly
        onTextChanged: {
            var digits = text.replace(/[^0-9]/g, "").slice(0, input.length)
            if (digits !== text)
                text = digits
        }
        onAccepted: if (input.complete) input.submit()
    }

    // Two halves of three boxes with the gap between them.
    Row {
        id: boxes
        spacing: Style.largePadding
        Repeater {
            model: 2
            Row {
                readonly property int first: index * input.length / 2
                spacing: Style.smallPadding
                Repeater {
                    model: input.length / 2
                    SingleCharacter {
                        readonly property int position: parent.first + index
                        objectName: input.objectName + ".box" + position
                        text: field.text.charAt(position)
                        current: field.activeFocus && position === Math.min(field.text.length, input.length - 1)
                    }
                }
            }
        }
    }

    MouseArea {
        anchors.fill: boxes
        onClicked: field.forceActiveFocus()
    }

    Component.onCompleted: field.forceActiveFocus()
}
