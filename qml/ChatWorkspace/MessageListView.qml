import QtQuick 2.15
import QtQuick 2.15 as Quick
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.project.models 1.0

// A chat's timeline: keeps what is on screen in place while pages are inserted above or below,
// sits at the bottom while the user is there, pages at either end, and centres a message on
// request. keepVisibleY: -1 unset, -2 keep at the bottom, -3 hold the second row, 0 or more the
// distance from the viewport top at which the current row is held. Only the rows on screen are
// made at once (the cache buffer is made later, between frames), so the content height is an
// estimate that changes as rows are made and dropped: the keeper acts on it only while the view
// is where it last put it, and a view moved elsewhere (the scroll bar, a jump) is left there.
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
    // Where the keeper last left the view, and whether the content was shorter than the view then
    // (nothing to scroll: a move from there was the bounds', not someone's).
    property real keptContentY: 0
    property bool keptWhileShort: true
    readonly property bool inMotion: moving || verticalScrollBar.pressed
    readonly property int topVisibleIndex: {
        var index = indexAt(2, contentY)
        return index >= 0 ? index : indexAt(2, contentY + spacing)
    }

    signal scrolled()
    signal scrolledToBottom()

    spacing: 20
    currentIndex: -1
    // None while empty: a first page comes in making only the rows of the screen it opens on.
    cacheBuffer: count > 0 ? 2 * height : 0
    // The free height above the rows, so a short timeline sits at the bottom; none while an opening
    // is placed. Set, not bound: a new margin lays the rows out again at once, which makes and drops
    // rows, which moves the content height the margin follows, within the same write (the binding
    // loop Qt reports). A change that comes in while the margin is written is taken after it, a few
    // rounds at most; the next change of the height takes up what is left.
    topMargin: 0
    property bool settingTopMargin: false
    property bool topMarginAgain: false
    function updateTopMargin() {
        if (settingTopMargin) {
            topMarginAgain = true
            return
        }
        settingTopMargin = true
        for (var round = 0; round < 3; ++round) {
            topMarginAgain = false
            var margin = placingAtEnd ? 0 : Math.max(0, height - contentHeight - typingSpacer)
            if (topMargin !== margin)
                topMargin = margin
            if (!topMarginAgain)
                break
        }
        settingTopMargin = false
    }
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
    function keepViewAtBottom() {
        keepVisibleY = unreadMessageCount !== 0 ? unset : keepAtBottom
        keepContentY(contentY)
    }
    // Remembered before the move: the move makes rows, whose heights call the keeper again.
    function keepContentY(y) {
        keptContentY = y
        keptWhileShort = contentHeight <= height
        if (contentY !== y)
            contentY = y
    }
    // With nothing newer to come, the end is held from here on, as the end check does a turn later:
    // until then a new height (rows made on the way, a dialog closed, the window laid out again)
    // would have the keeper put back the row it held before the jump.
    function positionViewAtEnd() {
        if (!canFetchNext())
            keepVisibleY = unreadMessageCount !== 0 ? unset : keepAtBottom
        keepContentY(contentHeight + originY - height)
        scrolledToBottom()
    }
    function movedElsewhere() {
        if (keptWhileShort || contentHeight <= height || Math.abs(contentY - keptContentY) <= 1)
            return false
        return keepVisibleY !== keepAtBottom || !atYEnd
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
        keepContentY(contentY)
    }
    // A first page shown from its end is laid out from its newest row up. A view's own first layout
    // fills from the top and estimates the rows it has not made from the ones it has (the first, a
    // short date row): the page seemed to fit the screen and every row of it was made, about half
    // a screen of them above the newest screen, for a first frame that never shows them. So that
    // layout makes no row (its fill ends where it begins, and no row is current until the keeper
    // picks one), and the view is then placed at the newest row and fills its screen upwards. The
    // keeper waits meanwhile: its moves would fill from the top again. Only a first page: one
    // after a reset (a jump to the newest message) counts as one, a page or a message added to
    // rows already shown does not.
    property bool openingPending: true
    property bool placingAtEnd: false
    function placeOpeningAtEnd() {
        if (!openingPending || count === 0)
            return
        openingPending = false
        if (keepVisibleY !== keepAtBottom || height <= 0)
            return
        placingAtEnd = true
        displayMarginEnd = -height
        forceLayout()
        displayMarginEnd = 0
        positionViewAtIndex(count - 1, ListView.End)
        placingAtEnd = false
        adjustContentPosition()
    }
    function adjustContentPosition() {
        if (placingAtEnd)
            return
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
        if ((keepVisibleY === keepAtBottom || keepVisibleY >= 0) && movedElsewhere()) {
            resetViewPositionKeeper()
            return
        }
        if (keepVisibleY === keepAtBottom) {
            positionViewAtEnd()
            return
        }
        if (keepVisibleY < 0 || currentIndex < 0 || !currentItem)
            return
        keepContentY(currentItem.y - keepVisibleY)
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
            // The keeper's own passage through the top, while the first rows come in.
            if (keepVisibleY === keepAtBottom && !movedElsewhere()) {
                positionViewAtEnd()
                return
            }
            keepViewAtIndexY(count > 1 ? 1 : 0)
            fetchPrevious()
        }
    }
    // Only the rows near the screen are made: a message's row that is not yet is brought into the
    // view, which makes it; the made row then centres and lights itself.
    function bringMessageIntoView(messageId) {
        var index = model ? model.getMessageIndex(messageId) : -1
        if (index < 0 || itemAtIndex(index))
            return
        resetViewPositionKeeper()
        positionViewAtIndex(index, ListView.Center)
    }
    // The keeper is let go only for a row the view has: a row centred in the turn a page came in
    // above has an index the view has not laid out yet, and nothing is moved then. The view is
    // left as it is kept, at the bottom for an opening, whose anchor (the newest message when
    // nothing is unread) is centred so: the rows settling their heights later are followed.
    function centerOnItem(index) {
        if (!itemAtIndex(index))
            return
        resetViewPositionKeeper()
        positionViewAtIndex(index, ListView.End)
        positionViewAtIndex(index, ListView.Center)
        // Again once the rows made around it have settled; by the row, not the index: a page may
        // come in above in between.
        var row = itemAtIndex(index)
        Qt.callLater(function() {
            if (row && row.messagePosition !== undefined)
                listView.positionViewAtIndex(row.messagePosition, ListView.Center)
        })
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

    onContentHeightChanged: {
        updateTopMargin()
        adjustContentPosition()
    }
    onHeightChanged: {
        updateTopMargin()
        adjustContentPosition()
    }
    onPlacingAtEndChanged: updateTopMargin()
    // The margin follows the content height and may move the view after the keeper has placed it.
    onTopMarginChanged: adjustContentPosition()
    onMovementStarted: resetViewPositionKeeper()
    onAtYBeginningChanged: atEndCheck.restart()
    onAtYEndChanged: atEndCheck.restart()
    onCountChanged: followNewMessages()
    onUnreadMessageCountChanged: if (unreadMessageCount === 0) keepViewAtBottom()

    Connections {
        target: listView.model
        ignoreUnknownSignals: true
        function onModelReset() {
            listView.openingPending = true
            listView.resetViewPositionKeeper()
            listView.adjustContentPosition()
        }
        function onCountChanged() { listView.placeOpeningAtEnd() }
    }

    // Once for both ends, a turn later. A timer of the view's own and not Qt.callLater: a page that
    // closes moves the view's ends as it goes, and a call queued then came back to a view whose
    // context was gone (a TypeError logged for each closed chat).
    Timer {
        id: atEndCheck
        interval: 0
        onTriggered: listView.updateOnAtEndChanged()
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
