import QtQuick 2.12

// The mainWindow view's frame; its items carry objectNames "mainWindow.<item>".
Item {
    objectName: "mainWindow.view"
}
