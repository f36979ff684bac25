import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// An invisible modal dialog that takes every input while the stack holds it (DialogStack.blockUi).
StackableDialog {
    readonly property bool isUiBlocker: true
    closePolicy: T.Popup.NoAutoClose
    opacity: 0
    header: null
    background: null
    implicitWidth: 0
    implicitHeight: 0
}
