import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The inside of every list entry: an avatar or a theme icon, one or two plain lines, an optional
// detail text and an optional trailing item. Names and titles are other users' texts, so they are
// never read as markup.
RowLayout {
    id: content

    property string title
    property string subtitle
    property string detail
    property string avatarText
    property url avatarUrl
    property int avatarSize: Avatar.Size.Small
    property bool avatarVisible: true
    property string iconName
    property int role: Style.RoleNone
    property color titleColor: role === Style.RoleDestructive ? Style.destructiveActionTextColor : Style.mainTextColor
    property Component trailing: null

    spacing: Style.mediumPadding

    // A third of the row for the detail, taken a turn after the row's width settles: bound to the
    // width at once, the row's own implicit width would feed the width it is measured from.
    property real detailLimit: Number.POSITIVE_INFINITY
    function takeDetailLimit() { detailLimit = width > 0 ? width / 3 : Number.POSITIVE_INFINITY }
    onWidthChanged: Qt.callLater(takeDetailLimit)

    Avatar {
        Layout.alignment: Qt.AlignVCenter
        visible: content.avatarVisible && content.iconName === ""
        size: content.avatarSize
        text: content.avatarText !== "" ? content.avatarText : content.title
        url: content.avatarUrl
    }
    ThemeImage {
        Layout.alignment: Qt.AlignVCenter
        visible: content.iconName !== ""
        imageName: content.iconName
        role: content.role
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 0
        Text {
            objectName: "entry.title"
            Layout.fillWidth: true
            text: content.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            color: content.titleColor
        }
        Text {
            objectName: "entry.subtitle"
            Layout.fillWidth: true
            Layout.preferredHeight: Style.mediumEntryLineHeight
            visible: content.subtitle !== ""
            text: content.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeExtraSmall
            color: Style.mainTextHintColor
        }
    }
    Text {
        objectName: "entry.detail"
        Layout.alignment: Qt.AlignVCenter
        Layout.maximumWidth: content.detailLimit
        visible: content.detail !== ""
        text: content.detail
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        color: Style.mainTextHintColor
    }
    Loader {
        Layout.alignment: Qt.AlignVCenter
        active: content.trailing !== null
        visible: active
        sourceComponent: content.trailing
    }
}
