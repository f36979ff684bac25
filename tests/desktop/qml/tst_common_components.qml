import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The shared pieces in the theme's colours: avatars generated from names, the unread badge's count
// text, and the button's colour by role and state. They are made after the theme catalogue is in.
Item {
    id: root
    width: 400
    height: 300

    Component { id: avatarComponent; Avatar {} }
    Component { id: unreadComponent; UnreadIndicator {} }
    Component { id: buttonComponent; Button { text: "Go" } }
    Component { id: countryComponent; CountryCodeModel {} }
    Component { id: codeInputComponent; AuthenticatorCodeInput { objectName: "code" } }
    // As the chat list's row lays the mark out: beside a line of small text.
    Component {
        id: markRowComponent
        RowLayout {
            property alias status: mark.status
            property alias mark: mark
            DeliveryStatusIcon { id: mark }
            DetailText { text: "2:47 AM" }
        }
    }

    TestCase {
        name: "CommonComponents"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function test_avatarInitialsAndColour_data() {
            return [
                { tag: "two words", text: "green apple", initials: "GA" },
                { tag: "one word", text: "Alice", initials: "A" },
                { tag: "a long name", text: "Maximilian Alexander Fitzgerald-Montgomery the Third", initials: "MA" }
            ]
        }

        function test_avatarInitialsAndColour(data) {
            var avatar = createTemporaryObject(avatarComponent, root, { text: data.text, size: Avatar.Size.Small })
            var expected = Theme.predefinedColors[AppUtils.getRandomIndex(data.text, 8)]
            compare(avatar.initials, data.initials)
            compare(avatar.generatedColor, expected)
            var again = createTemporaryObject(avatarComponent, root, { text: data.text, size: Avatar.Size.Big })
            compare(again.generatedColor, avatar.generatedColor)
            var letters = findChild(avatar, "avatar.initials")
            verify(letters.contentWidth <= avatar.width, "the initials stay inside the avatar")
            compare(avatar.width, Style.icon32Width)
        }

        // The tests draw without OpenGL, as a machine without a GPU does: no mask there, the picture
        // is cut round on a canvas. A square picture leaves its corners to what lies beneath.
        function test_replacementPictureShowsWithoutShaderEffects() {
            var avatar = createTemporaryObject(avatarComponent, root, { text: "Ann", size: Avatar.Size.Big,
                                                                        replacementImage: Qt.resolvedUrl("fixtures/opaque-picture.png") })
            tryCompare(avatar, "imageShown", true)
            var rounded = findChild(avatar, "avatar.rounded")
            verify(rounded.visible, "the picture is drawn")
            verify(!findChild(avatar, "avatar.image").visible, "not square")
            verify(!findChild(avatar, "avatar.initials").visible, "the initials give way to it")
            // The canvas's own pixels: the fixture's one colour inside the round, nothing at a corner.
            function pixel(x, y) {
                var data = rounded.getContext("2d").getImageData(x, y, 1, 1).data
                return [data[0], data[1], data[2], data[3]]
            }
            var middle = Math.floor(rounded.width / 2)
            tryVerify(function () { return pixel(middle, middle)[3] === 255 }, 3000, "the picture is painted")
            compare(pixel(middle, middle), [30, 60, 200, 255])
            compare(pixel(middle, 1), [30, 60, 200, 255], "the top edge's middle is in")
            compare(pixel(2, 2)[3], 0, "a corner stays out of the round")
            compare(pixel(rounded.width - 3, rounded.height - 3)[3], 0)
        }

        function test_emptyAvatarIsInvalidColourWithoutLetters() {
            var avatar = createTemporaryObject(avatarComponent, root, { text: "" })
            compare(avatar.generatedColor, Theme.colorInvalid)
            compare(findChild(avatar, "avatar.initials").text, "")
            compare(avatar.width, Style.icon48Width)
        }

        function test_unreadText_data() {
            return [
                { tag: "none", count: 0, text: "", visible: false },
                { tag: "a few", count: 7, text: "7", visible: true },
                { tag: "a thousand", count: 1000, text: "1K", visible: true }
            ]
        }

        function test_unreadText(data) {
            var indicator = createTemporaryObject(unreadComponent, root, { count: data.count })
            compare(indicator.text, data.text)
            compare(findChild(indicator, "unreadIndicator.text").text, data.text)
            compare(indicator.visible, data.visible)
        }

        function test_buttonColour_data() {
            return [
                { tag: "normal", role: Style.RoleNone, enabled: true, colour: "buttonColor" },
                { tag: "critical", role: Style.RoleCritical, enabled: true, colour: "buttonCriticalColor" },
                { tag: "mirrored", role: Style.RoleMirrored, enabled: true, colour: "buttonMirroredColor" },
                { tag: "disabled", role: Style.RoleCritical, enabled: false, colour: "buttonDisabledColor" },
                { tag: "checked tab", role: Style.RoleNone, enabled: true, checkable: true, checked: true,
                  colour: "buttonColor" },
                { tag: "unchecked tab", role: Style.RoleNone, enabled: true, checkable: true, checked: false,
                  colour: "buttonUncheckedColor" }
            ]
        }

        function test_buttonColour(data) {
            var button = createTemporaryObject(buttonComponent, root, { role: data.role, enabled: data.enabled,
                                                   checkable: data.checkable === true, checked: data.checked === true })
            compare(button.backgroundColor(), Style[data.colour])
            verify(Style[data.colour] !== Style.defaultUglyColor)
        }

        function test_hoveredButtonColour_data() {
            return [
                { tag: "normal", role: Style.RoleNone, colour: "buttonHoveredColor" },
                { tag: "destructive", role: Style.RoleDestructive, colour: "buttonHoveredCriticalColor" },
                { tag: "mirrored", role: Style.RoleMirrored, colour: "buttonHoveredMirroredColor" },
                { tag: "unchecked tab", role: Style.RoleNone, checkable: true, colour: "buttonHoveredUncheckedColor" }
            ]
        }

        function test_hoveredButtonColour(data) {
            var button = createTemporaryObject(buttonComponent, root, { role: data.role, checkable: data.checkable === true })
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(button, "hovered", true)
            compare(button.backgroundColor(), Style[data.colour])
        }

        function test_deliveryMarkKeepsItsSquare_data() {
            return [
                { tag: "sent", status: "uploaded" },
                { tag: "delivered", status: "delivered" },
                { tag: "read", status: "read" }
            ]
        }

        // Each mark keeps 14 by 14 beside the time, whatever size its drawing has and whenever it
        // comes.
        function test_deliveryMarkKeepsItsSquare(data) {
            var row = createTemporaryObject(markRowComponent, root, { status: data.status })
            // Laid out before any drawing came: the square is the mark's own, not its drawing's.
            verify(row.mark.visible)
            compare(row.mark.width, 14)
            compare(row.mark.height, 14)
            compare(row.mark.fillMode, Image.PreserveAspectFit)
        }

        function test_authenticatorCode_data() {
            return [
                { tag: "five digits", typed: "12345", text: "12345", submits: false },
                { tag: "six digits", typed: "123456", text: "123456", submits: true },
                { tag: "seven digits keep six", typed: "1234567", text: "123456", submits: true },
                { tag: "letters are dropped", typed: "1a2b3c4d5e6", text: "123456", submits: true },
                { tag: "pasted with blanks", pasted: " 12 34 5 ", text: "12345", submits: false },
                { tag: "pasted past six", pasted: "987 654 321", text: "987654", submits: true }
            ]
        }

        // Return submits with all six digits only; the boxes show the digits, the next one marked.
        function test_authenticatorCode(data) {
            var input = createTemporaryObject(codeInputComponent, root)
            var field = findChild(input, "code.field")
            verify(field.activeFocus, "the input takes the focus when made")
            if (data.pasted !== undefined) {
                field.insert(0, data.pasted)
            } else {
                for (var i = 0; i < data.typed.length; ++i)
                    keyClick(data.typed[i])
            }
            compare(input.text, data.text)
            compare(findChild(input, "code.box0").text, data.text.charAt(0))
            compare(findChild(input, "code.box5").text, data.text.charAt(5))
            compare(findChild(input, "code.box" + Math.min(data.text.length, 5)).current, true)
            var submitted = 0
            input.submit.connect(function() { ++submitted })
            keyClick(Qt.Key_Return)
            compare(submitted, data.submits ? 1 : 0)
        }

        function test_countryCodes() {
            var model = createTemporaryObject(countryComponent, root)
            compare(model.count, 14)
            compare(model.get(0).code, "+61")
            compare(model.get(9).country, "Germany")
            compare(model.get(9).length, 11)
        }
    }
}
