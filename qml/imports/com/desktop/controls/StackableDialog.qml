import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A dialog of DialogStack's stack: 400 wide, modal, with a header that can go back, close and
// open a details menu. Taller than the window allows, it fills the height between the margins
// above and below. The header's buttons and tryClose()/tryGoBack() ask first (closeRequested,
// goBackRequested); the event handlers answer, by default by rejecting and by going back, and a
// dialog with unsaved input gives its own to ask before it leaves.
Dialog {
    id: dialog

    readonly property bool stackable: true
    // The bottom of the stack has nowhere to go back to.
    property bool canGoBack: DialogStack.level > 1
    property T.Menu detailsMenu: null
    property bool showHeaderSeparator: false
    property var closeEventHandler: function () { dialog.reject() }
    property var goBackEventHandler: function () { dialog.goBack() }
    signal goBack()
    signal closeRequested()
    signal goBackRequested()

    readonly property bool fullHeight: parent !== null
        && implicitHeight > parent.height - 2 * Style.extraLargeAdaptiveVerticalMargin

    width: 400
    modal: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    y: fullHeight ? Style.largeVerticalMargin
                  : (parent ? Math.round((parent.height - height) / 2) : 0)
    // The margin below too, footer or not: the last row never touches the window's edge.
    height: fullHeight ? parent.height - 2 * Style.largeVerticalMargin : implicitHeight
    clip: fullHeight

    function tryClose() {
        closeRequested()
    }
    function tryGoBack() {
        if (canGoBack)
            goBackRequested()
        else
            closeRequested()
    }

    onCloseRequested: if (closeEventHandler) closeEventHandler()
    onGoBackRequested: if (goBackEventHandler) goBackEventHandler()

    header: DialogHeader {
        objectName: "dialog.header"
        title: dialog.title
        canGoBack: dialog.canGoBack
        hasDetails: dialog.detailsMenu !== null
        showSeparator: dialog.showHeaderSeparator
        onBackClicked: dialog.goBackRequested()
        onCloseClicked: dialog.closeRequested()
        onDetailsClicked: dialog.detailsMenu.popup(detailsButton, 0, detailsButton.height)
    }
}
