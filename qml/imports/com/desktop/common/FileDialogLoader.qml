import QtQuick 2.12

// One of the common file dialogs (`kind` names it: "ChooseFileDialog", "ChooseFolderDialog" or
// "SaveFileDialog"), made the first time it is opened and kept. The dialogs stand on the platform
// dialogs' module, which a page that only offers one would otherwise load as it is made. The
// dialog is `item` once made; its accepted() and rejected() come out here.
Loader {
    id: loader

    property string kind
    // Given to the dialog as it is made.
    property var properties: ({})

    signal accepted()
    signal rejected()

    active: false

    // The dialog, made now if it was not yet.
    function ensure() {
        if (!active) {
            setSource(Qt.resolvedUrl(kind + ".qml"), properties)
            active = true
        }
        return item
    }
    // Sets what is given on the dialog, then opens it.
    function openDialog(values) {
        var shown = ensure()
        for (var name in values)
            shown[name] = values[name]
        shown.openDialog()
    }

    Connections {
        target: loader.item
        function onAccepted() { loader.accepted() }
        function onRejected() { loader.rejected() }
    }
}
