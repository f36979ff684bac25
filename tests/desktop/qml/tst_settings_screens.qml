import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The settings overview and its four screens over the settings object on a store of the run's
// own: the rows and their hints, the rows a build leaves out, each row's request, the text size
// and theme rows, the auto-download field's rules, the notification switches while popups are off,
// the placement picture and the counts, and hand-edited values outside their ranges.
Item {
    id: root
    width: 900
    height: 900

    Component {
        id: spyComponent
        SignalSpy { }
    }

    TestCase {
        name: "SettingsScreens"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installFeatures()
            QmlTestKit.installDesign()
            QmlTestKit.installSettings()
            verify(Theme.hasDesign)
            verify(ApplicationSettings !== null)
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function init() {
            QmlTestKit.resetSettings()
            compare(Design.theme, "light")
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        // A Repeater's rows hang in the visual tree only.
        function inVisualTree(item, name) {
            if (item === null || item === undefined)
                return null
            if (item.objectName === name)
                return item
            var below = item.children || []
            for (var i = 0; i < below.length; ++i) {
                var found = inVisualTree(below[i], name)
                if (found !== null)
                    return found
            }
            return null
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            if (item === null && parent.contentItem !== undefined)
                item = inVisualTree(parent.contentItem, name)
            verify(item !== null, name)
            return item
        }

        function push(file, properties) {
            var dialog = DialogStack.push("qrc:/qml/Settings/" + file, properties || {})
            verify(dialog !== null, file)
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // The overview's rows a person sees, top to bottom.
        function shownRows(dialog) {
            var names = ["securityOptions", "technicalInfo", "blockedContacts", "supportChat", "textSize",
                         "themeColor", "autoDownload", "notifications", "cryptocontainer"]
            var rows = []
            for (var i = 0; i < names.length; ++i) {
                var row = child(dialog, "settings." + names[i])
                if (row.visible)
                    rows.push(row)
            }
            for (var j = 1; j < rows.length; ++j)
                verify(rows[j].y > rows[j - 1].y, rows[j].objectName + " is below " + rows[j - 1].objectName)
            return rows
        }

        function test_overviewRowsInOrderWithIconsAndHints() {
            var dialog = push("SettingsDialog.qml", { profile: { contactId: 7 } })
            compare(dialog.title, "Settings")
            // The own contact's record is asked for, though nothing of it shows here.
            compare(dialog.ownContact.contactId.toString(), "7")
            compare(child(dialog, "settings.personal").text, "Personal")
            var rows = shownRows(dialog)
            var seen = rows.map(function(row) { return [row.iconName, row.text, row.detail] })
            compare(seen, [
                ["openSecurityOptions", "Security Options", ""],
                ["technicalInfo", "Technical Info", ""],
                ["blockedContactList", "Blocked Contacts", ""],
                ["fonts24", "Text size", "Medium"],
                ["pickTheme", "Theme color", "Light"],
                ["autoDownloadSettings", "Auto-download", "Photos, Files"],
                ["notificationSettings", "Notifications", "On"],
                ["cryptocontainerSettings", "Cryptocontainer", FormatUtils.formatFileSize(AppUtils.getContainerSize())]
            ])
        }

        function test_rowsHiddenByFeature_data() {
            return [
                { tag: "the program's set", features: null, support: false, theme: true },
                { tag: "support on, theme picker off", features: [Features.TechSupport], support: true, theme: false },
                { tag: "both on", features: [Features.TechSupport, Features.ThemePicker], support: true, theme: true },
                { tag: "neither", features: [], support: false, theme: false }
            ]
        }

        function test_rowsHiddenByFeature(data) {
            var properties = {}
            if (data.features !== null)
                properties.features = { contains: function(feature) { return data.features.indexOf(feature) >= 0 } }
            var dialog = push("SettingsDialog.qml", properties)
            compare(child(dialog, "settings.supportChat").visible, data.support)
            compare(child(dialog, "settings.themeColor").visible, data.theme)
            compare(shownRows(dialog).length, 7 + (data.support ? 1 : 0) + (data.theme ? 1 : 0))
        }

        function test_eachRowRaisesItsRequest_data() {
            return [
                { tag: "security options", row: "securityOptions", signal: "openSecurityOptions" },
                { tag: "technical info", row: "technicalInfo", signal: "openTechnicalInfo" },
                { tag: "blocked contacts", row: "blockedContacts", signal: "openBlockedContacts" },
                { tag: "support chat", row: "supportChat", signal: "openSupportChat" },
                { tag: "text size", row: "textSize", signal: "openFontsSettings" },
                { tag: "theme color", row: "themeColor", signal: "openThemeColorPicker" },
                { tag: "auto-download", row: "autoDownload", signal: "openAutoDownload" },
                { tag: "notifications", row: "notifications", signal: "openNotificationSettings" },
                { tag: "cryptocontainer", row: "cryptocontainer", signal: "openCryptocontainer" }
            ]
        }

        function test_eachRowRaisesItsRequest(data) {
            var dialog = push("SettingsDialog.qml", { features: { contains: function() { return true } } })
            var spies = {}
            var signals = test_eachRowRaisesItsRequest_data().map(function(row) { return row.signal })
            for (var i = 0; i < signals.length; ++i)
                spies[signals[i]] = createTemporaryObject(spyComponent, root, { target: dialog, signalName: signals[i] })
            mouseClick(child(dialog, "settings." + data.row))
            for (var name in spies)
                compare(spies[name].count, name === data.signal ? 1 : 0, name)
        }

        function test_autoDownloadHint_data() {
            return [
                { tag: "both", images: true, files: true, hint: "Photos, Files" },
                { tag: "files only", images: false, files: true, hint: "Files" },
                { tag: "photos only", images: true, files: false, hint: "Photos" },
                { tag: "neither", images: false, files: false, hint: "Off" }
            ]
        }

        function test_autoDownloadHint(data) {
            var dialog = push("SettingsDialog.qml")
            ApplicationSettings.autoDownloadImages = data.images
            ApplicationSettings.autoDownloadFiles = data.files
            compare(child(dialog, "settings.autoDownload").detail, data.hint)
        }

        // Both off reads "Off"; "Photos" ticked on the screen makes it "Photos" at once.
        function test_overviewFollowsTheAutoDownloadScreen() {
            ApplicationSettings.autoDownloadImages = false
            ApplicationSettings.autoDownloadFiles = false
            var overview = push("SettingsDialog.qml")
            var row = child(overview, "settings.autoDownload")
            compare(row.detail, "Off")
            var screen = push("AutoDownloadDialog.qml")
            verify(screen.canGoBack)
            mouseClick(child(screen, "settings.autoDownloadPhotos"))
            compare(ApplicationSettings.autoDownloadImages, true)
            compare(row.detail, "Photos")
        }

        function test_textSizeRowsAndChoice() {
            var overview = push("SettingsDialog.qml")
            var screen = push("FontsSettings.qml")
            compare(screen.title, "Text Size")
            var sizes = [[14, "Small"], [16, "Medium"], [20, "Large"]]
            var rows = sizes.map(function(size) { return child(screen, "settings.fontSize." + size[0]) })
            compare(rows.map(function(row) { return [row.text, row.checked] }),
                    [["Small", false], ["Medium", true], ["Large", false]])
            verify(rows[0].y < rows[1].y && rows[1].y < rows[2].y)
            mouseClick(rows[2])
            compare(ApplicationSettings.fontSize, 20)
            compare(rows.map(function(row) { return row.checked }), [false, false, true])
            compare(child(overview, "settings.textSize").detail, "Large")
            // A change made elsewhere moves the check too.
            ApplicationSettings.fontSize = 14
            compare(rows.map(function(row) { return row.checked }), [true, false, false])
        }

        function test_themeChoiceReachesTheDesignAndTheOverview() {
            var overview = push("SettingsDialog.qml")
            var screen = push("ThemeColorPickerDialog.qml")
            compare(screen.title, "Theme color")
            var light = child(screen, "settings.theme.light")
            var dark = child(screen, "settings.theme.dark")
            compare([light.text, light.checked, dark.text, dark.checked], ["Light", true, "Dark", false])
            verify(light.y < dark.y)
            mouseClick(dark)
            compare(ApplicationSettings.theme, "dark")
            compare(Design.theme, "dark")
            compare(Design.themeName, "Dark")
            compare([light.checked, dark.checked], [false, true])
            compare(child(overview, "settings.themeColor").detail, "Dark")
            mouseClick(light)
            compare(Design.theme, "light")
        }

        function openAutoDownload() {
            var screen = push("AutoDownloadDialog.qml")
            return {
                screen: screen,
                files: child(screen, "settings.autoDownloadFiles"),
                slider: child(screen, "settings.autoDownloadSlider"),
                field: child(screen, "settings.autoDownloadMegabytes"),
                photos: child(screen, "settings.autoDownloadPhotos")
            }
        }

        function test_autoDownloadScreenShowsTheSettings() {
            ApplicationSettings.autoDownloadFilesMb = 42
            var shown = openAutoDownload()
            compare(shown.screen.title, "Auto-download")
            compare(child(shown.screen, "settings.autoDownloadSection").text,
                    "Max size to auto-download (from 1 to 200 MB)")
            compare(child(shown.screen, "settings.autoDownloadSuffix").text, "MB")
            compare(shown.slider.width, 320)
            compare([shown.slider.from, shown.slider.to, shown.slider.stepSize], [1, 200, 1])
            compare([shown.files.checked, shown.slider.value, shown.field.text, shown.photos.checked],
                    [true, 42, "42", true])
        }

        // Off: the field shows 0, both are disabled and the stored size stays; on again shows it.
        function test_filesOffShowsZeroAndKeepsTheSize() {
            ApplicationSettings.autoDownloadFilesMb = 42
            var shown = openAutoDownload()
            mouseClick(shown.files)
            compare(ApplicationSettings.autoDownloadFiles, false)
            compare([shown.files.checked, shown.field.text, shown.field.enabled, shown.slider.enabled],
                    [false, "0", false, false])
            compare(ApplicationSettings.autoDownloadFilesMb, 42)
            mouseClick(shown.files)
            compare(ApplicationSettings.autoDownloadFiles, true)
            compare([shown.files.checked, shown.field.text, shown.field.enabled, shown.slider.value],
                    [true, "42", true, 42])
        }

        // Keystrokes that would leave anything but a whole number from 0 to 200 are refused; what
        // is left is stored when the field loses the focus, and an empty field shows the stored size.
        function test_megabyteFieldRules_data() {
            return [
                { tag: "250 keeps 25", typed: "250", shown: "25", stored: 25 },
                { tag: "200", typed: "200", shown: "200", stored: 200 },
                { tag: "0", typed: "0", shown: "0", stored: 0 },
                { tag: "a minus is refused", typed: "-1", shown: "1", stored: 1 },
                { tag: "an exponent is refused", typed: "1e3", shown: "13", stored: 13 },
                { tag: "four digits", typed: "1000", shown: "100", stored: 100 },
                { tag: "cleared", typed: "", shown: "3", stored: 3 }
            ]
        }

        function test_megabyteFieldRules(data) {
            var shown = openAutoDownload()
            mouseClick(shown.field)
            tryVerify(function() { return shown.field.activeFocus }, 2000)
            shown.field.selectAll()
            keyClick(Qt.Key_Delete)
            compare(shown.field.text, "")
            type(data.typed)
            compare(shown.field.text, data.typed === "" ? "" : data.shown)
            compare(ApplicationSettings.autoDownloadFilesMb, 3)
            mouseClick(shown.photos)
            verify(!shown.field.activeFocus)
            compare(shown.field.text, data.shown)
            compare(ApplicationSettings.autoDownloadFilesMb, data.stored)
            compare(shown.slider.value, Math.max(1, data.stored))
        }

        function test_sliderMovesTheFieldAndTheSize() {
            var shown = openAutoDownload()
            shown.slider.forceActiveFocus()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(ApplicationSettings.autoDownloadFilesMb, 5)
            compare(shown.field.text, "5")
            mouseDrag(shown.slider.handle, shown.slider.handle.width / 2, shown.slider.handle.height / 2, shown.slider.width, 0)
            compare(ApplicationSettings.autoDownloadFilesMb, 200)
            compare(shown.field.text, "200")
            // After the field was typed in, the slider still drives it.
            mouseClick(shown.field)
            shown.field.selectAll()
            type("7")
            mouseClick(shown.photos)
            compare(ApplicationSettings.autoDownloadFilesMb, 7)
            shown.slider.forceActiveFocus()
            keyClick(Qt.Key_Left)
            compare(ApplicationSettings.autoDownloadFilesMb, 6)
            compare(shown.field.text, "6")
        }

        function openNotifications() {
            var screen = push("NotificationSettingsDialog.qml")
            return {
                screen: screen,
                sound: child(screen, "settings.playSound"),
                show: child(screen, "settings.showNotifications"),
                author: child(screen, "settings.showAuthor"),
                preview: child(screen, "settings.showPreview"),
                placement: child(screen, "settings.placementName"),
                screenArea: child(screen, "settings.placementScreen")
            }
        }

        function counts(screen) {
            var buttons = []
            for (var count = 1; count <= 5; ++count)
                buttons.push(child(screen, "settings.notificationCount." + count))
            return buttons
        }

        function test_notificationScreenShowsTheSettings() {
            var shown = openNotifications()
            compare(shown.screen.title, "Notifications")
            compare([shown.sound.checked, shown.show.checked, shown.author.checked, shown.preview.checked],
                    [true, true, true, true])
            compare([shown.author.text, shown.preview.text], ["Author of message", "Message preview"])
            compare(shown.placement.text, "Top right")
            compare([shown.screenArea.x, shown.screenArea.y, shown.screenArea.width, shown.screenArea.height],
                    [13, 13, 300, 170])
            compare(shown.screenArea.color, Style.mainThemeColor)
            var buttons = counts(shown.screen)
            compare(buttons.map(function(button) { return button.text }), ["1", "2", "3", "4", "5"])
            compare(buttons.map(function(button) { return button.checked }), [false, false, true, false, false])
            mouseClick(shown.sound)
            compare(ApplicationSettings.playNotificationSound, false)
            mouseClick(shown.preview)
            compare(ApplicationSettings.showPreviewInNotification, false)
            compare(ApplicationSettings.showAuthorInNotification, true)
        }

        // Popups off: author and preview show off and take no click, the placement reads "...",
        // the patterns go and the counts are disabled; the stored choices come back when on again.
        function test_whileNotificationsAreOff() {
            ApplicationSettings.showPreviewInNotification = false
            var shown = openNotifications()
            mouseClick(shown.show)
            compare(ApplicationSettings.showNotifications, false)
            compare([shown.author.enabled, shown.author.checked, shown.preview.enabled, shown.preview.checked],
                    [false, false, false, false])
            compare(shown.placement.text, "...")
            compare(shown.screenArea.color, Style.mainAlternativeBackgroundColor)
            for (var corner = 0; corner < 4; ++corner)
                verify(!child(shown.screen, "settings.placement." + corner).visible)
            verify(counts(shown.screen).every(function(button) { return !button.enabled }))
            mouseClick(shown.author)
            mouseClick(counts(shown.screen)[4])
            compare(ApplicationSettings.showAuthorInNotification, true)
            compare(ApplicationSettings.notificationCount, 3)
            mouseClick(shown.show)
            compare([shown.author.enabled, shown.author.checked, shown.preview.checked], [true, true, false])
            compare(shown.placement.text, "Top right")
        }

        function test_aPatternClickSetsThePlacement_data() {
            return [
                { tag: "top left", corner: ApplicationSettings.TopLeft, text: "Top left" },
                { tag: "top right", corner: ApplicationSettings.TopRight, text: "Top right" },
                { tag: "bottom left", corner: ApplicationSettings.BottomLeft, text: "Bottom left" },
                { tag: "bottom right", corner: ApplicationSettings.BottomRight, text: "Bottom right" }
            ]
        }

        function test_aPatternClickSetsThePlacement(data) {
            // Start from another corner, so the click changes something.
            ApplicationSettings.notificationPlacement = (data.corner + 1) % 4
            var shown = openNotifications()
            var pattern = child(shown.screen, "settings.placement." + data.corner)
            var inside = pattern.mapToItem(shown.screenArea, 0, 0)
            verify(inside.x >= 0 && inside.x + pattern.width <= shown.screenArea.width, "inside the screen")
            verify(inside.y >= 0 && inside.y + pattern.height <= shown.screenArea.height, "inside the screen")
            verify(inside.x < shown.screenArea.width / 2 === (data.text.indexOf("left") >= 0))
            verify(inside.y < shown.screenArea.height / 2 === (data.text.indexOf("Top") === 0))
            compare(pattern.opacity, 0.5)
            mouseClick(pattern)
            compare(ApplicationSettings.notificationPlacement, data.corner)
            compare(shown.placement.text, data.text)
            for (var corner = 0; corner < 4; ++corner)
                compare(child(shown.screen, "settings.placement." + corner).opacity, corner === data.corner ? 1 : 0.5)
        }

        function test_countButtons() {
            var shown = openNotifications()
            var buttons = counts(shown.screen)
            mouseClick(buttons[4])
            compare(ApplicationSettings.notificationCount, 5)
            compare(buttons.map(function(button) { return button.checked }), [false, false, false, false, true])
            // The active one stays active when clicked again.
            mouseClick(buttons[4])
            compare(ApplicationSettings.notificationCount, 5)
            verify(buttons[4].checked)
            mouseClick(buttons[0])
            compare(buttons.map(function(button) { return button.checked }), [true, false, false, false, false])
        }

        // Values a hand edit left outside their ranges show the defaults everywhere and stay stored
        // until the user chooses; a choice then replaces them.
        function test_valuesOutOfRangeShowTheDefaults_data() {
            return [
                { tag: "font 15, count 9, placement 7, MB 9999", font: 15, count: 9, placement: 7, megabytes: 9999 },
                { tag: "font 0, count 0, placement -2, MB -1", font: 0, count: 0, placement: -2, megabytes: -1 },
                { tag: "texts", font: "big", count: "many", placement: "left", megabytes: "1e3" }
            ]
        }

        function test_valuesOutOfRangeShowTheDefaults(data) {
            var stored = { fontSize: data.font, notificationCount: data.count, notificationPlacement: data.placement,
                           autoDownloadFilesMb: data.megabytes }
            for (var key in stored)
                QmlTestKit.storeSetting(key, stored[key])
            var overview = push("SettingsDialog.qml")
            compare(child(overview, "settings.textSize").detail, "Medium")
            var fonts = push("FontsSettings.qml")
            verify(child(fonts, "settings.fontSize.16").checked)
            var downloads = openAutoDownload()
            compare([downloads.field.text, downloads.slider.value], ["3", 3])
            var shown = openNotifications()
            compare(shown.placement.text, "Top right")
            compare(child(shown.screen, "settings.placement.1").opacity, 1)
            compare(counts(shown.screen).map(function(button) { return button.checked }),
                    [false, false, true, false, false])
            for (key in stored)
                compare(String(QmlTestKit.storedSetting(key)), String(stored[key]), key)
            mouseClick(counts(shown.screen)[1])
            compare(String(QmlTestKit.storedSetting("notificationCount")), "2")
        }
    }
}
