import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A display name under the display-name check (3 to 50 characters; a longer paste is refused, not cut), with the list of what the
// name must be below it. Enter submits while the name is acceptable. The field itself is found by
// the input's objectName and ".field".
ColumnLayout {
    id: input

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    readonly property bool nameAcceptable: rules.result === InputValidator.Ok
    readonly property alias field: field
    signal submitted()

    spacing: Style.smallPadding

    TextField {
        id: field
        objectName: input.objectName + ".field"
        Layout.fillWidth: true
        placeholderText: qsTr("Name")
        onAccepted: {
            if (input.nameAcceptable)
                input.submitted()
        }
    }
    DisplayNameRequirementList {
        objectName: input.objectName + ".requirements"
        Layout.fillWidth: true
        result: rules.result
        nameEmpty: field.text === ""
    }

    InputValidator {
        id: rules
        format: InputValidator.DisplayName
        inputText: field.text
    }
}
