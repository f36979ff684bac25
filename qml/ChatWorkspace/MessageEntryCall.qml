import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// A call's notice: the direction's icon, coloured by how the call ended, the bubble's text and
// under it the result while the call lasted nothing, else the duration. Never forwarded.
MessageDelegate {
    id: callDelegate

    property var duration: 0
    property bool isIncoming: false
    property string stateText
    property int callState: CallMessageEntry.Unknown
    readonly property string iconColorId: callState === CallMessageEntry.Accepted ? "14"
                                          : callState === CallMessageEntry.Missed ? "13" : "3"
    readonly property string detailText: Number(duration) === 0 ? stateText
                                         : FormatUtils.formatDurationFromMSecs(Number(duration))

    constantWidth: 222
    forwardEnabled: false

    Row {
        spacing: callDelegate.paddings
        Image {
            id: icon
            objectName: "messageEntryCall.icon"
            width: Style.icon48Size.width
            height: Style.icon48Size.height
            sourceSize: Style.icon48Size
            // The drawing by direction, its colour 3 and its arrow's colour 21 mapped to the state's.
            source: !Theme.images.callIncoming || !Theme.images.callOutgoing ? ""
                    : Theme.getCustomColorIdIcon(callDelegate.isIncoming ? "callIncoming" : "callOutgoing",
                                                 callDelegate.iconColorId) + "&21=" + callDelegate.iconColorId
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: callDelegate.resultWidth - icon.width - parent.spacing
            Label {
                objectName: "messageEntryCall.text"
                width: parent.width
                text: callDelegate.text
                elide: Text.ElideRight
                font.bold: true
            }
            Label {
                objectName: "messageEntryCall.detail"
                width: parent.width
                text: callDelegate.detailText
                elide: Text.ElideRight
                color: Style.mainTextHintColor
            }
        }
    }
}
