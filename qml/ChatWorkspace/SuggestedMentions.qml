import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// The members the "@" term being typed may mention, over the editor: at most 203 high and
// scrolling beyond. Up and Down move the highlight through moveUp and moveDown; accepting a row
// hides the list until the workspace shows it again.
Rectangle {
    id: suggestions

    property alias model: list.model
    readonly property alias count: list.count
    readonly property alias currentIndex: list.currentIndex
    property bool active: false
    readonly property int maxHeight: 203

    signal suggestionAccepted(var contactId, string displayName)

    function acceptSuggestion(contactId, displayName) {
        active = false
        suggestionAccepted(contactId, displayName)
    }
    function acceptCurrentSuggestion() {
        var row = list.currentItem
        if (row)
            acceptSuggestion(row.contactId, row.contactName)
    }
    function moveUp() { list.decrementCurrentIndex() }
    function moveDown() { list.incrementCurrentIndex() }
    function restart() {
        list.currentIndex = 0
        list.positionViewAtBeginning()
    }

    visible: active && list.count > 0
    implicitHeight: Math.min(maxHeight, list.contentHeight + 2 * border.width)
    color: Style.mainBackgroundColor
    border.color: Style.borderColor
    border.width: Style.itemBorderWidth
    radius: Style.largeRadius
    clip: true

    ListView {
        id: list
        objectName: "suggestedMentions.list"
        anchors.fill: parent
        anchors.margins: suggestions.border.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationWraps: false
        highlightMoveDuration: 0
        T.ScrollBar.vertical: ScrollBar {}
        delegate: SuggestedMentionItem {
            width: ListView.view.width
            contactId: model.contactId
            contactName: model.contactName !== undefined ? model.contactName : ""
            contactCredentials: model.contactCredentials !== undefined ? model.contactCredentials : ""
            avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
            highlighted: ListView.isCurrentItem
            onClicked: suggestions.acceptSuggestion(contactId, contactName)
        }
    }
}
