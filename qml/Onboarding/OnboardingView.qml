import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The first view of a new profile: four pages about the messenger, turned by a drag, a click on a
// dot of the page indicator or the Left and Right keys; "Start messaging", Enter or Return moves on
// to the registration.
Item {
    id: view
    objectName: "onboarding.view"

    // The application's navigation; a test gives its own.
    property var navigation: typeof globalNavigation !== "undefined" ? globalNavigation : null

    readonly property var pages: [
        { image: "onboardingSecretChats", text: "SecretChats" },
        { image: "onboardingEncryption", text: "Encryption" },
        { image: "onboardingPrivacy", text: "Privacy" },
        { image: "onboardingSecurity", text: "Security" }
    ]
    readonly property alias currentIndex: pathView.currentIndex

    function startMessaging() {
        if (navigation)
            navigation.showRegistration()
    }

    focus: true
    Keys.onLeftPressed: pathView.decrementCurrentIndex()
    Keys.onRightPressed: pathView.incrementCurrentIndex()
    Keys.onReturnPressed: startMessaging()
    Keys.onEnterPressed: startMessaging()

    ColumnLayout {
        width: 380
        // In a short window the pages give way, so the button stays on screen.
        height: Math.min(implicitHeight, view.height - anchors.topMargin - Style.largeVerticalMargin)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Style.largeVerticalMargin + Math.max(0, (view.height - 550) / 2)
        spacing: Style.largePadding

        PathView {
            id: pathView
            objectName: "onboarding.pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 256 + 180
            Layout.maximumHeight: 256 + 180
            clip: true
            model: view.pages.length
            snapMode: PathView.SnapOneItem
            highlightRangeMode: PathView.StrictlyEnforceRange
            preferredHighlightBegin: 0.5
            preferredHighlightEnd: 0.5
            pathItemCount: 3
            // A path view takes a drag only this far from its path, which runs through the middle:
            // the whole page is the handle.
            dragMargin: height / 2
            path: Path {
                startX: -pathView.width
                startY: pathView.height / 2
                PathLine { x: 2 * pathView.width; y: pathView.height / 2 }
            }

            // A page is as high as the view: in a short window its picture shrinks, so the lines
            // below it stay whole.
            delegate: ColumnLayout {
                width: pathView.width
                height: pathView.height
                spacing: Style.normalPadding
                readonly property var page: view.pages[index]

                Image {
                    objectName: "onboarding.image"
                    readonly property size side: Theme.images.onboardingImageSize || Qt.size(256, 256)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillHeight: true
                    Layout.preferredWidth: side.width
                    Layout.preferredHeight: side.height
                    Layout.maximumHeight: side.height
                    fillMode: Image.PreserveAspectFit
                    source: Theme.images[page.image] || ""
                    sourceSize: side
                }
                Title {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: CustomTexts.getText(page.text + "Title")
                    wrapMode: Text.Wrap
                }
                NormalText {
                    objectName: "onboarding.description"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: CustomTexts.getText(page.text + "Description")
                    color: Style.secondaryTextColor
                    wrapMode: Text.Wrap
                }
            }
        }

        PageIndicator {
            objectName: "onboarding.pageIndicator"
            Layout.alignment: Qt.AlignHCenter
            count: view.pages.length
            currentIndex: pathView.currentIndex
            onCurrentIndexChanged: pathView.currentIndex = currentIndex
        }

        Button {
            objectName: "onboarding.startMessaging"
            Layout.fillWidth: true
            text: qsTr("Start messaging")
            onClicked: Qt.callLater(view.startMessaging)
        }
    }
}
