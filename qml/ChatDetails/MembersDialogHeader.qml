import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The header of the member dialogs: back and close, the title with a count under it ("N / M"),
// and, when searchVisible, a search field that filters the list below (Escape there clears it
// first). Items carry objectNames "membersDialogHeader.<item>".
ColumnLayout {
    id: header

    property string title
    property string subtitle
    property bool canGoBack: false
    property bool searchVisible: false
    readonly property alias searchText: search.text
    readonly property alias searchField: search
    signal backClicked()
    signal closeClicked()
    // Escape in an empty search field: the dialog's own Escape, which the field's focus holds back.
    signal searchEscaped()

    spacing: Style.smallPadding

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: Style.mediumPadding
        Layout.leftMargin: Style.largePadding
        Layout.rightMargin: Style.largePadding
        spacing: Style.smallPadding

        ToolButton {
            objectName: "membersDialogHeader.back"
            visible: header.canGoBack
            iconName: Style.pageHeaderBackIconName
            onClicked: header.backClicked()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Title {
                objectName: "membersDialogHeader.title"
                Layout.fillWidth: true
                text: header.title
                elide: Text.ElideRight
            }
            DetailText {
                objectName: "membersDialogHeader.subtitle"
                Layout.fillWidth: true
                text: header.subtitle
                elide: Text.ElideRight
            }
        }
        ToolButton {
            objectName: "membersDialogHeader.close"
            iconName: Style.pageHeaderCloseIconName
            onClicked: header.closeClicked()
        }
    }
    SearchField {
        id: search
        objectName: "membersDialogHeader.search"
        Layout.fillWidth: true
        Layout.leftMargin: Style.largePadding
        Layout.rightMargin: Style.largePadding
        visible: header.searchVisible
        Keys.onEscapePressed: {
            if (text !== "")
                clear()
            else
                header.searchEscaped()
        }
    }
}
