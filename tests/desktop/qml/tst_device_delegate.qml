import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0
import "qrc:/qml/Settings"

// A device's row: the system's name and picture by its Os value, the server's texts as plain text,
// and the close button, which only a removable row shows, while hovered; only such a row lights up.
Item {
    id: root
    width: 420
    height: 200

    Component {
        id: rowComponent
        DeviceDelegate { width: 400 }
    }

    TestCase {
        name: "DeviceDelegate"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function test_system_data() {
            return [
                { tag: "Linux", os: Device.Linux, name: "Desktop", icon: "linux" },
                { tag: "Windows", os: Device.Windows, name: "Desktop", icon: "windows" },
                { tag: "Mac", os: Device.Mac, name: "Desktop", icon: "apple" },
                { tag: "iOS", os: Device.Ios, name: "iOS", icon: "apple" },
                { tag: "Android", os: Device.Android, name: "Android", icon: "android" },
                { tag: "Unknown", os: Device.Unknown, name: "Unknown", icon: "" },
                { tag: "6", os: 6, name: "Unknown", icon: "" },
                { tag: "9", os: 9, name: "Unknown", icon: "" },
                { tag: "-1", os: -1, name: "Unknown", icon: "" }
            ]
        }

        function test_system(data) {
            var row = createTemporaryObject(rowComponent, root, { os: data.os, deviceName: "Box", address: "10.0.0.1" })
            compare(findChild(row, "devicesDialog.rowSystem").text, data.name)
            var icon = findChild(row, "devicesDialog.rowIcon")
            compare(icon.imageName, data.icon)
            compare(icon.visible, data.icon !== "")
            if (data.icon !== "") {
                verify(String(icon.source) !== "")
                compare(String(icon.source), String(Theme.images[data.icon]))
            }
        }

        // The server's texts are shown as they are; an empty one takes no line.
        function test_serverTextsArePlain_data() {
            return [
                { tag: "markup", name: "<b>Box</b>", address: "<a href='x'>here</a>" },
                { tag: "not an address", name: "Box", address: "999.1.1.1:-4" },
                { tag: "long", name: new Array(10001).join("n"), address: "127.0.0.1" },
                { tag: "empty", name: "", address: "" }
            ]
        }

        function test_serverTextsArePlain(data) {
            var row = createTemporaryObject(rowComponent, root, { os: Device.Linux, deviceName: data.name,
                                                                  address: data.address })
            var name = findChild(row, "devicesDialog.rowName")
            var address = findChild(row, "devicesDialog.rowAddress")
            compare(name.text, data.name)
            compare(address.text, data.address)
            compare(name.textFormat, Text.PlainText)
            compare(address.textFormat, Text.PlainText)
            compare(name.visible, data.name !== "")
            compare(address.visible, data.address !== "")
            verify(name.width <= row.width)
        }

        // When the device signed in, and which row is this device: what tells two rows of the same
        // system, name and address apart.
        function test_signInTimeAndThisDevice_data() {
            return [
                { tag: "this device", registered: new Date(2026, 11, 30, 9, 41), current: true },
                { tag: "another device", registered: new Date(2026, 11, 29, 18, 5), current: false },
                { tag: "no time known", registered: new Date(NaN), current: false }
            ]
        }

        function test_signInTimeAndThisDevice(data) {
            var row = createTemporaryObject(rowComponent, root, { os: Device.Linux, deviceName: "Linux vm",
                                                                  address: "127.0.0.1", registered: data.registered,
                                                                  current: data.current })
            var registered = findChild(row, "devicesDialog.rowRegistered")
            var known = !isNaN(data.registered.getTime())
            compare(registered.visible, known)
            compare(registered.text, known ? "Signed in " + Qt.formatDateTime(data.registered, Qt.DefaultLocaleShortDate)
                                           : "")
            compare(findChild(row, "devicesDialog.rowThisDevice").visible, data.current)
            compare(findChild(row, "devicesDialog.rowThisDevice").text, "This device")
        }

        function test_closeButtonOnHover_data() {
            return [
                { tag: "removable", removable: true },
                { tag: "this device", removable: false }
            ]
        }

        function test_closeButtonOnHover(data) {
            var row = createTemporaryObject(rowComponent, root, { os: Device.Android, deviceName: "Phone",
                                                                  address: "10.0.0.2", removable: data.removable })
            var clicks = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: 'removeClicked' }", root)
            clicks.target = row
            var close = findChild(row, "devicesDialog.rowRemove")
            verify(!close.visible)
            mouseMove(row, row.width / 2, row.height / 2)
            if (data.removable)
                tryCompare(row, "hovered", true)
            compare(row.hovered, data.removable)
            compare(close.visible, data.removable)
            if (data.removable) {
                mouseClick(close)
                compare(clicks.count, 1)
            }
            mouseMove(root, root.width - 1, root.height - 1)
            tryCompare(close, "visible", false)
        }
    }
}
