import QtQuick 2.14
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Which attachments download by themselves: files up to a size the slider or the number field
// sets, and photos. While files are off both show 0 and the stored size stays as it was. The field
// takes only whole numbers from 0 to 200 without leading zeros (a keystroke that would leave
// anything else is refused); what it holds is stored when it loses or gains the focus, and an
// empty field then shows the stored size again.
StackableDialog {
    id: dialog
    objectName: "settings.autoDownloadDialog"
    title: qsTr("Auto-download")
    // Wide enough for the 320 pixels of the slider and the field beside it.
    width: 480

    // The settings singleton unless a test gives a stand-in.
    property var settings: ApplicationSettings

    readonly property bool filesOn: settings !== null && settings !== undefined && settings.autoDownloadFiles
    readonly property int shownMegabytes: filesOn ? settings.autoDownloadFilesMb : 0

    // The field follows the stored size again, as it does until someone types into it.
    function showStoredMegabytes() {
        megabytes.text = Qt.binding(function() { return String(dialog.shownMegabytes) })
    }
    function takeFieldText() {
        if (megabytes.text === "")
            showStoredMegabytes()
        else if (filesOn)
            settings.autoDownloadFilesMb = parseInt(megabytes.text, 10)
    }

    contentItem: ColumnLayout {
        spacing: 0

        SectionHeader {
            objectName: "settings.autoDownloadSection"
            Layout.fillWidth: true
            // The dialog's header already stands above the first section.
            Layout.topMargin: Style.smallPadding - Style.sectionHeaderTopPadding
            text: qsTr("Max size to auto-download (from 1 to 200 MB)")
        }
        SmallCheckBoxDelegate {
            objectName: "settings.autoDownloadFiles"
            Layout.fillWidth: true
            text: qsTr("Files")
            // A click takes the focus, so what the field holds is stored first.
            focusPolicy: Qt.StrongFocus
            checked: dialog.filesOn
            onToggled: {
                dialog.settings.autoDownloadFiles = checked
                dialog.showStoredMegabytes()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Style.normalPadding
            Layout.rightMargin: Style.normalPadding
            Layout.topMargin: Style.smallPadding
            Layout.bottomMargin: Style.smallPadding
            spacing: Style.mediumPadding

            Slider {
                id: slider
                objectName: "settings.autoDownloadSlider"
                Layout.preferredWidth: 320
                from: 1
                to: 200
                stepSize: 1
                enabled: dialog.filesOn
                value: dialog.shownMegabytes
                onMoved: {
                    if (dialog.filesOn)
                        dialog.settings.autoDownloadFilesMb = Math.round(value)
                    dialog.showStoredMegabytes()
                }
            }
            TextField {
                id: megabytes
                objectName: "settings.autoDownloadMegabytes"
                Layout.preferredWidth: 72
                enabled: dialog.filesOn
                text: String(dialog.shownMegabytes)
                maximumLength: 3
                inputMethodHints: Qt.ImhDigitsOnly
                // A partial match is a keystroke on the way to a whole number from 0 to 200.
                validator: RegularExpressionValidator { regularExpression: /^(0|[1-9][0-9]?|1[0-9][0-9]|200)?$/ }
                rightPadding: suffix.implicitWidth + 2 * Style.mediumPadding
                onActiveFocusChanged: dialog.takeFieldText()
                onAccepted: dialog.takeFieldText()

                NormalText {
                    id: suffix
                    objectName: "settings.autoDownloadSuffix"
                    anchors.right: parent.right
                    anchors.rightMargin: Style.mediumPadding
                    anchors.verticalCenter: parent.verticalCenter
                    color: parent.enabled ? Style.mainTextHintColor : Style.mainTextDisabledColor
                    text: qsTr("MB")
                }
            }
        }
        SmallCheckBoxDelegate {
            objectName: "settings.autoDownloadPhotos"
            Layout.fillWidth: true
            text: qsTr("Photos")
            focusPolicy: Qt.StrongFocus
            checked: dialog.settings ? dialog.settings.autoDownloadImages : false
            onToggled: dialog.settings.autoDownloadImages = checked
        }
    }
}
