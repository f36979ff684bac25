import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// A group's or channel's big avatar that a click lets the user change: "Change avatar" picks an
// image file, starting in the Pictures folder; "Delete avatar" goes back to the placeholder picture.
// Items carry objectNames "<prefix>.<item>".
Item {
    id: picker

    property string objectPrefix: "chatAvatarPicker"
    // The picture shown: a chosen file, the chat's own avatar, or the placeholder.
    property url avatarUrl: placeholderUrl
    property string avatarText
    readonly property url placeholderUrl: Theme.images.profilePhotoPlaceholder || ""
    readonly property bool placeholderShown: avatarUrl.toString() === placeholderUrl.toString()
    readonly property alias menu: avatarMenu
    readonly property alias fileDialog: chooser

    implicitWidth: avatar.implicitWidth
    implicitHeight: avatar.implicitHeight

    Avatar {
        id: avatar
        objectName: picker.objectPrefix + ".avatar"
        anchors.centerIn: parent
        size: Avatar.Size.Big
        text: picker.placeholderShown ? "" : picker.avatarText
        // A picked file is no picture of the image provider: it is masked round instead.
        readonly property bool pickedFile: picker.avatarUrl.toString().indexOf("file:") === 0
        url: pickedFile ? "" : picker.avatarUrl
        replacementImage: pickedFile ? picker.avatarUrl : ""
    }
    MouseArea {
        objectName: picker.objectPrefix + ".avatarButton"
        anchors.fill: avatar
        cursorShape: Qt.PointingHandCursor
        onClicked: avatarMenu.popup(avatar, 0, avatar.height)
    }

    Menu {
        id: avatarMenu
        objectName: picker.objectPrefix + ".avatarMenu"
        MenuItem {
            objectName: picker.objectPrefix + ".changeAvatar"
            text: qsTr("Change avatar")
            onTriggered: chooser.openDialog()
        }
        MenuItem {
            objectName: picker.objectPrefix + ".deleteAvatar"
            text: qsTr("Delete avatar")
            enabled: !picker.placeholderShown
            onTriggered: picker.avatarUrl = picker.placeholderUrl
        }
    }

    ChooseFileDialog {
        id: chooser
        title: qsTr("Choose avatar")
        startIn: "pictures"
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)")]
        onAccepted: picker.avatarUrl = file
    }
}
