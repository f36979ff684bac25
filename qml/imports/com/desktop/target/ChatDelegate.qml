import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A row of the chat list: avatar, name, last message, time and unread badge.
Item {
    id: row

    property string title
    property string message
    property string timeText
    property int unreadCount: 0
    property bool muted: false
    property bool highlighted: false
    property url avatarUrl
    signal clicked()

    implicitWidth: Theme.chatEntryDelegateStyle.normalWidth
    implicitHeight: Theme.chatEntryDelegateStyle.normalHeight

    ChatDelegateBackground {
        anchors.fill: parent
        hovered: mouse.containsMouse
        highlighted: row.highlighted
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        spacing: Style.mediumPadding

        Avatar {
            text: row.title
            url: row.avatarUrl
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Style.extraSmallPadding
            RowLayout {
                Layout.fillWidth: true
                MediumText {
                    Layout.fillWidth: true
                    text: row.title
                    elide: Text.ElideRight
                    font.bold: true
                }
                DetailText { text: row.timeText }
            }
            RowLayout {
                Layout.fillWidth: true
                NormalText {
                    Layout.fillWidth: true
                    text: row.message
                    elide: Text.ElideRight
                    color: Theme.chatEntryDelegateStyle.secondaryTextColor
                }
                UnreadIndicator {
                    count: row.unreadCount
                    muted: row.muted
                }
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
