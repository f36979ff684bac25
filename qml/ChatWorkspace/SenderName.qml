import QtQuick 2.12
import com.desktop.common 1.0

// The sender above a bubble's text: another user's name, so plain text; a click asks for the
// sender's details.
MessageHeaderText {
    id: senderName
    signal clicked()
    textFormat: Text.PlainText
    visible: text !== ""
    MouseArea {
        anchors.fill: parent
        anchors.leftMargin: -20
        anchors.rightMargin: -20
        onClicked: senderName.clicked()
    }
}
