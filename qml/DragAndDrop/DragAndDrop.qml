import QtQuick 2.12
import com.desktop.project 1.0

// Turns what is dragged over it into input for ShareHelper, which judges it; a drop accepts it.
DropArea {
    id: dropArea
    objectName: "dragAndDrop"

    readonly property int dropStatus: ShareHelper.status
    readonly property bool acceptableDrop: dropStatus === ShareHelper.Acceptable

    anchors.fill: parent

    function readDrag(drag) {
        ShareHelper.dragging = true
        var formats = drag.formats
        if (formats.indexOf("text/uri-list") >= 0) {
            var urls = drag.urls
            var single = urls.length === 1 ? String(urls[0]) : ""
            if (single.indexOf("http") === 0 && formats.indexOf("application/octet-stream") >= 0) {
                ShareHelper.input = drag.getDataAsArrayBuffer("application/octet-stream")
                return
            }
            if (single.indexOf("http") !== 0) {
                ShareHelper.input = urls
                return
            }
        }
        if (formats.indexOf("image/png") >= 0) {
            ShareHelper.input = drag.getDataAsArrayBuffer("image/png")
            return
        }
        ShareHelper.input = "FALSE INPUT"
    }

    onEntered: readDrag(drag)
    onExited: {
        ShareHelper.clear()
        ShareHelper.dragging = false
    }
    onDropped: {
        readDrag(drop)
        ShareHelper.accept()
        ShareHelper.dragging = false
    }
}
