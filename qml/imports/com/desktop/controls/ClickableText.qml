import QtQuick 2.12

// Text that acts as a link: a pointing hand and a click signal.
Label {
    id: label
    signal clicked()
    color: Style.textLinkColor
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: label.clicked()
    }
}
