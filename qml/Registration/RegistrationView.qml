import QtQuick 2.12

// The registration view's frame; its items carry objectNames "registration.<item>".
Item {
    objectName: "registration.view"
}
