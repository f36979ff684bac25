import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Where the unread messages begin.
RowLayout {
    objectName: "messageEntryUnreadSign"
    width: ListView.view ? ListView.view.width : implicitWidth
    height: 22
    spacing: Style.smallPadding
    HorizontalLine { Layout.fillWidth: true }
    Label {
        text: qsTr("Unread messages")
        font.bold: true
        font.pixelSize: Style.fontSizeExtraSmall
        color: Style.mainTextHintColor
    }
    HorizontalLine { Layout.fillWidth: true }
}
