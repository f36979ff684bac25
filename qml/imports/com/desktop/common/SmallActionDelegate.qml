import QtQuick 2.12
import com.desktop.controls 1.0

// A one-line settings row: an icon, the action's text and an optional value at its end.
EntryDelegate {
    implicitHeight: Style.smallEntryHeight
    avatarVisible: false
    title: text
}
