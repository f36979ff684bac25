import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// An invisible modal dialog that takes every input while the stack holds it (DialogStack.blockUi).
StackableDialog {
    objectName: "UiBlockerDialog"
    readonly property bool blockerDialog: true
    width: 310 + 2 * Style.largeHorizontalMargin
    closePolicy: T.Popup.NoAutoClose
    opacity: 0
    header: null
    background: null
    contentItem: Item {}
    implicitHeight: 0
}
