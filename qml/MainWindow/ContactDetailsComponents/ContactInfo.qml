import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A contact at the top of a card or profile: the big avatar, a title and a detail line that is
// hidden while empty. Names are users' choice, so plain text.
ColumnLayout {
    id: info

    property alias avatarUrl: avatar.url
    property alias avatarText: avatar.text
    property alias title: titleLabel.text
    property alias detail: detailLabel.text

    spacing: Style.smallPadding

    Avatar {
        id: avatar
        objectName: "contactInfo.avatar"
        Layout.alignment: Qt.AlignHCenter
        // The room an avatar leaves above the text under it, as in the editors' forms.
        Layout.bottomMargin: Style.normalPadding - info.spacing
        size: Avatar.Size.Big
    }
    Title {
        id: titleLabel
        objectName: "contactInfo.title"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    HintText {
        id: detailLabel
        objectName: "contactInfo.detail"
        Layout.fillWidth: true
        visible: text !== ""
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
}
