import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// A clickable list entry: avatar or icon, a title, an optional second line, detail and trailing
// item.
T.ItemDelegate {
    id: delegate

    property alias title: content.title
    property alias subtitle: content.subtitle
    property alias detail: content.detail
    property alias avatarText: content.avatarText
    property alias avatarUrl: content.avatarUrl
    property alias avatarSize: content.avatarSize
    property alias avatarVisible: content.avatarVisible
    property alias iconName: content.iconName
    property alias trailing: content.trailing
    property int role: Style.RoleNone

    hoverEnabled: true
    padding: Style.smallPadding
    horizontalPadding: Style.normalPadding
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Style.smallEntryHeight

    contentItem: EntryContent {
        id: content
        role: delegate.role
    }
    background: ItemDelegateBackground {
        hovered: delegate.hovered
        pressed: delegate.down
        current: delegate.highlighted
    }
}
