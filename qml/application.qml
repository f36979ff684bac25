import QtQuick 2.12
import QtQuick.Controls 2.12
import com.desktop.target 1.0

// The one application window; the screens come in as the views of qml/<Area>/ are built.
ApplicationWindow {
    id: applicationWindow
    objectName: "application.window"
    visible: true
    width: 1024
    height: 680
    minimumWidth: 760
    minimumHeight: 520
    title: Qt.application.name
    color: Theme.windowColor
}
