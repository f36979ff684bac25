import QtQuick 2.12
import com.desktop.controls 1.0

// What the chat footer's editor needs around it for mentions and links: the suggestion list over
// the editor, shown for the "@" term being typed with the presenter's suggestions, and the link
// editor that the editor's link requests open. It fills the area of the timeline and the footer;
// editorTop is where the footer begins. While the list is shown the editor passes Return, Up and
// Down to it. Both are made the first time they are needed.
Item {
    id: assists

    property Item editorFooter: null
    property var chatPresenter: null
    property real editorTop: height
    // Null until first shown.
    readonly property var suggestions: suggestionsLoader.item
    readonly property var linkEditor: linkEditorLoader.item
    readonly property var editor: editorFooter ? editorFooter.messageEditor : null
    readonly property bool suggestionsShown: suggestions !== null && suggestions.visible

    function handleNavigationKey(event) {
        if (!suggestionsShown)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            suggestions.acceptCurrentSuggestion()
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            suggestions.moveUp()
            event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            suggestions.moveDown()
            event.accepted = true
        }
    }

    Binding {
        target: assists.editorFooter
        property: "bypassNavigationKeys"
        value: assists.suggestionsShown
    }

    Connections {
        target: assists.chatPresenter
        ignoreUnknownSignals: true
        function onMentionSuggestionsReady() {
            var list = suggestionsLoader.ensure()
            list.model = assists.chatPresenter.suggestedMentionsModel
            list.active = assists.editor !== null && assists.editor.currentMentionString !== ""
            list.restart()
        }
    }
    Connections {
        target: assists.editor
        ignoreUnknownSignals: true
        // The presenter is asked for the term without its "@"; no term, no list.
        function onCurrentMentionStringChanged() {
            var term = assists.editor.currentMentionString
            if (term === "") {
                if (assists.suggestions)
                    assists.suggestions.active = false
            } else if (assists.chatPresenter)
                assists.chatPresenter.requestMentionSuggestions(term.substring(1))
        }
        function onEditLink(linkText, linkUrl) { linkEditorLoader.ensure().show(linkText, linkUrl) }
    }
    Connections {
        target: assists.editorFooter
        ignoreUnknownSignals: true
        function onKeysPressed(event) { assists.handleNavigationKey(event) }
    }

    // The wheel over the list never scrolls the timeline behind it.
    MouseArea {
        objectName: "editorMentionsAndLinks.wheelGuard"
        anchors.fill: suggestionsLoader
        visible: assists.suggestionsShown
        acceptedButtons: Qt.NoButton
        onWheel: wheel.accepted = true
    }

    OnDemandLoader {
        id: suggestionsLoader
        readonly property int topMargin: 10
        x: Style.normalPadding
        width: Math.max(0, assists.width - 2 * Style.normalPadding)
        height: Math.max(0, Math.min(implicitHeight, assists.editorTop - topMargin))
        y: assists.editorTop - height
        sourceComponent: SuggestedMentions {
            objectName: "editorMentionsAndLinks.suggestions"
            onSuggestionAccepted: {
                if (!assists.editor)
                    return
                assists.editor.completeMention(contactId, displayName)
                assists.editor.forceActiveFocus()
            }
        }
    }

    OnDemandLoader {
        id: linkEditorLoader
        sourceComponent: LinkEditorDialog {
            onAccepted: if (assists.editor) assists.editor.updateLink(linkText, linkUrl)
            onClosed: if (assists.editor) assists.editor.forceActiveFocus()
        }
    }
}
