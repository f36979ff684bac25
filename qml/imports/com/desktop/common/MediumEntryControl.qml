import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// A two-line entry that is not clickable itself, for rows whose trailing item takes the input.
T.Control {
    id: control

    property alias title: content.title
    property alias subtitle: content.subtitle
    property alias detail: content.detail
    property alias avatarText: content.avatarText
    property alias avatarUrl: content.avatarUrl
    property alias avatarSize: content.avatarSize
    property alias avatarVisible: content.avatarVisible
    property alias iconName: content.iconName
    property alias trailing: content.trailing

    padding: Style.smallPadding
    horizontalPadding: Style.normalPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Style.mediumEntryHeight

    contentItem: EntryContent {
        id: content
        avatarSize: Avatar.Size.Medium
    }
    background: Rectangle { color: Style.itemDelegateBackgroundColor }
}
