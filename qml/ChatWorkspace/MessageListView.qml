import QtQuick 2.15
import QtQuick 2.15 as Quick
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.project.models 1.0

// A chat's timeline: keeps what is on screen in place while pages are inserted above or below,
// sits at the bottom while the user is there, pages at either end, and centres a message on
// request. keepVisibleY: -1 unset, -2 keep at the bottom, -3 hold the second row, 0 or more the
// distance from the viewport top at which the current row is held.
Quick.ListView {
    id: listView

    readonly property int unset: -1
    readonly property int keepAtBottom: -2
    readonly property int setToSecondItem: -3
    readonly property int wideModeThreshold: 1200
    readonly property int wideModeMaxWidth: 494
    readonly property bool wideMode: width > wideModeThreshold
    readonly property int typingSpacer: 20
    readonly property int fontSize: ApplicationSettings && ApplicationSettings.fontSize > 0 ? ApplicationSettings.fontSize : 14
    readonly property int estimatedMinimumRowHeight: spacing + 16 + fontSize + 3
    readonly property int estimatedRowsPerPage: Math.max(1, Math.floor(height / estimatedMinimumRowHeight))

    property var lastMessageId: -1
    property int unreadMessageCount: 0
    property int keepVisibleY: keepAtBottom
    readonly property bool inMotion: moving || verticalScrollBar.pressed
    readonly property int topVisibleIndex: {
        var index = indexAt(2, contentY)
        return index >= 0 ? index : indexAt(2, contentY + spacing)
    }

    signal scrolled()
    signal scrolledToBottom()

    spacing: 20
    cacheBuffer: Math.max(10000, contentHeight)
    topMargin: Math.max(0, height - contentHeight - typingSpacer)
    boundsBehavior: Flickable.StopAtBounds
    header: Item { height: Style.largePadding }
    footer: Item { height: Style.largePadding }
    T.ScrollBar.vertical: ScrollBar {
        id: verticalScrollBar
        onPositionChanged: listView.scrolled()
    }

    function fetchPrevious() { if (model) model.fetchPrevious() }
    function fetchNext() { if (model) model.fetchNext() }
    function fetchNextOtherwisePrevious() { if (model) model.fetchNextOtherwisePrevious() }
    function canFetchNext() { return model ? model.canFetchNext() : false }

    function resetViewPositionKeeper() { keepVisibleY = unset }
    function keepViewAtBottom() { keepVisibleY = unreadMessageCount !== 0 ? unset : keepAtBottom }
    function positionViewAtEnd() {
        contentY = contentHeight + originY - height
        scrolledToBottom()
    }
    function keepViewAtIndexY(index) {
        var wasSecond = keepVisibleY === setToSecondItem
        currentIndex = index
        if (wasSecond) {
            keepVisibleY = 0
            return
        }
        var item = itemAtIndex(index)
        var distance = item ? item.y - contentY : 0
        if (distance < 0)
            console.warn("keepIndexY(): The index is above the viewport!")
        keepVisibleY = distance
    }
    function adjustContentPosition() {
        if (contentHeight <= height && model) {
            if (!model.canFetchNext()) {
                keepViewAtBottom()
                model.fetchPrevious()
            } else {
                model.fetchNextOtherwisePrevious()
            }
        }
        if (inMotion)
            return
        if (keepVisibleY === keepAtBottom) {
            positionViewAtEnd()
            return
        }
        if (keepVisibleY < 0 || currentIndex < 0 || !currentItem)
            return
        var wanted = currentItem.y - keepVisibleY
        if (contentY !== wanted)
            contentY = wanted
    }
    function updateOnAtEndChanged() {
        if (count === 0 || contentHeight <= height)
            return
        if (atYEnd) {
            if (!canFetchNext())
                keepViewAtBottom()
            else
                fetchNext()
        } else if (atYBeginning) {
            keepViewAtIndexY(count > 1 ? 1 : 0)
            fetchPrevious()
        }
    }
    function centerOnItem(index) {
        resetViewPositionKeeper()
        if (!itemAtIndex(index))
            return
        positionViewAtIndex(index, ListView.End)
        Qt.callLater(function() { listView.positionViewAtIndex(index, ListView.Center) })
    }
    function followNewMessages() {
        if (!model)
            return
        var index = model.lastMessageIndex
        var id = model.data(index, ChatMessageModel.Identificator)
        if (id === undefined)
            return
        if (lastMessageId === -1) {
            lastMessageId = id
            return
        }
        if (String(id) === String(lastMessageId))
            return
        lastMessageId = id
        // Own messages are the outgoing ones.
        if (model.data(index, ChatMessageModel.Direction) === MessageEntry.Outgoing)
            keepViewAtBottom()
    }

    onContentHeightChanged: adjustContentPosition()
    onHeightChanged: adjustContentPosition()
    onMovementStarted: resetViewPositionKeeper()
    onAtYBeginningChanged: Qt.callLater(updateOnAtEndChanged)
    onAtYEndChanged: Qt.callLater(updateOnAtEndChanged)
    onCountChanged: followNewMessages()
    onUnreadMessageCountChanged: if (unreadMessageCount === 0) keepViewAtBottom()

    Connections {
        target: listView.model
        ignoreUnknownSignals: true
        function onModelReset() {
            listView.resetViewPositionKeeper()
            listView.adjustContentPosition()
        }
    }

    DateBalloon {
        id: dateBalloon
        anchors.horizontalCenter: parent.horizontalCenter
        y: Style.largePadding
        text: listView.model && listView.topVisibleIndex >= 0
              ? Qt.formatDate(listView.model.getDate(listView.topVisibleIndex), Qt.DefaultLocaleLongDate) : ""
        shown: !listView.atYBeginning && listView.inMotion
    }
}
