import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import "qrc:/qml/MultimediaViewer" as Viewer

// The media viewer's playback row over a stand-in presenter, and the viewer window itself without
// the application's services: its counter, its menu, its fading interface and its keys.
Item {
    id: root
    width: 1000
    height: 200

    QtObject {
        id: fakePresenter
        property var multimediaDuration: 65000
        property int multimediaPosition: 0
        property int multimediaVolume: 100
        property bool playingMultimedia: false
        readonly property int multimediaRewindStep: 15000
        readonly property int multimediaRewindThreshold: 30000
        property int plays: 0
        function playMultimedia() { plays += 1; playingMultimedia = true }
        function pauseMultimedia() { playingMultimedia = false }
    }

    Viewer.PlaybackControl {
        id: playback
        width: 1000
        presenter: fakePresenter
    }

    Component {
        id: windowComponent
        Viewer.MultimediaViewerWindow { }
    }

    TestCase {
        name: "MediaViewer"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            var children = item.children !== undefined ? item.children : []
            for (var i = 0; i < children.length; ++i) {
                var found = findChild(children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function init() {
            fakePresenter.multimediaDuration = 65000
            fakePresenter.multimediaPosition = 0
            fakePresenter.multimediaVolume = 100
        }

        function test_timesAreMinutesAndSecondsWithHoursFirst_data() {
            return [
                { tag: "zero", ms: 0, text: "00:00" },
                { tag: "a minute and five", ms: 65000, text: "01:05" },
                { tag: "an hour", ms: 3665000, text: "1 : 01:05" },
                { tag: "negative", ms: -1, text: "00:00" },
            ]
        }
        function test_timesAreMinutesAndSecondsWithHoursFirst(data) {
            compare(playback.formatTime(data.ms), data.text)
        }

        function test_rewindNeedsThirtySeconds() {
            var back = findChild(playback, "multimediaViewer.rewindBack")
            var forward = findChild(playback, "multimediaViewer.rewindForward")
            fakePresenter.multimediaDuration = 29999
            verify(!back.enabled)
            verify(!forward.enabled)
            compare(back.opacity, 0.4)
            mouseClick(forward)
            compare(fakePresenter.multimediaPosition, 0)
            fakePresenter.multimediaDuration = 30000
            verify(forward.enabled)
            compare(forward.opacity, 1)
            mouseClick(forward)
            compare(fakePresenter.multimediaPosition, 15000)
            mouseClick(back)
            compare(fakePresenter.multimediaPosition, 0)
        }

        function test_muteRestoresTheVolume() {
            var mute = findChild(playback, "multimediaViewer.mute")
            fakePresenter.multimediaVolume = 40
            mouseClick(mute)
            compare(fakePresenter.multimediaVolume, 0)
            mouseClick(mute)
            compare(fakePresenter.multimediaVolume, 40)
        }

        function test_playPauseToggles() {
            var button = findChild(playback, "multimediaViewer.playPause")
            mouseClick(button)
            verify(fakePresenter.playingMultimedia)
            mouseClick(button)
            verify(!fakePresenter.playingMultimedia)
        }

        // Every button draws a theme icon that loads, the play and mute ones by their state.
        function test_theButtonsDrawTheirIcons() {
            var names = ["multimediaViewer.rewindBack", "multimediaViewer.playPause", "multimediaViewer.rewindForward",
                         "multimediaViewer.mute"]
            for (var i = 0; i < names.length; ++i) {
                var button = findChild(playback, names[i])
                verify(button.contentItem.source.toString() !== "", names[i])
                tryCompare(button.contentItem, "status", Image.Ready)
            }
            var play = findChild(playback, "multimediaViewer.playPause")
            fakePresenter.playingMultimedia = false
            compare(play.iconName, "play")
            fakePresenter.playingMultimedia = true
            compare(play.iconName, "pause")
            var mute = findChild(playback, "multimediaViewer.mute")
            fakePresenter.multimediaVolume = 0
            compare(mute.iconName, "speakerDisabled")
            tryCompare(mute.contentItem, "status", Image.Ready)
            fakePresenter.multimediaVolume = 30
            compare(mute.iconName, "speaker")
            fakePresenter.playingMultimedia = false
        }

        function test_theWindowCountsHidesAndClosesOnEscape() {
            var viewer = createTemporaryObject(windowComponent, root, { messageId: 0, chatId: 0 })
            verify(viewer)
            viewer.show()
            tryCompare(viewer, "visible", true)
            var counter = findChild(viewer.contentItem, "multimediaViewer.counter")
            compare(counter.text, "Photo 1 from 0")
            // No content yet: only "Go to message".
            viewer.rebuildMenu()
            compare(viewer.menuActions.length, 1)
            compare(viewer.menuActions[0].name, "goToMessage")
            // A file without a message offers neither forwarding nor the message.
            viewer.messageId = -3
            viewer.rebuildMenu()
            compare(viewer.menuActions.length, 0)
            verify(viewer.interfaceShown)
            tryCompare(viewer, "interfaceShown", false, 5000)
            var info = findChild(viewer.contentItem, "multimediaViewer.info")
            tryCompare(info, "opacity", 0, 2000)
            viewer.showInterface()
            verify(viewer.interfaceShown)
            var closed = createTemporaryObject(spyComponent, root, { target: viewer, signalName: "closed" })
            viewer.requestActivate()
            findChild(viewer.contentItem, "multimediaViewer.keys").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryCompare(closed, "count", 1)
        }

        // Clicking the viewer's buttons or dragging its sliders leaves the keys with the viewer.
        function test_escapeStillClosesAfterAClick_data() {
            return [
                { tag: "next", item: "multimediaViewer.next", opensMenu: false },
                { tag: "menu button", item: "multimediaViewer.menuButton", opensMenu: true },
            ]
        }
        function test_escapeStillClosesAfterAClick(data) {
            var viewer = createTemporaryObject(windowComponent, root, { messageId: 0, chatId: 0 })
            verify(viewer)
            viewer.show()
            tryCompare(viewer, "visible", true)
            viewer.requestActivate()
            tryCompare(viewer, "active", true)
            var keys = findChild(viewer.contentItem, "multimediaViewer.keys")
            keys.forceActiveFocus()
            tryCompare(keys, "activeFocus", true)
            var clicked = findChild(viewer.contentItem, data.item)
            verify(clicked && clicked.visible)
            mouseClick(clicked)
            // The first Escape closes the menu the button opened, and the keys are the viewer's again.
            if (data.opensMenu) {
                tryVerify(function() { return viewer.activeFocusItem !== keys })
                keyClick(Qt.Key_Escape)
            }
            tryCompare(keys, "activeFocus", true)
            var closed = createTemporaryObject(spyComponent, root, { target: viewer, signalName: "closed" })
            keyClick(Qt.Key_Escape)
            tryCompare(closed, "count", 1)
        }
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }
}
