import QtQuick 2.12
import QtQuick.Window 2.12
import com.desktop.project 1.0

// The main window's one call presenter: it makes the call window for a new call and passes the
// later signals of the same call to it; a warning opens the main window's alert.
CallPresenter {
    id: integration

    // The main window, which the call windows are made under and centred on.
    property var mainWindow: null
    property var window: null
    // The window of the call that ended, until it has gone: the call's length still reaches it.
    property var endedWindow: null
    signal warning(string text)

    function makeWindow() {
        var component = Qt.createComponent("CallWindow.qml")
        var made = component.status === Component.Ready
            ? component.createObject(mainWindow, { presenter: integration, mainWindow: mainWindow ? mainWindow.Window.window : null })
            : null
        if (made === null) {
            console.warn("CallWindow creation failed!", component.errorString())
            return null
        }
        made.finished.connect(function() {
            if (integration.window === made)
                integration.window = null
            if (integration.endedWindow === made)
                integration.endedWindow = null
        })
        window = made
        return made
    }
    function matches(chatId) { return integration.chatId.toString() === chatId.toString() }

    onIncomingCall: { var w = makeWindow(); if (w) w.onIncomingCall(error) }
    onOutgoingCall: { var w = makeWindow(); if (w) w.onOutgoingCall(error) }
    onOfflineCall: { var w = makeWindow(); if (w) w.onOfflineCall(error) }
    onCallEnded: {
        if (window !== null && matches(chatId)) {
            window.onCallEnded(error)
            endedWindow = window
        }
        window = null
    }
    onCallDuration: if (endedWindow !== null && matches(chatId)) endedWindow.onCallDuration(durationMs)
    onEstablishingCall: {
        if (!matches(chatId))
            return
        if (window === null)
            makeWindow()
        if (window !== null)
            window.onEstablishingCall(error)
    }
    onCallEstablished: if (window !== null && matches(chatId)) window.onCallEstablished(error)
    onReconnectingCall: if (window !== null && matches(chatId)) window.onReconnectingCall(error)
    onContinueCall: if (window !== null && matches(chatId)) window.onContinueCall(error)
    onShowWarning: integration.warning(text)
}
