import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The delivery state of an outgoing message; the sending image spins while it uploads.
Image {
    id: icon

    // One of "uploaded", "delivered", "read", "uploading", "error".
    property string status
    property bool selected: false

    readonly property var names: ({ uploaded: "Sent", delivered: "Delivered", read: "Read",
                                    uploading: "Sending", error: "Error" })
    readonly property string imageName: names[status] !== undefined
        ? (selected ? "selectedMessageStatus" : "messageStatus") + names[status] : ""

    source: imageName !== "" ? Theme.images[imageName] : ""
    sourceSize: Style.icon14Size
    // Always the mark's own square: a row laid out before the drawing loads would squash it.
    width: sourceSize.width
    height: sourceSize.height
    Layout.preferredWidth: sourceSize.width
    Layout.preferredHeight: sourceSize.height
    fillMode: Image.PreserveAspectFit
    visible: imageName !== ""

    // Only the sending mark turns. An animator stopped mid-turn leaves its angle behind (a sent
    // mark drawn on its side), so the angle is bound to the state and the turn drives a value of
    // its own.
    property real turn: 0
    rotation: status === "uploading" ? turn : 0
    NumberAnimation on turn {
        running: icon.status === "uploading" && icon.visible
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
