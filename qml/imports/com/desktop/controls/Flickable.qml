import QtQuick 2.12 as Quick

// A flickable that stops at its bounds and shows the styled scroll bar.
Quick.Flickable {
    boundsBehavior: Quick.Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}
}
