import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The theme's image catalogue against the compiled resources: it lists every entry whose drawing is
// not there yet (in its own or its "_light" form), and none of them is one the road's screens show.
Item {
    TestCase {
        name: "ImageCatalogue"

        readonly property var roadEntries: [
            "appIcon", "logo", "logoDetailed", "logoDetailedLarge", "logoForOpenContainer",
            "onboardingSecretChats", "onboardingEncryption", "onboardingPrivacy", "onboardingSecurity",
            "updateBanner", "back", "close", "closeWhite", "clear16", "close16", "search16", "search",
            "searchContent", "searchContentImageSource", "clearTextButton", "moreActions", "openMenu",
            "sideMenu", "addChat", "openChat", "chats", "contacts", "settings", "calls", "files", "cut20",
            "copy20", "paste20", "selectAll20", "delete20", "busy24", "chatListEmpty", "nothingFound",
            "messageStatusSending", "messageStatusSent", "messageStatusDelivered", "messageStatusRead",
            "messageStatusError", "mutedChat", "groupChat", "edit", "attach", "sendMessage"
        ]

        function initTestCase() {
            QmlTestKit.installDesign()
        }

        function hasDrawing(path) {
            var resource = path.replace("icon://", "qrc:")
            return IoUtils.isResourceExist(resource)
                || IoUtils.isResourceExist(resource.replace(/\.svg$/, "_light.svg"))
        }

        function entriesWithoutDrawing() {
            var missing = []
            for (var key in Theme.images) {
                if (key.endsWith("Path") && !hasDrawing(Theme.images[key]))
                    missing.push(key.substring(0, key.length - 4))
            }
            return missing.sort()
        }

        function test_everyEntryIsComposed() {
            var composed = Object.keys(Theme.images).filter(function(key) { return key.endsWith("Path") })
            // The web sign-in logo joins only with its feature, which the test engine lacks.
            compare(composed.length, 183)
        }

        function test_noRoadEntryLacksItsDrawing() {
            var missing = entriesWithoutDrawing()
            console.log("Catalogue entries without a drawing (" + missing.length + "): " + missing.join(", "))
            var road = roadEntries.filter(function(key) { return missing.indexOf(key) >= 0 })
            compare(road, [])
        }

        // Every image a view names resolves to a drawing: its plain form and each of the disabled,
        // hovered and activated forms the table has for it, which the controls take by state.
        function test_everyImageAViewUsesResolves() {
            var used = QmlTestKit.imageNamesUsedByViews()
            verify(used.indexOf("sendMessage") >= 0, "the editor's send button is found")
            verify(used.indexOf("mutedChat") >= 0, "a Theme.images read is found")
            var unresolved = []
            for (var i = 0; i < used.length; ++i) {
                for (var form of ["", "Disabled", "Hovered", "Activated"]) {
                    var name = used[i] + form
                    var source = Theme.images[name]
                    if (form !== "" && source === undefined)
                        continue
                    if (source === undefined || !hasDrawing(source.split("?")[0]))
                        unresolved.push(name)
                }
            }
            compare(unresolved, [])
        }

        function test_everyEntryHasItsDrawing() {
            compare(entriesWithoutDrawing(), [])
        }

        function test_aMissingFileIsListed() {
            Theme.composeImageData("probeMissing", "no-such-drawing", undefined, 0, undefined)
            verify(entriesWithoutDrawing().indexOf("probeMissing") >= 0)
            verify(entriesWithoutDrawing().indexOf("close") < 0)
            for (var form of ["", "Path", "Hovered", "Activated", "Disabled", "Size"])
                delete Theme.images["probeMissing" + form]
        }
    }
}
