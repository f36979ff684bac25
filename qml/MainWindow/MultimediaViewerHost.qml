import QtQuick 2.12

// The one multimedia viewer window: made by the first request, retargeted by later ones while it
// is open, and destroyed 100 ms after it closes. A request while it is closing makes a new one.
QtObject {
    id: host

    // The window's file; tests put a stub in its place.
    property url windowFile: Qt.resolvedUrl("../MultimediaViewer/MultimediaViewerWindow.qml")
    // The open viewer, null while there is none or it is closing.
    property var window: null
    // What the windows are made under.
    property var parentItem: null

    function open(messageId, chatId, fileName) {
        if (window !== null) {
            window.messageId = messageId
            window.chatId = chatId
            window.fileName = fileName || ""
            window.raise()
            window.requestActivate()
            return
        }
        var component = Qt.createComponent(windowFile)
        var made = component.status === Component.Ready
            ? component.createObject(parentItem, { messageId: messageId, chatId: chatId, fileName: fileName || "" })
            : null
        if (made === null) {
            console.warn("MultimediaViewerWindow creation failed!", component.errorString())
            return
        }
        // The host may be gone first, when the main window closes with the viewer open.
        made.visibleChanged.connect(function() {
            if (!made.visible && host)
                host.release(made)
        })
        // The viewer's "Forward" opens the main window's forward dialog.
        if (made.forwardRequested !== undefined)
            made.forwardRequested.connect(function(messageId, messageType) {
                if (host && host.parentItem && host.parentItem.openMessageForward)
                    host.parentItem.openMessageForward(messageId, messageType)
            })
        window = made
        // Maximized where the system has its own full-screen spaces, full screen elsewhere.
        if (Qt.platform.os === "osx")
            made.showMaximized()
        else
            made.showFullScreen()
    }

    // Once per window: after it, the window is no longer the open one.
    function release(closed) {
        if (window !== closed)
            return
        window = null
        closed.destroy(100)
    }
}
