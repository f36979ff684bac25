import QtQuick 2.12

// The splash view's frame; its items carry objectNames "splash.<item>".
Item {
    objectName: "splash.view"
}
