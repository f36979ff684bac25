import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The kit's gallery page loads through the real modules in the dark and the light theme without a
// single QML warning. With ZORBEL_GALLERY_SHOTS naming a folder, each theme's picture is saved
// there for a person to look at.
Item {
    id: root
    width: 1280
    height: 900

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        source: "fixtures/KitGallery.qml"
    }

    TestCase {
        name: "KitGallery"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
        }

        function test_galleryWithoutWarnings_data() {
            return [{ tag: "light", theme: "light" }, { tag: "dark", theme: "dark" }]
        }

        function test_galleryWithoutWarnings(data) {
            Design.theme = data.theme
            QmlTestKit.clearWarnings()
            loader.active = true
            tryCompare(loader, "status", Loader.Ready)
            compare(loader.item.color, Style.mainBackgroundColor)
            verify(Qt.colorEqual(Style.mainBackgroundColor, "fuchsia") === false)
            wait(50)
            compare(QmlTestKit.warnings(), [])
            var shots = QmlTestKit.shotFolder()
            if (shots !== "") {
                var done = false
                loader.item.grabToImage(function(result) {
                    result.saveToFile(shots + "/gallery-" + data.theme + ".png")
                    done = true
                })
                tryVerify(function() { return done }, 5000)
            }
            loader.active = false
        }
    }
}
