import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// A chat's files: sort them by date or size, search them by name, open pictures and media, select
// them to save outside the container or delete. The main window pushes it with chatId. Items carry
// objectNames "filesAndMedia.<item>".
StackableDialog {
    id: dialog
    objectName: "filesAndMedia.dialog"

    property var chatId: 0
    readonly property bool selectionEnabled: fileList.hasSelection
    readonly property alias fileListModel: fileListModel
    readonly property alias fileList: fileList

    signal openContactDetails(var contactId)

    title: qsTr("Files and media")

    function saveFiles(fromFooter) {
        saveDialogs.containerFilePathList = fileList.getSelectedFiles(fromFooter)
        saveDialogs.saveFilesAs()
    }

    FileInfoListModel {
        id: fileListModel
        rootDirectory: AppUtils.getContainerChatDirectory(dialog.chatId)
    }

    FilesSaveDialogSet {
        id: saveDialogs
        // Its dialogs are popups of the window; it takes no room in the content.
        visible: false
    }

    // The column sits in a plain item: as the popup's own content item, once files arrived its
    // implicit height came out about twice its rows' sum, and the list got under half the room.
    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: Style.smallPadding

            RowLayout {
                objectName: "filesAndMedia.summaryRow"
                Layout.fillWidth: true
                visible: !fileList.isFileListViewWithoutFilterEmpty
                spacing: Style.smallPadding

                NormalText {
                    objectName: "filesAndMedia.summary"
                    Layout.fillWidth: true
                    text: qsTr("%n Files %1 %2", "Title (total files / size)", fileList.count)
                          .arg(Style.textSeparator).arg(FormatUtils.formatFileSize(fileList.totalSize))
                    elide: Text.ElideRight
                    color: Style.mainTextHintColor
                }
                ToolButton {
                    id: sortButton
                    objectName: "filesAndMedia.sortButton"
                    iconName: "fileSorting"
                    activated: sortMenu.opened
                    onClicked: sortMenu.popup(sortButton, 0, sortButton.height)
                }
                ToolButton {
                    id: searchButton
                    objectName: "filesAndMedia.searchButton"
                    iconName: "searchContent"
                    checkable: true
                    activated: checked
                }
            }

            SearchField {
                id: searchField
                objectName: "filesAndMedia.searchField"
                Layout.fillWidth: true
                visible: searchButton.checked
                onVisibleChanged: {
                    if (visible)
                        forceActiveFocus()
                    else
                        clear()
                }
            }

            HorizontalLine {
                objectName: "filesAndMedia.line"
                Layout.fillWidth: true
                opacity: fileList.contentY > fileList.originY ? 1 : 0
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: fileList.implicitHeight

                FileListView {
                    id: fileList
                    anchors.fill: parent
                    chatId: dialog.chatId
                    sourceModel: fileListModel
                    filterText: searchField.text
                    onContactInfoClicked: dialog.openContactDetails(contactId)
                    onSaveAsRequested: dialog.saveFiles(false)
                }

                ViewPlaceholder {
                    objectName: "filesAndMedia.placeholder"
                    anchors.centerIn: parent
                    width: parent.width - 2 * Style.largePadding
                    readonly property bool nothingFound: searchField.text !== "" && fileList.count === 0
                    visible: fileList.count === 0
                    imageSource: nothingFound ? Theme.images.nothingFound || "" : Theme.images.fileInfoListEmpty || ""
                    imageSourceSize: Qt.size(136, 136)
                    text: nothingFound ? qsTr("No files and media found") : qsTr("No files and media")
                }
            }
        }
    }

    footer: PageFooter {
        objectName: "filesAndMedia.footer"
        visible: dialog.selectionEnabled
        height: visible ? implicitHeight : 0

        RowLayout {
            anchors.fill: parent
            spacing: Style.mediumPadding

            FooterTextButton {
                objectName: "filesAndMedia.footer.saveAs"
                text: qsTr("Save as...")
                onClicked: dialog.saveFiles(true)
            }
            FooterTextButton {
                objectName: "filesAndMedia.footer.delete"
                text: qsTr("Delete") + " " + fileList.selectedCount
                contentItem: Text {
                    text: parent.text
                    font: parent.font
                    color: Style.destructiveActionTextColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: fileList.confirmDeleteSelection()
            }
            Item { Layout.fillWidth: true }
            FooterTextButton {
                objectName: "filesAndMedia.footer.cancel"
                text: qsTr("Cancel")
                onClicked: fileList.clearSelection()
            }
        }
    }

    FileSortMenu {
        id: sortMenu
        currentSortType: fileListModel.sortType
        currentSortOrder: fileListModel.sortOrder
        onActionTriggered: fileListModel.sort(sortType, sortOrder)
    }
}
