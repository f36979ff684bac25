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
                { tag: "disabled", role: Style.RoleCritical, enabled: false, colour: "buttonDisabledColor" }
            ]
        }

        function test_buttonColour(data) {
            var button = createTemporaryObject(buttonComponent, root, { role: data.role, enabled: data.enabled })
            compare(button.backgroundColor(), Style[data.colour])
            verify(Style[data.colour] !== Style.defaultUglyColor)
        }

        function test_hoveredButtonColour_data() {
            return [
                { tag: "normal", role: Style.RoleNone, colour: "buttonHoveredColor" },
                { tag: "destructive", role: Style.RoleDestructive, colour: "buttonHoveredCriticalColor" },
                { tag: "mirrored", role: Style.RoleMirrored, colour: "buttonHoveredMirroredColor" }
            ]
        }

        function test_hoveredButtonColour(data) {
            var button = createTemporaryObject(buttonComponent, root, { role: data.role })
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(button, "hovered", true)
            compare(button.backgroundColor(), Style[data.colour])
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
