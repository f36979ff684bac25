import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The devices dialog over a stand-in presenter and list: this device's row, the others under
// "Connected devices" while there are any, the confirmation before a session is ended (only
// "Terminate" asks the presenter), and the refusal shown as a dialog titled with its text.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: presenterComponent
        QtObject {
            property int os: Device.Linux
            property string name: "Linux Test Box"
            property string ip: "127.0.0.1"
            property var removed: []
            signal deviceRemovedError(string error)
            function removeDevice(id) { removed.push(id) }
        }
    }

    Component {
        id: devicesComponent
        // The list model's roles; "id" cannot be written as a ListElement's.
        ListModel {
            Component.onCompleted: {
                append({ id: 7, os: 3, name: "<b>Phone</b>", ip: "10.0.0.7" })
                append({ id: 8, os: 4, name: "Mac", ip: "10.0.0.8" })
            }
        }
    }

    TestCase {
        name: "DevicesDialog"
        when: windowShown

        property var presenter: null
        property var devices: null

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        // The stand-ins outlive each test's dialog, which the stack destroys a little later.
        function init() {
            presenter = presenterComponent.createObject(null)
            devices = devicesComponent.createObject(null)
        }

        function cleanup() {
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function openDialog() {
            var dialog = DialogStack.push("qrc:/qml/Settings/DevicesDialog.qml", { presenter: presenter, devices: devices })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function test_sections() {
            var dialog = openDialog()
            var current = findChild(dialog.contentItem, "devicesDialog.current")
            compare(findChild(current, "devicesDialog.rowName").text, "Linux Test Box")
            compare(findChild(current, "devicesDialog.rowAddress").text, "127.0.0.1")
            compare(findChild(current, "devicesDialog.rowSystem").text, "Desktop")
            verify(!current.removable)
            var phone = findChild(dialog.contentItem, "devicesDialog.device.7")
            compare(findChild(phone, "devicesDialog.rowName").text, "<b>Phone</b>")
            compare(findChild(phone, "devicesDialog.rowSystem").text, "Android")
            var title = findChild(dialog.contentItem, "devicesDialog.connectedTitle")
            verify(title.visible)
            devices.clear()
            verify(!title.visible)
            verify(findChild(current, "devicesDialog.rowName").visible)
        }

        function test_terminate_data() {
            return [
                { tag: "terminate", button: "devicesDialog.confirmTerminate", removed: [7] },
                { tag: "cancel", button: "devicesDialog.confirmCancel", removed: [] }
            ]
        }

        function test_terminate(data) {
            var dialog = openDialog()
            var phone = findChild(dialog.contentItem, "devicesDialog.device.7")
            mouseMove(phone, phone.width / 2, phone.height / 2)
            var close = findChild(phone, "devicesDialog.rowRemove")
            tryCompare(close, "visible", true)
            mouseClick(close)
            tryVerify(function() { return DialogStack.currentDialog !== null })
            var confirmation = DialogStack.currentDialog
            compare(confirmation.objectName, "devicesDialog.confirmation")
            compare(confirmation.title, "Are you sure you want to terminate session?")
            compare(findChild(confirmation.contentItem, "devicesDialog.confirmationDevice").textFormat, Text.PlainText)
            compare(findChild(confirmation.contentItem, "devicesDialog.confirmationDevice").text, "<b>Phone</b>")
            tryCompare(confirmation, "opened", true)
            mouseClick(findChild(confirmation.contentItem, data.button))
            tryCompare(DialogStack, "currentDialog", null)
            compare(presenter.removed, data.removed)
            // Back to the devices, which the list keeps until the service says the device went.
            tryCompare(dialog, "visible", true)
        }

        function test_refusal() {
            var dialog = openDialog()
            presenter.deviceRemovedError("Invalid ID.")
            tryVerify(function() { return DialogStack.currentStackableDialog !== dialog || DialogStack.currentDialog !== null })
            var shown = DialogStack.currentDialog
            verify(shown !== null)
            compare(shown.title, "Invalid ID.")
        }
    }
}
