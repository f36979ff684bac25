import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// One device of the account: the system's picture and name ("This device" beside it on the one the
// program runs on), the device's name, its address and when it signed in, and, for a device that
// can be ended, a close button while the row is hovered. The name and the address come from the
// server and are shown as plain text.
ItemDelegate {
    id: row

    property int os: Device.Unknown
    property string deviceName
    property string address
    // When the device signed in to the account; an invalid date shows no line.
    property date registered
    property bool current: false
    property bool removable: false
    readonly property string registeredText: isNaN(row.registered.getTime()) ? ""
        : qsTr("Signed in %1").arg(Qt.formatDateTime(row.registered, Qt.DefaultLocaleShortDate))
    readonly property string osName: row.os === Device.Linux || row.os === Device.Windows || row.os === Device.Mac
        ? qsTr("Desktop")
        : row.os === Device.Ios ? qsTr("iOS") : row.os === Device.Android ? qsTr("Android") : qsTr("Unknown")
    readonly property string osIcon: row.os === Device.Linux ? "linux"
        : row.os === Device.Windows ? "windows"
        : row.os === Device.Mac || row.os === Device.Ios ? "apple"
        : row.os === Device.Android ? "android" : ""

    signal removeClicked()

    firstItem: true
    focusPolicy: Qt.NoFocus
    // Only a row that can be ended answers the mouse.
    hoverEnabled: removable
    contentItem: RowLayout {
        spacing: Style.mediumPadding

        ThemeImage {
            objectName: "devicesDialog.rowIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            visible: row.osIcon !== ""
            imageName: row.osIcon
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: Style.smallPadding

                Label {
                    objectName: "devicesDialog.rowSystem"
                    text: row.osName
                    font.styleName: Style.fontStyleMedium
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                HintText {
                    objectName: "devicesDialog.rowThisDevice"
                    Layout.fillWidth: true
                    visible: row.current
                    text: qsTr("This device")
                    color: Style.mainThemeColor
                    elide: Text.ElideRight
                }
            }
            NormalText {
                objectName: "devicesDialog.rowName"
                Layout.fillWidth: true
                visible: text !== ""
                text: row.deviceName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            HintText {
                objectName: "devicesDialog.rowAddress"
                Layout.fillWidth: true
                visible: text !== ""
                text: row.address
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            HintText {
                objectName: "devicesDialog.rowRegistered"
                Layout.fillWidth: true
                visible: text !== ""
                text: row.registeredText
                elide: Text.ElideRight
            }
        }
        IconButton {
            objectName: "devicesDialog.rowRemove"
            Layout.alignment: Qt.AlignVCenter
            iconName: "close"
            visible: row.removable && (row.hovered || hovered)
            onClicked: row.removeClicked()
        }
    }
}
