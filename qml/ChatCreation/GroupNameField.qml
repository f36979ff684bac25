import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The name of a group or channel, by the display-name rules: 3 to 50 characters, no control
// characters. Enter submits while the name is acceptable.
TextFieldWithValidation {
    id: nameField

    readonly property bool nameAcceptable: rules.result === InputValidator.Ok
    signal submitted()

    placeholderText: qsTr("Name")
    acceptable: text === "" || nameAcceptable
    validationText: {
        if (text === "")
            return ""
        switch (rules.result) {
        case InputValidator.TooShort:
            return qsTr("The name is too short")
        case InputValidator.TooLong:
            return qsTr("The name is too long")
        case InputValidator.InvalidCharacters:
            return qsTr("The name holds characters that are not allowed")
        default:
            return ""
        }
    }
    Connections {
        target: nameField.field
        function onAccepted() {
            if (nameField.nameAcceptable)
                nameField.submitted()
        }
    }

    // The field itself is found by the field's name and ".field".
    Binding {
        target: nameField.field
        property: "objectName"
        value: nameField.objectName + ".field"
    }

    InputValidator {
        id: rules
        format: InputValidator.DisplayName
        inputText: nameField.text
    }
}
