pragma Singleton
import QtQuick 2.12

// Orders every dialog over the application window. Stackable dialogs form a stack whose top alone
// shows; going back or accepting removes the top, rejecting removes them all. Non-stackable
// dialogs show over the stack, which hides its top meanwhile; the last opened is current, and the
// one under it becomes current again when it closes, so the dimmer stays while any is open. The
// stack destroys a non-stackable dialog it made once it has closed, and makes none that would only
// repeat the current one (the same file, title and text). Dialogs report their opening and closing
// themselves (Dialog.qml).
QtObject {
    id: stack

    property var window: null
    readonly property var overlay: window ? window.overlay : null
    property var dialogStack: []
    property var currentStackableDialog: null
    property var currentDialog: null
    // The open non-stackable dialogs, oldest first, with the file each was made from.
    property var openDialogs: []
    property var madeFrom: []
    readonly property bool uiBlocked: currentStackableDialog !== null && currentStackableDialog.blockerDialog === true
    property int level: 0
    property bool debugDialogs: false

    // Only the top of the stack decides how the stack moves.
    property Connections topConnections: Connections {
        target: stack.currentStackableDialog
        ignoreUnknownSignals: true
        function onGoBack() { stack.pop() }
        function onAccepted() { stack.pop() }
        function onRejected() { stack.clear() }
    }

    function debug(text) {
        if (debugDialogs)
            console.log("DialogStack: " + text)
    }

    // The directory of the first QML file on the script call stack that is not this one.
    function callerDirectory() {
        var frames = new Error().stack.split("\n")
        for (var i = 0; i < frames.length; ++i) {
            var at = frames[i].indexOf("@")
            var url = frames[i].substring(at + 1).replace(/:\d+$/, "")
            if (url === "" || url.indexOf("DialogStack.qml") >= 0)
                continue
            return url.substring(0, url.lastIndexOf("/") + 1)
        }
        return ""
    }

    // The text a dialog shows under its title, whichever property holds it.
    function bodyOf(dialog) {
        if (dialog.description !== undefined)
            return String(dialog.description)
        return dialog.text !== undefined ? String(dialog.text) : ""
    }
    function repeatsCurrent(dialog, url) {
        var current = currentDialog
        return current !== null && !dialog.stackable && madeFrom[openDialogs.indexOf(current)] === url
            && current.title === dialog.title && bodyOf(current) === bodyOf(dialog)
    }

    function create(url, properties) {
        var component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("DialogStack: " + component.errorString())
            return null
        }
        var props = properties || {}
        props.createdByStack = true
        var dialog = component.createObject(overlay, props)
        if (dialog === null) {
            console.warn("DialogStack: cannot create " + url)
            return null
        }
        // One failure reported twice is one dialog to close.
        if (repeatsCurrent(dialog, String(url))) {
            debug("repeated " + url)
            dialog.destroy()
            return currentDialog
        }
        debug("push " + url)
        pendingUrl = String(url)
        dialog.open()
        pendingUrl = ""
        return dialog
    }
    property string pendingUrl

    function push(dialogFile, properties) {
        var url = dialogFile.indexOf(":") >= 0 ? dialogFile : callerDirectory() + dialogFile
        return create(url, properties)
    }

    function pop() {
        var dialog = currentStackableDialog
        if (dialog === null)
            return
        debug("pop " + dialog)
        var rest = dialogStack.slice(0, dialogStack.length - 1)
        dialogStack = rest
        level = rest.length
        currentStackableDialog = rest.length > 0 ? rest[rest.length - 1] : null
        dialog.close()
        if (dialog.createdByStack)
            dialog.destroy(100)
        if (currentStackableDialog !== null && currentDialog === null)
            currentStackableDialog.open()
    }

    function clear() {
        debug("clear")
        var all = dialogStack
        dialogStack = []
        level = 0
        currentStackableDialog = null
        for (var i = 0; i < all.length; ++i) {
            all[i].close()
            if (all[i].createdByStack)
                all[i].destroy(100)
        }
    }

    function blockUi() {
        if (uiBlocked) {
            console.warn("DialogStack: Invalid blockUi() call")
            console.trace()
            return
        }
        create(Qt.resolvedUrl("UiBlockerDialog.qml"), {})
    }

    function unblockUi() {
        if (!uiBlocked) {
            console.warn("DialogStack: Invalid unblockUi() call")
            console.trace()
            return
        }
        currentStackableDialog.accept()
    }

    function onDialogOpened(dialog) {
        if (!dialog.stackable) {
            debug("opened " + dialog)
            if (openDialogs.indexOf(dialog) < 0) {
                openDialogs = openDialogs.concat([dialog])
                madeFrom = madeFrom.concat([pendingUrl])
            }
            currentDialog = dialog
            if (currentStackableDialog !== null)
                currentStackableDialog.close()
            return
        }
        if (dialogStack.indexOf(dialog) < 0) {
            debug("stacked " + dialog)
            var previous = currentStackableDialog
            dialogStack = dialogStack.concat([dialog])
            currentStackableDialog = dialog
            if (previous !== null)
                previous.close()
        } else {
            currentStackableDialog = dialog
        }
        level = dialogStack.length
    }

    function onDialogClosed(dialog) {
        // A stackable dialog's own signals say why it closed.
        if (dialog.stackable)
            return
        var index = openDialogs.indexOf(dialog)
        if (index >= 0) {
            var dialogs = openDialogs.slice()
            var files = madeFrom.slice()
            dialogs.splice(index, 1)
            files.splice(index, 1)
            openDialogs = dialogs
            madeFrom = files
        }
        if (dialog.createdByStack)
            dialog.destroy(100)
        if (dialog !== currentDialog)
            return
        debug("closed " + dialog)
        // A dialog destroyed while open (its owner went) is no longer there to be current.
        var last = null
        for (var i = openDialogs.length - 1; i >= 0 && last === null; --i)
            last = openDialogs[i]
        currentDialog = last
        if (currentDialog === null && currentStackableDialog !== null)
            currentStackableDialog.open()
    }
}
