import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// A text field with its validation text below.
ColumnLayout {
    property alias field: textField
    property alias text: textField.text
    property alias placeholderText: textField.placeholderText
    property bool acceptable: true
    property string validationText

    spacing: Style.extraSmallPadding

    TextField {
        id: textField
        Layout.fillWidth: true
    }
    ValidationIndicator {
        Layout.fillWidth: true
        visible: text !== ""
        acceptable: parent.acceptable
        text: parent.validationText
    }
}
