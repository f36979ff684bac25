import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A dialog of DialogStack's stack: 400 wide, modal, with a header that can go back, close and
// open a details menu. Taller than the window allows, it fills the height between the margins.
Dialog {
    id: dialog

    readonly property bool isStackable: true
    property bool canGoBack: false
    property T.Menu detailsMenu: null
    signal goBack()

    readonly property bool fullHeight: parent !== null
        && implicitHeight > parent.height - 2 * Style.extraLargeAdaptiveVerticalMargin
    readonly property int footerMargin: footer ? Style.largeVerticalMargin : 0

    width: 400
    modal: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    y: fullHeight ? Style.largeVerticalMargin
                  : (parent ? Math.round((parent.height - height) / 2) : 0)
    height: fullHeight ? parent.height - Style.largeVerticalMargin - footerMargin : implicitHeight

    function tryGoBack() {
        if (canGoBack)
            goBack()
        else
            reject()
    }

    header: DialogHeader {
        objectName: "dialog.header"
        title: dialog.title
        canGoBack: dialog.canGoBack
        hasDetails: dialog.detailsMenu !== null
        onBackClicked: dialog.goBack()
        onCloseClicked: dialog.reject()
        onDetailsClicked: dialog.detailsMenu.popup(detailsButton, 0, detailsButton.height)
    }
}
