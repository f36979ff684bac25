import QtQuick 2.12
import com.desktop.target 1.0

// A one-pixel line between the parts of a view.
Rectangle {
    implicitHeight: 1
    implicitWidth: 1
    color: Theme.separatorColor
}
