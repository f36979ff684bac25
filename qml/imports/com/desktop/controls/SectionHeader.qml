import QtQuick 2.12

// The space above a group of settings rows, its title at the bottom after the top padding.
Item {
    property alias text: title.text

    implicitWidth: title.implicitWidth + 2 * Style.normalPadding
    implicitHeight: Style.sectionHeaderHeight

    SectionTitle {
        id: title
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        y: Style.sectionHeaderTopPadding
        height: parent.height - y
        verticalAlignment: Text.AlignTop
    }
}
