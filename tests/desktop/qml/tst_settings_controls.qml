import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The settings controls by mouse and keyboard: check box and switch toggle by click and Space,
// radio buttons of one group exclude each other, the slider moves by arrow keys and by drag and
// stops at its ends, and labels show markup as literal text.
Item {
    id: root
    width: 500
    height: 400

    Component { id: checkBoxComponent; CheckBox { text: "Sounds" } }
    Component { id: switchComponent; SwitchDelegate { width: 300; text: "Notifications" } }
    Component {
        id: radioGroupComponent
        Column {
            property alias first: first
            property alias second: second
            property alias third: third
            RadioButton { id: first; text: "One"; checked: true }
            RadioDelegate { id: second; width: 200; text: "Two" }
            RadioButton { id: third; text: "Three" }
        }
    }
    Component { id: radioButtonComponent; RadioButton { text: "Radio" } }
    Component { id: radioDelegateComponent; RadioDelegate { width: 300; text: "Radio row" } }
    Component { id: checkRowComponent; SmallCheckBoxDelegate { width: 300; text: "Check row" } }
    Component { id: sliderComponent; Slider { width: 220; from: 0; to: 10; stepSize: 1; value: 5 } }
    Component { id: sectionComponent; SectionHeader { width: 300 } }

    TestCase {
        name: "SettingsControls"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function test_toggleByClickAndSpace_data() {
            return [
                { tag: "check box", component: checkBoxComponent },
                { tag: "switch", component: switchComponent }
            ]
        }

        function test_toggleByClickAndSpace(data) {
            var control = createTemporaryObject(data.component, root)
            verify(control instanceof T.AbstractButton)
            verify(!control.checked)
            mouseClick(control)
            verify(control.checked)
            control.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(!control.checked)
            keyClick(Qt.Key_Space)
            verify(control.checked)
        }

        function test_switchIndicatorMeasures() {
            var control = createTemporaryObject(switchComponent, root)
            var indicator = control.indicator
            compare(indicator.width, 50)
            compare(indicator.height, 30)
            compare(indicator.border.width, 2)
            control.toggle()
            compare(indicator.border.width, 0)
            compare(indicator.color, Style.mainThemeColor)
            var pin = indicator.children[0]
            compare(pin.width, 26)
            tryCompare(pin, "x", indicator.width - pin.width - 2, 1000)
        }

        // Each indicator sits on its side (swapped when mirrored), centred across the row, the text
        // keeps clear of it, and it shows the button's state: pressed, then checked.
        function test_indicatorsSitBesideTheTextAndShowTheState_data() {
            var rows = []
            var controls = [
                { name: "check box", component: checkBoxComponent, atEnd: false },
                { name: "radio button", component: radioButtonComponent, atEnd: false },
                { name: "radio row", component: radioDelegateComponent, atEnd: true },
                { name: "switch row", component: switchComponent, atEnd: true },
                { name: "check row", component: checkRowComponent, atEnd: true }
            ]
            for (var i = 0; i < controls.length; ++i) {
                for (var mirrored = 0; mirrored < 2; ++mirrored) {
                    var row = Object.assign({}, controls[i])
                    row.tag = row.name + (mirrored ? ", mirrored" : "")
                    row.mirrored = mirrored === 1
                    rows.push(row)
                }
            }
            return rows
        }

        function test_indicatorsSitBesideTheTextAndShowTheState(data) {
            var control = createTemporaryObject(data.component, root)
            control.LayoutMirroring.enabled = data.mirrored
            waitForRendering(control)
            var indicator = control.indicator
            var text = control.contentItem
            var onTheRight = data.atEnd !== data.mirrored
            if (onTheRight) {
                compare(indicator.x + indicator.width, control.width - control.rightPadding)
                verify(text.x + text.width - text.rightPadding <= indicator.x - control.spacing + 0.5)
                compare(text.leftPadding, 0)
            } else {
                compare(indicator.x, control.leftPadding)
                verify(text.x + text.leftPadding >= indicator.x + indicator.width + control.spacing - 0.5)
                compare(text.rightPadding, 0)
            }
            fuzzyCompare(indicator.y + indicator.height / 2, control.topPadding + control.availableHeight / 2, 0.5)
            compare(text.font.pixelSize, control.font.pixelSize)

            verify(!indicator.checked && !indicator.down)
            mousePress(control)
            verify(indicator.down)
            mouseRelease(control)
            verify(!indicator.down)
            verify(indicator.checked)
            control.enabled = false
            verify(indicator.opacity < 1)
            compare(text.color, Style.mainTextDisabledColor)
        }

        // An unchecked mark stays in sight on its hovered row, in either theme: its border differs
        // from the row's face beneath it.
        function test_uncheckedMarksShowOnAHoveredRow_data() {
            var rows = []
            var themes = ["light", "dark"]
            var controls = [
                { name: "radio row", component: radioDelegateComponent },
                { name: "switch row", component: switchComponent },
                { name: "check row", component: checkRowComponent }
            ]
            for (var t = 0; t < themes.length; ++t) {
                for (var i = 0; i < controls.length; ++i)
                    rows.push({ tag: controls[i].name + ", " + themes[t], component: controls[i].component,
                                theme: themes[t] })
            }
            return rows
        }

        function test_uncheckedMarksShowOnAHoveredRow(data) {
            Design.theme = data.theme
            try {
                // Reading the theme writes its colours into Style.
                compare(Theme.theme, data.theme)
                var control = createTemporaryObject(data.component, root)
                mouseMove(control, 10, control.height / 2)
                tryCompare(control, "hovered", true)
                var face = control.background.color
                var mark = control.indicator.border.color
                var difference = Math.abs(face.r - mark.r) + Math.abs(face.g - mark.g) + Math.abs(face.b - mark.b)
                verify(difference > 0.3, "the mark's border " + mark + " on the row's " + face)
                verify(control.indicator.border.width > 0)
            } finally {
                Design.theme = "light"
            }
        }

        function test_radioButtonsExcludeEachOther() {
            var group = createTemporaryObject(radioGroupComponent, root)
            mouseClick(group.second)
            verify(group.second.checked)
            verify(!group.first.checked)
            mouseClick(group.third)
            verify(group.third.checked)
            verify(!group.second.checked)
            verify(!group.first.checked)
            mouseClick(group.third)
            verify(group.third.checked, "a checked radio button stays checked on a second click")
        }

        function test_sliderByKeys_data() {
            return [
                { tag: "right", key: Qt.Key_Right, presses: 2, value: 7 },
                { tag: "left", key: Qt.Key_Left, presses: 3, value: 2 },
                { tag: "past the end", key: Qt.Key_Right, presses: 20, value: 10 },
                { tag: "past the start", key: Qt.Key_Left, presses: 20, value: 0 }
            ]
        }

        function test_sliderByKeys(data) {
            var slider = createTemporaryObject(sliderComponent, root)
            slider.forceActiveFocus()
            for (var i = 0; i < data.presses; ++i)
                keyClick(data.key)
            compare(slider.value, data.value)
        }

        function test_sliderByDrag() {
            var slider = createTemporaryObject(sliderComponent, root)
            var handle = slider.handle
            var y = slider.height / 2
            mousePress(slider, handle.x + handle.width / 2, y)
            mouseMove(slider, slider.width * 0.2, y)
            mouseMove(slider, slider.width + 100, y)
            mouseRelease(slider, slider.width + 100, y)
            compare(slider.value, 10)
            compare(slider.handle.height, 12)
            compare(slider.background.height, 4)
        }

        function test_markupShownAsText_data() {
            return [
                { tag: "check box", component: checkBoxComponent },
                { tag: "switch", component: switchComponent },
                { tag: "section", component: sectionComponent }
            ]
        }

        function test_markupShownAsText(data) {
            var control = createTemporaryObject(data.component, root, { text: "<b>x</b>" })
            var texts = []
            function collect(item) {
                if (item.hasOwnProperty("textFormat"))
                    texts.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(control.contentItem ? control.contentItem : control)
            verify(texts.length > 0)
            compare(texts[0].textFormat, Text.PlainText)
            compare(texts[0].text, "<b>x</b>")
            compare(texts[0].lineCount, 1)
        }

        function test_sectionHeaderMeasures() {
            var header = createTemporaryObject(sectionComponent, root, { text: "Privacy" })
            compare(header.height, 48)
            compare(header.children[0].y, 26)
        }
    }
}
