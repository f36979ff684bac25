import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// A hidden-input password field that can be marked wrong (red, with its hint below) or right
// (green, matched). Placed in a column layout, it makes room for the hint while it shows.
TextField {
    id: field

    property bool wrong: false
    property bool matched: false
    property string hint

    Layout.fillWidth: true
    Layout.bottomMargin: hintLabel.visible ? hintLabel.height + Style.extraSmallPadding : 0
    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText

    Rectangle {
        anchors.fill: parent
        visible: field.wrong || field.matched
        color: "transparent"
        radius: Style.textFieldBackgroundRadius
        border.width: 2
        border.color: field.wrong ? Style.informativeRedColor : Style.informativeGreenColor
    }
    HintText {
        id: hintLabel
        objectName: field.objectName + "Hint"
        anchors.top: parent.bottom
        anchors.topMargin: Style.extraSmallPadding
        width: parent.width
        visible: field.wrong && text !== ""
        text: field.hint
        color: Style.informativeRedColor
        wrapMode: Text.Wrap
    }
}
