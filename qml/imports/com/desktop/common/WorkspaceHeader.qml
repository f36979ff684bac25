import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The header of a workspace page: a title and, when it may close, a close button.
WorkspaceHeaderBackground {
    id: header
    property alias title: titleText.text
    property bool canClose: true
    default property alias content: extra.data
    signal close()

    implicitHeight: Theme.pageHeaderBaseHeight

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.largePadding
        anchors.rightMargin: Style.largePadding
        spacing: Style.smallPadding
        Title {
            id: titleText
            Layout.fillWidth: true
            // A chat's or a person's name: never markup.
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Row { id: extra; spacing: Style.smallPadding }
        ToolButton {
            objectName: "workspaceHeader.close"
            visible: header.canClose
            iconName: Style.pageHeaderCloseIconName
            onClicked: header.close()
        }
    }
}
