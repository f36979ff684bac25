import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// How new messages are announced: the sound, whether popups show at all, what they tell, where on
// the screen they stand and how many stand at once. While popups are off, what only they use shows
// off or "..." and cannot be changed, and the stored choices stay as they were.
StackableDialog {
    id: dialog
    objectName: "settings.notificationsDialog"
    title: qsTr("Notifications")

    // The settings singleton unless a test gives a stand-in.
    property var settings: ApplicationSettings

    readonly property bool shown: settings !== null && settings !== undefined && settings.showNotifications
    readonly property int placement: settings ? settings.notificationPlacement : ApplicationSettings.TopRight
    readonly property var placementNames: [qsTr("Top left"), qsTr("Top right"), qsTr("Bottom left"),
                                           qsTr("Bottom right")]

    contentItem: Flickable {
        id: flickable
        implicitWidth: sections.implicitWidth
        implicitHeight: sections.implicitHeight
        contentHeight: sections.implicitHeight
        contentWidth: width

        ColumnLayout {
            id: sections
            width: flickable.width
            spacing: 0

            SectionHeader {
                Layout.fillWidth: true
                // The dialog's header already stands above the first section.
                Layout.topMargin: Style.smallPadding - Style.sectionHeaderTopPadding
            text: qsTr("Sound")
            }
            SmallCheckBoxDelegate {
                objectName: "settings.playSound"
                Layout.fillWidth: true
                text: qsTr("Play sound")
                checked: dialog.settings ? dialog.settings.playNotificationSound : false
                onToggled: dialog.settings.playNotificationSound = checked
            }
            SectionHeader {
                Layout.fillWidth: true
                text: qsTr("Visual")
            }
            SmallCheckBoxDelegate {
                objectName: "settings.showNotifications"
                Layout.fillWidth: true
                text: qsTr("Show notifications")
                checked: dialog.shown
                onToggled: dialog.settings.showNotifications = checked
            }
            SectionHeader {
                Layout.fillWidth: true
                text: qsTr("Information in the notification")
            }
            SwitchDelegate {
                objectName: "settings.showAuthor"
                Layout.fillWidth: true
                text: qsTr("Author of message")
                enabled: dialog.shown
                checked: dialog.shown && dialog.settings.showAuthorInNotification
                onToggled: {
                    if (dialog.shown)
                        dialog.settings.showAuthorInNotification = checked
                }
            }
            SwitchDelegate {
                objectName: "settings.showPreview"
                Layout.fillWidth: true
                text: qsTr("Message preview")
                enabled: dialog.shown
                checked: dialog.shown && dialog.settings.showPreviewInNotification
                onToggled: {
                    if (dialog.shown)
                        dialog.settings.showPreviewInNotification = checked
                }
            }
            SectionHeader {
                Layout.fillWidth: true
                text: qsTr("Location on the screen")
            }
            NormalText {
                objectName: "settings.placementName"
                Layout.fillWidth: true
                Layout.leftMargin: Style.normalPadding
                Layout.bottomMargin: Style.smallPadding
                textFormat: Text.PlainText
                text: dialog.shown ? (dialog.placementNames[dialog.placement] || "") : "..."
            }
            ThemeImage {
                objectName: "settings.placementMonitor"
                Layout.alignment: Qt.AlignHCenter
                imageName: "notificationPositionMonitor"

                Rectangle {
                    objectName: "settings.placementScreen"
                    x: 13
                    y: 13
                    width: 300
                    height: 170
                    color: dialog.shown ? Style.mainThemeColor : Style.mainAlternativeBackgroundColor

                    Repeater {
                        // In the order of the placements: top left, top right, bottom left, bottom right.
                        model: 4
                        ThemeImage {
                            objectName: "settings.placement." + index
                            readonly property bool atRight: index === ApplicationSettings.TopRight
                                                            || index === ApplicationSettings.BottomRight
                            readonly property bool atBottom: index >= ApplicationSettings.BottomLeft
                            x: atRight ? parent.width - width - Style.mediumPadding : Style.mediumPadding
                            y: atBottom ? parent.height - height - Style.mediumPadding : Style.mediumPadding
                            visible: dialog.shown
                            imageName: "notificationPattern"
                            opacity: dialog.placement === index ? 1.0 : 0.5

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.settings.notificationPlacement = index
                            }
                        }
                    }
                }
            }
            SectionHeader {
                Layout.fillWidth: true
                text: qsTr("Number of notifications")
            }
            RowLayout {
                objectName: "settings.notificationCounts"
                Layout.fillWidth: true
                Layout.leftMargin: Style.normalPadding
                Layout.rightMargin: Style.normalPadding
                Layout.bottomMargin: Style.smallPadding
                spacing: Style.smallPadding

                Repeater {
                    model: 5
                    Button {
                        objectName: "settings.notificationCount." + (index + 1)
                        Layout.fillWidth: true
                        implicitHeight: 36
                        leftPadding: 0
                        rightPadding: 0
                        text: String(index + 1)
                        enabled: dialog.shown
                        checkable: true
                        checked: dialog.settings ? dialog.settings.notificationCount === index + 1 : false
                        // A click on the active one leaves it active.
                        onClicked: {
                            dialog.settings.notificationCount = index + 1
                            checked = Qt.binding(function() {
                                return dialog.settings.notificationCount === index + 1
                            })
                        }
                    }
                }
            }
        }
    }
}
