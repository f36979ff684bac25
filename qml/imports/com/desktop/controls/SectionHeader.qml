import QtQuick 2.12

// The space above a group of settings rows, its title at the bottom after the top padding.
Item {
    id: sectionHeader

    property alias text: title.text

    implicitWidth: title.implicitWidth + 2 * Style.normalPadding
    implicitHeight: Style.sectionHeaderHeight

    SectionTitle {
        id: title
        // The header by name: while a dialog is torn down at quitting the parent is gone first.
        anchors.left: sectionHeader.left
        anchors.right: sectionHeader.right
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        y: Style.sectionHeaderTopPadding
        height: sectionHeader.height - y
        verticalAlignment: Text.AlignTop
    }
}
