import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// Cut, copy, paste, select all and delete for a text field, each enabled only when it applies;
// the field keeps its selection shown while the menu is open.
Menu {
    id: menu

    property var textInput: null
    readonly property bool hasSelection: textInput !== null && textInput.selectedText !== ""
    readonly property bool editable: textInput !== null && !textInput.readOnly
    readonly property bool allSelected: textInput !== null && textInput.selectedText.length === textInput.length

    T.Action { text: qsTr("Cut"); icon.name: "cut20"; enabled: menu.hasSelection && menu.editable
             onTriggered: menu.textInput.cut() }
    T.Action { text: qsTr("Copy"); icon.name: "copy20"; enabled: menu.hasSelection
             onTriggered: menu.textInput.copy() }
    // The clipboard is asked only while the menu is shown: on X11 asking it lists every image
    // format Qt reads, which loads every image-format plugin.
    T.Action { text: qsTr("Paste"); icon.name: "paste20"; enabled: menu.editable && menu.visible && menu.textInput.canPaste
             onTriggered: menu.textInput.paste() }
    T.Action { text: qsTr("Select all"); icon.name: "selectAll20"; enabled: menu.textInput !== null && menu.textInput.length > 0 && !menu.allSelected
             onTriggered: menu.textInput.selectAll() }
    MenuSeparator {}
    T.Action { text: qsTr("Delete"); icon.name: "delete20"; enabled: menu.hasSelection && menu.editable
             onTriggered: menu.textInput.remove(menu.textInput.selectionStart, menu.textInput.selectionEnd) }
}
