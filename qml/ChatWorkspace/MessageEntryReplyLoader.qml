import QtQuick 2.12
import com.desktop.common 1.0
import com.desktop.project 1.0

// Makes the reply quote only while it is shown.
Loader {
    id: loader
    property string sender
    property string text
    property int type: MessageEntry.UnknownType
    property MessageStyle messageStyle: null
    readonly property real implicitQuoteWidth: item ? item.implicitWidth : 0
    signal clicked()

    active: visible
    height: visible && item ? item.implicitHeight : 0
    sourceComponent: MessageEntryReply {
        sender: loader.sender
        text: loader.text
        type: loader.type
        messageStyle: loader.messageStyle
        onClicked: loader.clicked()
    }
}
