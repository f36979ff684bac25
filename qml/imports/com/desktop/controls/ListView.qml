import QtQuick 2.12 as Quick

// A list that stops at its bounds and shows the styled scroll bar.
Quick.ListView {
    boundsBehavior: Quick.Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}
}
