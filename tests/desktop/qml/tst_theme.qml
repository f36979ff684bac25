import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The theme module over the program's design catalogue: what it writes into Style per theme, the
// icon URLs of its catalogue and the edition's texts. Nothing names Theme before the catalogue is
// installed, since the engine takes it at its first use.
Item {
    TestCase {
        name: "Theme"

        function initTestCase() {
            QmlTestKit.installDesign()
            verify(Theme.hasDesign)
        }

        function cleanup() {
            Design.theme = "dark"
        }

        function test_styleFollowsTheTheme_data() {
            return [
                { tag: "dark", theme: "dark", background: "#181d24", text: "#ffffff" },
                { tag: "light", theme: "light", background: "#ffffff", text: "#020202" },
                { tag: "an unknown theme reads as the default", theme: "sepia", background: "#ffffff", text: "#020202" }
            ]
        }

        function test_styleFollowsTheTheme(data) {
            Design.theme = data.theme
            compare(Theme.theme, data.theme)
            compare(Style.mainBackgroundColor.toString(), data.background)
            compare(Style.mainTextColor.toString(), data.text)
            compare(Style.shortColorAnimationDuration, 200)
        }

        function test_fontsAndSizesFromTheCatalogue() {
            compare(Style.fontFamily, "Lato")
            compare(Style.fontSizeMedium, 16)
            compare(Style.fontSizeExtraSmall, 12)
            compare(Style.icon48Radius, 24)
            compare(Style.buttonFont.bold, true)
        }

        function test_aColourTheThemeLeavesShowsFuchsia() {
            compare(Style.checkedItemColor, Style.defaultUglyColor)
            compare(Style.checkedItemColor.toString(), "#ff00ff")
        }

        function test_imageQueriesFollowTheTheme() {
            Design.theme = "dark"
            verify(Theme.images.close.startsWith("icon:///qml/imports/com/desktop/target/images/exit_20.svg"))
            verify(Theme.images.close.endsWith("?theme=dark"))
            verify(Theme.images.closeHovered.endsWith("?theme=dark&3=1"))
            compare(Theme.images.closeSize, Qt.size(20, 20))
            Design.theme = "light"
            verify(Theme.images.close.endsWith("?theme=light"))
        }

        function test_activatedIcon() {
            verify(Theme.getActivatedIcon("edit").endsWith("edit_20.svg?theme=dark&3=1&9=8"))
            verify(Theme.getDestructiveIcon("edit").endsWith("?theme=dark&3=13"))
            verify(Theme.getCustomColorIdIcon("edit", 7).endsWith("?theme=dark&3=7"))
        }

        function test_composeWithOnlyANormalMap() {
            Theme.composeImageData("probe", "edit_20", Qt.size(20, 20), 0, { normal: "3=5" })
            verify(Theme.images.probe.endsWith("?theme=dark&3=5"))
            compare(Theme.images.probeHovered, Theme.images.probe)
            compare(Theme.images.probeActivated, Theme.images.probe)
            compare(Theme.images.probeDisabled, Theme.images.probe)
        }

        function test_typeAddsDefaultMaps() {
            Theme.composeImageData("probeTyped", "", undefined, Theme.Hoverable | Theme.Activatable, undefined)
            verify(Theme.images.probeTypedPath.endsWith("images/probeTyped.svg"))
            verify(Theme.images.probeTyped.endsWith("?theme=dark"))
            verify(Theme.images.probeTypedHovered.endsWith("&3=1"))
            verify(Theme.images.probeTypedActivated.endsWith("&3=1&9=8"))
            verify(Theme.images.probeTypedDisabled.endsWith("?theme=dark"))
        }

        function test_customTexts() {
            compare(CustomTexts.getText("PrivacyTitle"), "Privacy")
            compare(CustomTexts.getText("NoSuchText"), undefined)
        }
    }
}
