import QtQuick 2.12
import com.desktop.controls 1.0

// What the chat footer's editor needs around it for mentions and links: the suggestion list over
// the editor, shown for the "@" term being typed with the presenter's suggestions, and the link
// editor that the editor's link requests open. It fills the area of the timeline and the footer;
// editorTop is where the footer begins. While the list is shown the editor passes Return, Up and
// Down to it.
Item {
    id: assists

    property Item editorFooter: null
    property var chatPresenter: null
    property real editorTop: height
    readonly property alias suggestions: suggestedMentions
    readonly property alias linkEditor: linkEditor
    readonly property var editor: editorFooter ? editorFooter.messageEditor : null

    function handleNavigationKey(event) {
        if (!suggestedMentions.visible)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            suggestedMentions.acceptCurrentSuggestion()
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            suggestedMentions.moveUp()
            event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            suggestedMentions.moveDown()
            event.accepted = true
        }
    }

    Binding {
        target: assists.editorFooter
        property: "bypassNavigationKeys"
        value: suggestedMentions.visible
    }

    Connections {
        target: assists.chatPresenter
        ignoreUnknownSignals: true
        function onMentionSuggestionsReady() {
            suggestedMentions.model = assists.chatPresenter.suggestedMentionsModel
            suggestedMentions.active = assists.editor !== null && assists.editor.currentMentionString !== ""
            suggestedMentions.restart()
        }
    }
    Connections {
        target: assists.editor
        ignoreUnknownSignals: true
        // The presenter is asked for the term without its "@"; no term, no list.
        function onCurrentMentionStringChanged() {
            var term = assists.editor.currentMentionString
            if (term === "")
                suggestedMentions.active = false
            else if (assists.chatPresenter)
                assists.chatPresenter.requestMentionSuggestions(term.substring(1))
        }
        function onEditLink(linkText, linkUrl) { linkEditor.show(linkText, linkUrl) }
    }
    Connections {
        target: assists.editorFooter
        ignoreUnknownSignals: true
        function onKeysPressed(event) { assists.handleNavigationKey(event) }
    }

    // The wheel over the list never scrolls the timeline behind it.
    MouseArea {
        objectName: "editorMentionsAndLinks.wheelGuard"
        anchors.fill: suggestedMentions
        visible: suggestedMentions.visible
        acceptedButtons: Qt.NoButton
        onWheel: wheel.accepted = true
    }

    SuggestedMentions {
        id: suggestedMentions
        objectName: "editorMentionsAndLinks.suggestions"
        readonly property int topMargin: 10
        x: Style.normalPadding
        width: Math.max(0, assists.width - 2 * Style.normalPadding)
        height: Math.max(0, Math.min(implicitHeight, assists.editorTop - topMargin))
        y: assists.editorTop - height
        onSuggestionAccepted: {
            if (!assists.editor)
                return
            assists.editor.completeMention(contactId, displayName)
            assists.editor.forceActiveFocus()
        }
    }

    LinkEditorDialog {
        id: linkEditor
        onAccepted: if (assists.editor) assists.editor.updateLink(linkText, linkUrl)
        onClosed: if (assists.editor) assists.editor.forceActiveFocus()
    }
}
