import QtQuick 2.12
import QtGraphicalEffects 1.12
import com.desktop.controls 1.0

// A chat row's background: hovered, highlighted or plain, with a drop shadow on request.
Item {
    property bool hovered: false
    property bool highlighted: false
    property bool shadowed: false

    Rectangle {
        id: face
        anchors.fill: parent
        color: parent.highlighted ? Theme.chatEntryDelegateStyle.backgroundHighlighted
                                  : parent.hovered ? Theme.chatEntryDelegateStyle.backgroundHovered
                                                   : Theme.chatEntryDelegateStyle.background
    }
    DropShadow {
        anchors.fill: face
        visible: parent.shadowed
        source: face
        color: Theme.chatEntryDelegateStyle.shadowColor
        horizontalOffset: Theme.chatEntryDelegateStyle.shadowHorizontalOffset
        verticalOffset: Theme.chatEntryDelegateStyle.shadowVerticalOffset
        radius: 4
        samples: 9
    }
}
