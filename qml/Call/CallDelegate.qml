import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// One call of the history: who (the chat's avatar and name), an arrow for the direction coloured by
// how it ended, when, and how long it lasted, or for a call that lasted nothing how it ended. A left click asks to call back, a right click offers
// "Delete". The name is another user's choice, so it is plain text.
ItemDelegate {
    id: row

    property var coreId: 0
    property var chatId: 0
    property string callerName
    property url callerAvatarUrl
    property int callState: CallListModel.IncomingSuccessful
    property var dateTime
    property int duration: 0
    // How the call ended ("Missed", "Declined", ...), shown for a call that lasted nothing.
    property string resultText
    readonly property string stateIcon: callState === CallListModel.IncomingSuccessful ? "callIncomingSuccessful"
        : callState === CallListModel.IncomingCanceled ? "callIncomingCanceled"
        : callState === CallListModel.IncomingDeclined ? "callIncomingDeclined"
        : callState === CallListModel.OutgoingSuccessful ? "callOutgoingSuccessful"
        : callState === CallListModel.OutgoingCanceled ? "callOutgoingCanceled"
        : callState === CallListModel.OutgoingDeclined ? "callOutgoingDeclined" : ""
    readonly property string dateText: dateTime && !isNaN(dateTime.getTime())
        ? Qt.formatDateTime(dateTime, "dd/MM/yy · hh:mm") : ""

    signal callRequested()
    signal deleteRequested()

    implicitHeight: 80
    firstItem: true
    onClicked: row.callRequested()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: menu.popup(mouse.x, mouse.y)
    }

    Menu {
        id: menu
        objectName: "callList.rowMenu"
        MenuItem {
            objectName: "callList.delete"
            role: Style.RoleDestructive
            text: qsTr("Delete")
            icon.name: "delete20"
            onTriggered: row.deleteRequested()
        }
    }

    contentItem: RowLayout {
        spacing: Style.mediumPadding

        Avatar {
            objectName: "callList.rowAvatar"
            Layout.alignment: Qt.AlignVCenter
            size: Avatar.Size.Medium
            text: row.callerName
            url: row.callerAvatarUrl
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "callList.rowName"
                Layout.fillWidth: true
                text: row.callerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.styleName: Style.fontStyleMedium
            }
            RowLayout {
                spacing: Style.smallPadding
                ThemeImage {
                    objectName: "callList.rowState"
                    Layout.alignment: Qt.AlignVCenter
                    visible: imageName !== ""
                    imageName: row.stateIcon
                }
                HintText {
                    objectName: "callList.rowDate"
                    Layout.fillWidth: true
                    text: row.dateText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }
        HintText {
            objectName: "callList.rowDuration"
            Layout.alignment: Qt.AlignVCenter
            text: row.duration === 0 && row.resultText !== "" ? row.resultText
                                                               : FormatUtils.formatDurationFromMSecs(row.duration)
            textFormat: Text.PlainText
        }
    }
}
