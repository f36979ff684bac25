import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// In place of the editor while messages are selected: forward them, delete them, or leave the
// selection.
PageFooter {
    id: footer
    objectName: "messageSelectionFooter"

    property int selectCount: 0
    property bool canForwardSelectedMessages: true

    signal forward()
    signal deleteMessages()
    signal cancel()

    implicitHeight: Theme.pageFooterBaseHeight + 1

    RowLayout {
        anchors.fill: parent
        spacing: Style.mediumPadding

        FooterTextButton {
            objectName: "messageSelectionFooter.forward"
            enabled: footer.canForwardSelectedMessages
            //: Forward N selected messages
            text: footer.canForwardSelectedMessages ? qsTr("Forward %n", "", footer.selectCount) : qsTr("Forward")
            onClicked: footer.forward()
        }
        FooterTextButton {
            objectName: "messageSelectionFooter.delete"
            //: Deleted N selected messages
            text: qsTr("Delete %n", "", footer.selectCount)
            contentItem: Text {
                text: parent.text
                font: parent.font
                color: Style.destructiveActionTextColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: footer.deleteMessages()
        }
        Item { Layout.fillWidth: true }
        FooterTextButton {
            objectName: "messageSelectionFooter.cancel"
            text: qsTr("Cancel")
            onClicked: footer.cancel()
        }
    }
}
