import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0

// The onboarding view as the program compiles it: the keys, a drag and the dots turn its four
// pages, and Return, Enter or its button move the navigation on to the registration.
Item {
    id: root
    width: 1000
    height: 750

    // Stands for the application's navigation object, which QML may not create.
    QtObject {
        id: navigation
        property int destination: Navigation.Onboarding
        function showRegistration() { destination = Navigation.RegistrationWizard }
    }

    Component {
        id: viewComponent
        Loader {
            anchors.fill: parent
            source: "qrc:/qml/Onboarding/OnboardingView.qml"
            onLoaded: item.navigation = navigation
        }
    }

    TestCase {
        name: "Onboarding"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
        }

        function makeView() {
            navigation.destination = Navigation.Onboarding
            var loader = createTemporaryObject(viewComponent, root)
            verify(loader.status === Loader.Ready, "the view loads without an error")
            loader.item.forceActiveFocus()
            return loader.item
        }

        function test_keysTurnThePages() {
            var view = makeView()
            compare(view.pages.length, 4)
            compare(view.currentIndex, 0)
            keyClick(Qt.Key_Right)
            tryCompare(view, "currentIndex", 1)
            keyClick(Qt.Key_Right)
            tryCompare(view, "currentIndex", 2)
            keyClick(Qt.Key_Left)
            tryCompare(view, "currentIndex", 1)
            compare(navigation.destination, Navigation.Onboarding)
        }

        // A drag anywhere on a page turns it, as far from the middle as the image at its top.
        function test_aDragTurnsThePages() {
            var view = makeView()
            var pages = findChild(view, "onboarding.pages")
            verify(pages !== null)
            waitForRendering(view)
            var y = 40
            mouseDrag(pages, pages.width * 0.8, y, -pages.width * 0.6, 0)
            tryCompare(view, "currentIndex", 1)
            mouseDrag(pages, pages.width * 0.8, y, -pages.width * 0.6, 0)
            tryCompare(view, "currentIndex", 2)
            mouseDrag(pages, pages.width * 0.2, pages.height - 10, pages.width * 0.6, 0)
            tryCompare(view, "currentIndex", 1)
            compare(navigation.destination, Navigation.Onboarding)
        }

        // A click on a dot shows its page; the keys then turn on from there, and the dots follow.
        function test_aDotShowsItsPage() {
            var view = makeView()
            var indicator = findChild(view, "onboarding.pageIndicator")
            verify(indicator !== null)
            waitForRendering(view)
            var dots = indicator.contentItem.children
            var last = null
            for (var i = 0; i < dots.length; ++i) {
                if (dots[i].objectName === "pageIndicator.dot")
                    last = dots[i]
            }
            verify(last !== null)
            // Beside the dot, not on it: the click lands on its square all the same.
            mouseClick(last, last.width / 2 + 5, last.height / 2 - 7)
            tryCompare(view, "currentIndex", 3)
            view.forceActiveFocus()
            keyClick(Qt.Key_Left)
            tryCompare(view, "currentIndex", 2)
            compare(indicator.currentIndex, 2)
        }

        function test_movesOnToTheRegistration_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "the button", key: 0 }
            ]
        }

        function test_movesOnToTheRegistration(data) {
            var view = makeView()
            if (data.key !== 0) {
                keyClick(data.key)
            } else {
                var button = findChild(view, "onboarding.startMessaging")
                verify(button !== null)
                mouseClick(button)
            }
            tryCompare(navigation, "destination", Navigation.RegistrationWizard)
        }

        // At the window's minimum size the pages give way: the button stays inside the view.
        function test_theButtonFitsTheSmallestWindow() {
            var view = makeView()
            root.height = 500
            try {
                var button = findChild(view, "onboarding.startMessaging")
                verify(button !== null)
                waitForRendering(view)
                var bottom = button.mapToItem(view, 0, button.height).y
                verify(bottom <= view.height, "the button ends at " + bottom + " in " + view.height)
                mouseClick(button)
                tryCompare(navigation, "destination", Navigation.RegistrationWizard)
            } finally {
                root.height = 750
            }
        }

        // At the window's minimum size every page is whole: the picture gives way, not the lines
        // below it.
        function test_everyPageIsWholeInTheSmallestWindow() {
            var view = makeView()
            root.width = 800
            root.height = 500
            try {
                var pages = findChild(view, "onboarding.pages")
                for (var i = 0; i < view.pages.length; ++i) {
                    pages.currentIndex = i
                    waitForRendering(view)
                    var page = pages.currentItem
                    var image = findChild(page, "onboarding.image")
                    var text = findChild(page, "onboarding.description")
                    verify(image !== null && text !== null)
                    var top = image.mapToItem(pages, 0, 0).y
                    var bottom = text.mapToItem(pages, 0, text.height).y
                    verify(top >= 0, "page " + i + ": the picture starts at " + top)
                    verify(bottom <= pages.height, "page " + i + ": the text ends at " + bottom + " in " + pages.height)
                    verify(text.height >= text.implicitHeight, "page " + i + ": the text is cut")
                    verify(image.paintedHeight > 100, "page " + i + ": the picture is " + image.paintedHeight + " high")
                }
            } finally {
                root.width = 1000
                root.height = 750
            }
        }
    }
}
