import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The contacts dialog as the side menu opens it, in a program without contacts: its title, the
// field that takes the focus, and the placeholder of an empty list in an area of at least 300.
Item {
    id: root
    width: 800
    height: 700

    TestCase {
        name: "ContactsDialog"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        function test_emptyListShowsItsPlaceholder() {
            var dialog = DialogStack.push("qrc:/qml/ContactsPanel/ContactsDialog.qml", {})
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Contacts")
            tryVerify(function() { return child(dialog, "contactsDialog.searchField").activeFocus })
            var placeholder = child(dialog, "contactsDialog.placeholder")
            tryVerify(function() { return placeholder.visible })
            compare(placeholder.text, "You don't have any contacts")
            verify(String(placeholder.imageSource) !== "", "the empty list's picture")
            verify(child(dialog, "contactsDialog.contacts").height >= 300)
            // A text the list cannot match shows the search's state in its place.
            keyClick("z")
            tryCompare(placeholder, "text", "Contact search is being in progress")
            keyClick(Qt.Key_Backspace)
            tryCompare(placeholder, "text", "You don't have any contacts")
        }
    }
}
