import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import QtQuick.Window 2.12

// A popup menu as wide as its widest visible item plus the padding, overlapping its parent by 8,
// scrolling only when taller than the window; as a submenu, its item shows its title and icon.
T.Menu {
    id: menu

    // The theme icon of this menu's item when it is another menu's submenu.
    property string iconName

    function widestItem() {
        var widest = 0
        var padding = 0
        for (var i = 0; i < count; ++i) {
            var item = itemAt(i)
            if (item && item.visible) {
                widest = Math.max(widest, item.implicitWidth)
                padding = Math.max(padding, item.padding || 0)
            }
        }
        return widest + 2 * padding
    }

    overlap: -8
    margins: 0
    padding: Style.extraSmallPadding
    implicitWidth: Math.max(160, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding
    onAboutToShow: width = Math.max(160, widestItem())

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight > Window.window.height : false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        implicitWidth: 160
        radius: Style.largeRadius
        color: Style.mainBackgroundColor
        border.color: Style.borderColor
        border.width: Style.itemBorderWidth
    }
}
