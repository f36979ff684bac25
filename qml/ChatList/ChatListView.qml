import QtQuick 2.12

// The chatList view's frame; its items carry objectNames "chatList.<item>".
Item {
    objectName: "chatList.view"
}
