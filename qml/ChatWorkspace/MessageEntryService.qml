import QtQuick 2.12
import com.desktop.controls 1.0

// A service notice: one centred line of rich text, its contact links in the link colour without an
// underline. A link click is only passed out. Shown in the timeline, it is read as a message is:
// a notice counts among the chat's unread ones.
Item {
    id: serviceDelegate

    property string serviceMessage
    // Whether the row is in the timeline's view, as the workspace finds it.
    property bool displayed: false
    property bool wideMode: false
    property int wideModeMaxWidth: 0
    readonly property int horizontalPadding: 12
    readonly property int verticalPadding: 4
    readonly property real maximumWidth: wideModeMaxWidth > 0 ? Math.min(width, wideModeMaxWidth) : width

    signal openLink(string link)

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: notice.height

    Label {
        id: notice
        objectName: "messageEntryService.text"
        anchors.horizontalCenter: parent.horizontalCenter
        // The whole width it may take, the lines centred inside it.
        width: serviceDelegate.maximumWidth
        leftPadding: serviceDelegate.horizontalPadding
        rightPadding: serviceDelegate.horizontalPadding
        topPadding: serviceDelegate.verticalPadding
        bottomPadding: serviceDelegate.verticalPadding
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.RichText
        color: Style.mainTextHintColor
        font.pixelSize: Style.fontSizeExtraSmall
        text: "<style>a { text-decoration: none; color: " + Style.textLinkColor + "; }</style>"
              + serviceDelegate.serviceMessage
        onLinkActivated: serviceDelegate.openLink(link)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: notice.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
