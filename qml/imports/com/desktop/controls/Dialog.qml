import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A dialog centred over the window that reports its opening and closing to DialogStack. A modal
// one closes only on Escape, a modeless one also on a press outside. While open it holds the
// keyboard: a Return meant for the dialog never reaches the field behind it.
// tryAccept() is the way a button or a key accepts: a dialog with acceptEventHandler accepts only
// when the handler answers true, so a form can refuse (wrong input) or accept later on its own
// (after a request it started has succeeded).
T.Dialog {
    id: dialog

    property bool createdByStack: false
    readonly property bool stackable: false
    readonly property bool blockerDialog: false
    property var acceptEventHandler: null

    function tryAccept() {
        if (acceptEventHandler && acceptEventHandler() !== true)
            return false
        accept()
        return true
    }

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    // Never taller than the window between its margins.
    height: parent ? Math.min(implicitHeight, parent.height - 2 * Style.largeVerticalMargin) : implicitHeight
    clip: parent !== null && implicitHeight > height
    modal: true
    focus: true
    closePolicy: modal ? T.Popup.CloseOnEscape
                       : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: Style.largePadding
    // The header's and footer's own implicit sizes: the dialog's implicitHeaderHeight and the like
    // lay the header out when read, which moves the content inside this very measure.
    readonly property real headerSpace: header && header.visible && header.implicitHeight > 0
                                        ? header.implicitHeight + spacing : 0
    readonly property real footerSpace: footer && footer.visible && footer.implicitHeight > 0
                                        ? footer.implicitHeight + spacing : 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            header ? header.implicitWidth : 0, footer ? footer.implicitWidth : 0)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding + headerSpace + footerSpace)
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall

    enter: Transition {
        NumberAnimation { property: "scale"; from: 0.9; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; easing.type: Easing.OutCubic; duration: 150 }
    }
    exit: null

    background: Rectangle {
        color: Style.mainBackgroundColor
        radius: Style.largeRadius
    }

    onAboutToShow: DialogStack.onDialogOpened(dialog)
    onClosed: DialogStack.onDialogClosed(dialog)
}
