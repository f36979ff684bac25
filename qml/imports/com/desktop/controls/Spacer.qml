import QtQuick 2.12
import QtQuick.Layouts 1.12

// Takes the room left in a layout.
Item {
    Layout.fillWidth: true
    Layout.fillHeight: true
}
