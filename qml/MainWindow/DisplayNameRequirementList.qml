import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// What a display name must be, each line marked met or not by the check's answer for the name.
ColumnLayout {
    id: list

    // The display-name check's answer (InputValidator.Result) for the current name.
    property int result: InputValidator.Ok
    property bool nameEmpty: true
    readonly property var requirements: [
        { key: "length", text: qsTr("From 3 to 50 characters"),
          met: !nameEmpty && result !== InputValidator.TooShort && result !== InputValidator.TooLong },
        { key: "characters", text: qsTr("No control or formatting characters"),
          met: result !== InputValidator.InvalidCharacters }
    ]

    spacing: 2

    Repeater {
        model: list.requirements
        delegate: HintText {
            objectName: "displayNameRequirement." + modelData.key
            readonly property bool met: modelData.met
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: (met ? "\u2713 " : "\u2022 ") + modelData.text
            color: met ? Style.mainTextHintColor : Style.informativeRedColor
        }
    }
}
