import QtQuick 2.12
import com.desktop.models 1.0
import com.desktop.controls 1.0

// The orders the files screen offers: by date or by size, each way. The current one is disabled.
// Items carry objectNames "filesAndMedia.sort.<order>".
Menu {
    id: menu
    objectName: "filesAndMedia.sortMenu"

    property int currentSortType: FileInfoListModel.DateTime
    property int currentSortOrder: Qt.DescendingOrder

    signal actionTriggered(int sortType, int sortOrder)

    function isCurrent(sortType, sortOrder) {
        return sortType === currentSortType && sortOrder === currentSortOrder
    }

    MenuItem {
        objectName: "filesAndMedia.sort.dateDescending"
        text: qsTr("Date (descending)")
        enabled: !menu.isCurrent(FileInfoListModel.DateTime, Qt.DescendingOrder)
        onTriggered: menu.actionTriggered(FileInfoListModel.DateTime, Qt.DescendingOrder)
    }
    MenuItem {
        objectName: "filesAndMedia.sort.dateAscending"
        text: qsTr("Date (ascending)")
        enabled: !menu.isCurrent(FileInfoListModel.DateTime, Qt.AscendingOrder)
        onTriggered: menu.actionTriggered(FileInfoListModel.DateTime, Qt.AscendingOrder)
    }
    MenuItem {
        objectName: "filesAndMedia.sort.sizeDescending"
        text: qsTr("Size (descending)")
        enabled: !menu.isCurrent(FileInfoListModel.Size, Qt.DescendingOrder)
        onTriggered: menu.actionTriggered(FileInfoListModel.Size, Qt.DescendingOrder)
    }
    MenuItem {
        objectName: "filesAndMedia.sort.sizeAscending"
        text: qsTr("Size (ascending)")
        enabled: !menu.isCurrent(FileInfoListModel.Size, Qt.AscendingOrder)
        onTriggered: menu.actionTriggered(FileInfoListModel.Size, Qt.AscendingOrder)
    }
}
