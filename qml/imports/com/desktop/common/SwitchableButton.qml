import QtQuick 2.12
import com.desktop.controls 1.0

// A button that shows a busy mark instead of its text while its action runs.
Button {
    id: button
    property bool busy: false
    enabled: !busy
    BusyIndicator {
        anchors.centerIn: parent
        visible: button.busy
    }
    Binding {
        target: button.contentItem
        property: "visible"
        value: !button.busy
    }
}
