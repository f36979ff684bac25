import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The list entries, load indicators, file rows, comments footer and save dialog of the kit: what
// each shows for its state and for hostile input (markup, very long names, odd counts and progress).
Item {
    id: root
    width: 500
    height: 400

    Component { id: loadComponent; LoadIndicator { fileName: "a.pdf" } }
    Component { id: imageLoadComponent; ImageLoadIndicator {} }
    Component { id: fileComponent; FileInfoItemDelegate { width: 300; fileName: "report.pdf"; fileSize: 2048 } }
    Component { id: commentsComponent; MessageCommentsFooter { width: 300 } }
    Component { id: saveComponent; SaveFileDialog {} }
    Component { id: entryComponent; MediumEntryDelegate { width: 300 } }
    Component { id: contactComponent; ContactDelegate { width: 300 } }
    Component { id: checkableComponent; MediumEntryExtendedCheckableDelegate { width: 300; title: "Ann" } }
    Component { id: buttonStackComponent; ButtonStack { width: 300 } }
    Component { id: searchFieldComponent; BaseSearchField { width: 300 } }

    TestCase {
        name: "KitComponents"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
            Design.theme = "light"
        }

        function init() {
            QmlTestKit.clearWarnings()
        }

        function cleanup() {
            compare(QmlTestKit.warnings(), [])
        }

        function test_loadIndicatorStates_data() {
            return [
                { tag: "downloading", status: LoadIndicator.Status.Downloading, progress: 0.424, state: "inProgress", text: "42%", shown: true },
                { tag: "uploading", status: LoadIndicator.Status.Uploading, progress: 0.5, state: "inProgress", text: "50%", shown: true },
                { tag: "exporting", status: LoadIndicator.Status.Exporting, progress: 0.995, state: "inProgress", text: "100%", shown: true },
                { tag: "importing", status: LoadIndicator.Status.Importing, progress: 0, state: "inProgress", text: "0%", shown: true },
                { tag: "ready", status: LoadIndicator.Status.Ready, progress: 1, state: "ready", text: "100%", shown: false },
                { tag: "ready with percentage", status: LoadIndicator.Status.Ready, progress: 1, onReady: true, state: "inProgress", text: "100%", shown: true },
                { tag: "ready to import", status: LoadIndicator.Status.ReadyToImport, progress: 0, state: "ready", text: "0%", shown: false },
                { tag: "available for download", status: LoadIndicator.Status.AvailableForDownload, progress: 0, state: "availableForDownload", text: "0%", shown: false },
                { tag: "available for upload", status: LoadIndicator.Status.AvailableForUpload, progress: 0, state: "availableForUpload", text: "0%", shown: false },
                { tag: "paused", status: LoadIndicator.Status.Paused, progress: 0.3, state: "paused", text: "30%", shown: false },
                { tag: "error", status: LoadIndicator.Status.Error, progress: 0.3, state: "error", text: "30%", shown: false },
                { tag: "invalid", status: LoadIndicator.Status.Invalid, progress: 0.3, state: "invalid", text: "30%", shown: false },
                { tag: "invalid with text", status: LoadIndicator.Status.Invalid, progress: 0.3, onError: true, state: "invalid", text: "30%", shown: true },
                { tag: "outside the enum", status: 42, progress: 0.3, state: "invalid", text: "30%", shown: false },
                { tag: "negative", status: -1, progress: -1, state: "invalid", text: "0%", shown: false },
                { tag: "progress -1", status: LoadIndicator.Status.Downloading, progress: -1, state: "inProgress", text: "0%", shown: true },
                { tag: "progress 1.5", status: LoadIndicator.Status.Downloading, progress: 1.5, state: "inProgress", text: "100%", shown: true },
                { tag: "progress NaN", status: LoadIndicator.Status.Downloading, progress: NaN, state: "inProgress", text: "0%", shown: true }
            ]
        }

        function test_loadIndicatorStates(data) {
            var indicator = createTemporaryObject(loadComponent, root, {
                status: data.status, progress: data.progress,
                showPercentageOnReady: data.onReady === true, showTextOnError: data.onError === true
            })
            compare(indicator.state, data.state)
            var percentage = findChild(indicator, "loadIndicator.percentage")
            compare(percentage.text, data.text)
            compare(percentage.visible, data.shown)
            compare(indicator.width, 48)
            var cover = findChild(indicator, "loadIndicator.cover")
            verify(cover.y >= 0 && cover.y <= indicator.height)
        }

        function test_loadIndicatorShowsTheFileTypeWithoutThumbnail() {
            var indicator = createTemporaryObject(loadComponent, root, { status: LoadIndicator.Status.Ready, fileName: "Notes.TXT" })
            compare(findChild(indicator, "loadIndicator.fileType").text, "txt")
            var cover = findChild(indicator, "loadIndicator.cover")
            indicator.status = LoadIndicator.Status.Downloading
            indicator.progress = 0.25
            compare(cover.y, 12)
            compare(cover.opacity, 0.4)
        }

        function test_imageLoadIndicatorRing() {
            var indicator = createTemporaryObject(imageLoadComponent, root, { status: LoadIndicator.Status.Downloading, progress: 0.5 })
            var ring = findChild(indicator, "imageLoadIndicator.ring")
            verify(ring.visible)
            compare(ring.progress, 0.5)
            compare(ring.promisingAngle, 36)
            indicator.status = LoadIndicator.Status.Ready
            verify(!indicator.visible)
        }

        function test_fileActionTexts_data() {
            return [
                { tag: "available for download", state: MessageEntry.ContentAvailableForDownload, text: "Download" },
                { tag: "available for upload", state: MessageEntry.ContentAvailableForUpload, text: "Upload" },
                { tag: "uploading", state: MessageEntry.ContentUploading, text: "Cancel" },
                { tag: "exporting", state: MessageEntry.ContentExporting, text: "Cancel" },
                { tag: "importing", state: MessageEntry.ContentImporting, text: "Cancel" },
                { tag: "downloading", state: MessageEntry.ContentDownloading, text: "Cancel" },
                { tag: "available", state: MessageEntry.ContentAvailable, text: "Open" },
                { tag: "cancelled", state: MessageEntry.ContentCanceled, text: "Error" },
                { tag: "download error", state: MessageEntry.ContentDownloadError, text: "Error" },
                { tag: "absent", state: MessageEntry.ContentAbsent, text: "Error" },
                { tag: "error", state: MessageEntry.ContentError, text: "Error" },
                { tag: "outside the enum", state: 99, text: "Error" }
            ]
        }

        function test_fileActionTexts(data) {
            var row = createTemporaryObject(fileComponent, root, { contentState: data.state })
            compare(findChild(row, "fileInfo.action").text, data.text)
        }

        function test_hostileNamesArePlainOneLine_data() {
            var longName = "n".repeat(5000)
            return [
                { tag: "markup", name: "<b>x</b>" },
                { tag: "image", name: "<img src=\"http://127.0.0.1:1/x.png\">" },
                { tag: "5000 characters", name: longName },
                { tag: "right to left", name: "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd" },
                { tag: "newlines", name: "first\nsecond\nthird" }
            ]
        }

        function test_hostileNamesArePlainOneLine(data) {
            var file = createTemporaryObject(fileComponent, root, { fileName: data.name })
            var entry = createTemporaryObject(entryComponent, root, { title: data.name, subtitle: data.name })
            var contact = createTemporaryObject(contactComponent, root, { displayName: data.name })
            var labels = [findChild(file, "fileInfo.name"), findChild(entry, "entry.title"),
                          findChild(entry, "entry.subtitle"), findChild(contact, "entry.title")]
            for (var label of labels) {
                compare(label.textFormat, Text.PlainText)
                compare(label.text, data.name)
                verify(label.lineCount <= 1 || label.maximumLineCount === 1)
                verify(label.width <= 300)
            }
        }

        function test_commentsFooterStates_data() {
            return [
                { tag: "none", count: 0, names: [], state: "noComments", text: "Comment", avatars: 0 },
                { tag: "one", count: 1, names: ["Ann"], state: "hasComments", text: "1 comments", avatars: 1 },
                { tag: "many", count: 99999, names: ["Ann", "Bob", "Cid", "Dan", "Eve"], state: "hasComments", text: "99999 comments", avatars: 3 },
                { tag: "loading", count: 5, names: ["Ann"], loading: true, state: "loading", avatars: 0 },
                { tag: "disabled", count: 5, names: ["Ann"], disabled: true, state: "disabled", avatars: 0 }
            ]
        }

        function test_commentsFooterStates(data) {
            var footer = createTemporaryObject(commentsComponent, root, {
                commentsCount: data.count, commentators: data.names, loading: data.loading === true,
                enabled: data.disabled !== true
            })
            compare(footer.state, data.state)
            compare(footer.shownAvatars, data.avatars)
            if (data.text !== undefined)
                compare(findChild(footer, "comments.text").text, data.text)
            var avatars = findChild(footer, "comments.avatars")
            var width = footer.avatarWidth
            compare(avatars.width, data.avatars === 0 ? 0 : width + (data.avatars - 1) * width * 2 / 3)
        }

        function test_saveDialogFilters_data() {
            return [
                { tag: "a.pdf", name: "a.pdf", own: true },
                { tag: "no suffix", name: "a", own: false }
            ]
        }

        function test_saveDialogFilters(data) {
            var dialog = createTemporaryObject(saveComponent, root, { fileName: data.name })
            var filters = dialog.filtersFor(data.name)
            if (data.own) {
                compare(filters.length, 2)
                verify(filters[0].indexOf("*.pdf") >= 0, filters[0])
            } else {
                compare(filters.length, 1)
            }
            compare(filters[filters.length - 1], AppUtils.allFilesFilter)
            compare(dialog.title, "Please choose a folder")
            verify(dialog.folder.toString().indexOf("file://") === 0)
        }

        function test_checkableEntryTogglesOnClick() {
            var entry = createTemporaryObject(checkableComponent, root)
            verify(!entry.checked)
            mouseClick(entry)
            verify(entry.checked)
        }

        function test_buttonStackButtonsAre44High() {
            var stack = createTemporaryObject(buttonStackComponent, root, {
                model: [{ text: "One", accept: true }, { text: "Two" }]
            })
            compare(stack.buttonAt(0).height, 44)
            compare(stack.buttonAt(1).height, 44)
            verify(stack.buttonAt(1).y > stack.buttonAt(0).y)
            stack.horizontal = true
            tryCompare(stack.buttonAt(1), "y", stack.buttonAt(0).y)
        }

        // The context menu's Paste, which asks the clipboard only once the menu is shown: offered
        // and pasting in an editable field, not offered in a read-only one.
        function test_searchFieldMenuPastesTheClipboard() {
            var field = createTemporaryObject(searchFieldComponent, root)
            field.text = "pasted words"
            field.selectAll()
            field.copy()
            field.text = ""
            var menu = null
            for (var i = 0; i < field.data.length; ++i) {
                if (field.data[i].textInput !== undefined)
                    menu = field.data[i]
            }
            verify(menu !== null)
            var paste = menu.actionAt(2)
            compare(paste.text, "Paste")
            menu.popup()
            tryCompare(menu, "visible", true)
            verify(paste.enabled)
            paste.trigger()
            compare(field.text, "pasted words")
            field.readOnly = true
            verify(!paste.enabled)
            menu.close()
            tryCompare(menu, "visible", false)
        }
    }
}
