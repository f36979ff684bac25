import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// File, image and voice bubbles drawn from their entries' content maps: the image bubble's size
// from the picture's, the load indicator by the transfer state, the voice time text, names shown
// as their characters, and the clicks given out as the row's signals.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: fileComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryAttachment.qml" }
    }
    Component {
        id: imageComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryImage.qml" }
    }
    Component {
        id: voiceComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryVoice.qml" }
    }

    SignalSpy { id: attachmentSpy; signalName: "attachmentClicked" }
    SignalSpy { id: toggleSpy; signalName: "toggleAttachmentDownload" }
    SignalSpy { id: bubbleSpy; signalName: "messageClicked" }

    TestCase {
        name: "MessageFiles"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findNamed(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function loaded(component, content) {
            var loader = createTemporaryObject(component, root)
            tryCompare(loader, "status", Loader.Ready)
            var item = loader.item
            for (var key in content)
                item[key] = content[key]
            return item
        }

        function test_imageBubbleSize_data() {
            return [
                {tag: "wide", size: Qt.size(800, 200), bubble: Qt.size(406, 150), picture: Qt.size(406, 101.5)},
                {tag: "small square", size: Qt.size(100, 100), bubble: Qt.size(150, 150), picture: Qt.size(100, 100)},
                {tag: "unknown", size: Qt.size(-1, -1), bubble: Qt.size(150, 150), picture: Qt.size(150, 150)},
                {tag: "tall", size: Qt.size(1000, 2000), bubble: Qt.size(203, 406), picture: Qt.size(203, 406)},
                {tag: "medium", size: Qt.size(300, 200), bubble: Qt.size(300, 200), picture: Qt.size(300, 200)},
                {tag: "exactly the maximum", size: Qt.size(406, 50), bubble: Qt.size(406, 150), picture: Qt.size(406, 50)}
            ]
        }

        function test_imageBubbleSize(data) {
            var image = loaded(imageComponent, {imageSize: data.size, fileName: "p.png", fileSize: 2048,
                                                fileContentState: MessageEntry.ContentAvailable})
            // The bubble drawn, not only the numbers it is made from.
            compare(image.resultWidth + 2 * image.paddings, data.bubble.width)
            // The column lays its content out when the scene is next polished.
            tryCompare(image, "implicitHeight", data.bubble.height)
            var picture = findNamed(image, "messageEntryImage.picture")
            compare(picture.width, data.picture.width)
            compare(picture.height, data.picture.height)
        }

        function test_loadIndicatorByState_data() {
            return [
                {tag: "waiting", state: MessageEntry.ContentAvailableForDownload, shown: true, ring: false},
                {tag: "downloading", state: MessageEntry.ContentDownloading, shown: true, ring: true},
                {tag: "importing", state: MessageEntry.ContentImporting, shown: true, ring: true},
                {tag: "here", state: MessageEntry.ContentAvailable, shown: false, ring: false},
                {tag: "uploading", state: MessageEntry.ContentUploading, shown: false, ring: false},
                {tag: "absent", state: MessageEntry.ContentAbsent, shown: false, ring: false}
            ]
        }

        function test_loadIndicatorByState(data) {
            var image = loaded(imageComponent, {imageSize: Qt.size(300, 200), fileName: "p.png",
                                                fileContentState: data.state, fileProgress: 0.4})
            var indicator = findNamed(image, "messageEntryImage.loadIndicator")
            compare(indicator.visible, data.shown)
            compare(findNamed(indicator, "imageLoadIndicator.ring").visible, data.ring)
            if (!data.shown)
                return
            toggleSpy.target = image
            toggleSpy.clear()
            mouseClick(indicator)
            compare(toggleSpy.count, 1)
        }

        function test_imageChip_data() {
            return [
                {tag: "downloading", state: MessageEntry.ContentDownloading, status: MessageEntry.StatusDelivered,
                 shown: true, text: "40% · 2.0 MB"},
                {tag: "failed", state: MessageEntry.ContentAvailable, status: MessageEntry.StatusError,
                 shown: true, text: "PNG · 2.0 MB"},
                {tag: "at rest", state: MessageEntry.ContentAvailable, status: MessageEntry.StatusDelivered,
                 shown: false, text: "PNG · 2.0 MB"}
            ]
        }

        function test_imageChip(data) {
            var image = loaded(imageComponent, {imageSize: Qt.size(300, 200), fileName: "<b>a</b>.png",
                                                fileSize: 2 * 1024 * 1024, fileContentState: data.state,
                                                fileProgress: 0.4, deliveryStatus: data.status})
            compare(findNamed(image, "messageEntryImage.chip").visible, data.shown)
            var chip = findNamed(image, "messageEntryImage.chipText")
            compare(chip.text, data.text.replace("2.0 MB", FormatUtils.formatFileSize(2 * 1024 * 1024)))
            compare(chip.textFormat, Text.PlainText)
        }

        function test_voiceTimeText_data() {
            return [
                {tag: "stopped", duration: 187000, progress: 0, state: VoiceMessageEntry.Stopped, text: "03:07"},
                {tag: "playing", duration: 187000, progress: 0.5, state: VoiceMessageEntry.Playing,
                 text: "01:33 / 03:07"},
                {tag: "paused", duration: 187000, progress: 1, state: VoiceMessageEntry.Paused,
                 text: "03:07 / 03:07"},
                {tag: "progress past the end", duration: 60000, progress: 1.7, state: VoiceMessageEntry.Playing,
                 text: "01:00 / 01:00"},
                {tag: "empty", duration: 0, progress: 0, state: VoiceMessageEntry.Stopped, text: "00:00"},
                {tag: "ten hours", duration: 36000000, progress: 0, state: VoiceMessageEntry.Error, text: "600:00"}
            ]
        }

        function test_voiceTimeText(data) {
            var levels = []
            for (var i = 0; i < 10000; ++i)
                levels.push(i % 100)
            var voice = loaded(voiceComponent, {duration: data.duration, playbackProgress: data.progress,
                                                voiceState: data.state, levels: levels})
            compare(findNamed(voice, "messageEntryVoice.time").text, data.text)
            compare(voice.resultWidth + 2 * voice.paddings, 350)
            tryCompare(voice, "implicitHeight", 70)
            voice.levels = []
            compare(findNamed(voice, "messageEntryVoice.time").text, data.text)
        }

        function test_fileNamesAreDrawnAsTheirCharacters_data() {
            return [
                {tag: "markup", name: "<b>x</b>"},
                {tag: "image tag", name: "<img src=\"http://127.0.0.1:1/x.png\">"},
                {tag: "right-to-left mark", name: "\u202Efdp.exe"}
            ]
        }

        function test_fileNamesAreDrawnAsTheirCharacters(data) {
            var file = loaded(fileComponent, {fileName: data.name, fileSize: 10240,
                                              fileContentState: MessageEntry.ContentDownloading, fileProgress: 1.01})
            var name = findNamed(file, "fileInfo.name")
            compare(name.text, data.name)
            compare(name.textFormat, Text.PlainText)
            var state = findNamed(file, "messageEntryAttachment.state")
            compare(state.text, qsTr("Downloading") + " 100%")
            compare(state.textFormat, Text.PlainText)
            verify(file.resultWidth + 2 * file.paddings <= 406)
            verify(!file.deleteEnabled)
        }

        function test_aFileClickIsTheFilesOutsideSelection_data() {
            return [
                {tag: "plain", selectionMode: false, attachment: 1, bubble: 0},
                {tag: "selecting", selectionMode: true, attachment: 0, bubble: 1}
            ]
        }

        function test_aFileClickIsTheFilesOutsideSelection(data) {
            var file = loaded(fileComponent, {fileName: "report.pdf", fileSize: 10240, selectionMode: data.selectionMode,
                                              fileContentState: MessageEntry.ContentAvailableForDownload})
            attachmentSpy.target = file
            attachmentSpy.clear()
            bubbleSpy.target = file
            bubbleSpy.clear()
            mouseClick(findNamed(file, "messageEntryAttachment.file"))
            compare(attachmentSpy.count, data.attachment)
            compare(bubbleSpy.count, data.bubble)
        }
    }
}
