import QtQuick 2.12

// The search field of lists: a clear button, a search icon while empty and unfocused, and a
// rounded background with a border while focused.
BaseSearchField {
    id: field

    leftPadding: searchIcon.visible ? searchIcon.width + 2 * Style.smallPadding : Style.mediumPadding

    ThemeImage {
        id: searchIcon
        imageName: "search16"
        visible: field.length === 0 && !field.activeFocus
        x: Style.smallPadding
        anchors.verticalCenter: parent.verticalCenter
    }

    ClearTextButton {
        parentField: field
        iconName: "clear16"
    }

    background: Rectangle {
        radius: 8
        color: field.activeFocus ? Style.searchFieldFocusedBackgroundColor : Style.searchFieldBackgroundColor
        border.width: field.activeFocus ? 1 : 0
        border.color: Style.searchFieldFocusedBackgroundBorderColor
    }
}
