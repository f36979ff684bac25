import QtQuick 2.12
import QtQuick.Layouts 1.12

// The title row of a stackable dialog: back, title, details and close.
Item {
    id: header

    property string title
    property bool canGoBack: false
    property bool hasDetails: false
    property bool showSeparator: false
    readonly property alias detailsButton: details
    signal backClicked()
    signal closeClicked()
    signal detailsClicked()

    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.largePadding
        anchors.rightMargin: Style.largePadding
        spacing: Style.smallPadding

        ToolButton {
            objectName: "dialogHeader.back"
            visible: header.canGoBack
            iconName: Style.pageHeaderBackIconName
            onClicked: header.backClicked()
        }
        Title {
            Layout.fillWidth: true
            text: header.title
            elide: Text.ElideRight
        }
        ToolButton {
            id: details
            objectName: "dialogHeader.details"
            visible: header.hasDetails
            iconName: "moreActions"
            onClicked: header.detailsClicked()
        }
        ToolButton {
            objectName: "dialogHeader.close"
            iconName: Style.pageHeaderCloseIconName
            onClicked: header.closeClicked()
        }
    }
    HorizontalLine {
        objectName: "dialogHeader.separator"
        // The header by name: while the dialog is torn down at quitting the parent is gone first.
        anchors.left: header.left
        anchors.right: header.right
        anchors.bottom: header.bottom
        visible: header.showSeparator
    }
}
