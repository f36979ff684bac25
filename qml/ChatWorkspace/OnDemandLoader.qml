import QtQuick 2.12

// A part of the chat page that most openings never show (a menu, a dialog, a popup, a panel): made
// the first time it is asked for and kept for the page's life, so opening a chat does not pay for
// it and a second showing does not pay again.
Loader {
    active: false

    // The part, made now if it was not yet.
    function ensure() {
        active = true
        return item
    }
}
