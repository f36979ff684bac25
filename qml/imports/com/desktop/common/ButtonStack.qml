import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Buttons of height 44 that share the width, one a model entry { text, role, accept, objectName,
// radius }, stacked in a column or, when horizontal, side by side; a click says which entry was
// chosen.
GridLayout {
    id: stack

    property var model: []
    property bool horizontal: false

    signal clicked(int index, var entry)

    function buttonAt(index) {
        return buttons.itemAt(index)
    }

    columns: horizontal ? Math.max(1, buttons.count) : 1
    rowSpacing: Style.smallPadding
    columnSpacing: Style.smallPadding

    Repeater {
        id: buttons
        model: stack.model
        Button {
            objectName: modelData.objectName !== undefined ? modelData.objectName : ""
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            text: modelData.text
            role: modelData.role !== undefined ? modelData.role : Style.RoleNone
            radius: modelData.radius !== undefined ? modelData.radius : Style.mediumRadius
            onClicked: stack.clicked(index, modelData)
        }
    }
}
