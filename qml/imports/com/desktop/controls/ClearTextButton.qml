import QtQuick 2.12

// Clears its field; shown while the field has text, is editable and has focus, widening the
// field's right padding by its own width meanwhile.
ToolButton {
    id: button

    property var parentField: parent
    readonly property int basePadding: Style.mediumPadding

    iconName: "clearTextButton"
    visible: parentField !== null && parentField.length > 0 && !parentField.readOnly && parentField.activeFocus
    focusPolicy: Qt.NoFocus
    anchors.right: parent ? parent.right : undefined
    anchors.rightMargin: Style.smallPadding
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    onClicked: parentField.clear()

    Binding {
        target: button.parentField
        property: "rightPadding"
        value: button.basePadding + (button.visible ? button.width + Style.smallPadding : 0)
        when: button.parentField !== null && button.parentField.rightPadding !== undefined
    }
}
