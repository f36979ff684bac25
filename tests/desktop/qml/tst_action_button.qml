import QtQuick 2.12
import QtTest 1.2
import com.desktop.controls 1.0

// The program's own button, imported from the compiled resources: a click is one clicked signal,
// and a disabled button takes none.
Item {
    width: 200
    height: 100

    ActionButton {
        id: button
        objectName: "test.button"
        text: "Send"
    }

    SignalSpy {
        id: clicks
        target: button
        signalName: "clicked"
    }

    TestCase {
        name: "ActionButton"
        when: windowShown

        function init() {
            button.enabled = true
            clicks.clear()
        }

        function test_clickIsOneSignal() {
            mouseClick(button)
            compare(clicks.count, 1)
        }

        function test_disabledTakesNoClick() {
            button.enabled = false
            mouseClick(button)
            compare(clicks.count, 0)
        }
    }
}
