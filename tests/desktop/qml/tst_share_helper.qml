import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0

// A QML binding on the share helper's canShare follows the clipboard: a copied text cannot be
// shared, a copied image can, and reading it leaves the helper's input alone.
Item {
    id: root

    Component {
        id: pasteButton
        Item { property bool sharable: ShareHelper.canShare }
    }

    TestCase {
        name: "ShareHelper"

        function initTestCase() {
            QmlTestKit.installShareHelper()
        }

        function test_canShareFollowsACopiedImage() {
            Clipboard.content = "just words"
            var button = createTemporaryObject(pasteButton, root)
            verify(button)
            compare(button.sharable, false)
            QmlTestKit.copyImage()
            tryCompare(button, "sharable", true)
            compare(ShareHelper.status, ShareHelper.NoInput)
            Clipboard.content = "words again"
            tryCompare(button, "sharable", false)
        }
    }
}
