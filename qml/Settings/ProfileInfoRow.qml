import QtQuick 2.12
import com.desktop.controls 1.0

// A line of the profile's information: its text, plain, which a click hands on.
ItemDelegate {
    id: row
    implicitHeight: Style.smallEntryHeight
    contentItem: NormalText {
        text: row.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
