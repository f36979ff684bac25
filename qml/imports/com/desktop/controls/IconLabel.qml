import QtQuick 2.12

// A theme icon beside a text.
Row {
    property alias iconName: icon.imageName
    property alias text: label.text
    property alias color: label.color
    spacing: Style.smallPadding
    ThemeImage { id: icon; anchors.verticalCenter: parent.verticalCenter }
    Label { id: label; anchors.verticalCenter: parent.verticalCenter }
}
