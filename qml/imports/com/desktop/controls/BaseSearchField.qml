import QtQuick 2.12

// A text field for searching, with the text context menu.
TextField {
    id: field
    placeholderText: qsTr("Search")
    onContextMenuRequested: contextMenu.popup()

    TextInputContextMenu {
        id: contextMenu
        textInput: field
    }
}
