import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// The text field of the chat footer: a growing plain-text area whose keys go through the rich-text
// extension, a send button, and the reply or edit target the draft carries. The footer decides what
// submitting sends. With text entities on, it also keeps links, mentions, bold and italic: it
// reports the "@" term being typed and asks for a link to be edited, and the workspace answers
// with completeMention and updateLink.
FocusScope {
    id: editor

    readonly property alias text: textArea.text
    property var textEntitiesData: ""
    property var replyMessageId: 0
    property var editMessageId: 0
    property var replyMarkup: ({"flags": ReplyMarkup.EnableReply, "placeholderText": "", "inputMethodHints": 0,
                                "callbackData": ""})
    property bool bypassNavigationKeys: false
    property bool enableAttach: false
    property Item editorHeader: null
    // Records voice messages; the microphone shows while the editor is empty and files may be sent.
    property var chatPresenter: null
    // The "@" term that ends at the cursor, refreshed once an event-loop turn; empty with a
    // selection or without text entities.
    property string currentMentionString: ""
    readonly property bool textEntitiesEnabled: typeof Features !== "undefined" && Features !== null
                                                && Features.contains(Features.TextEntitiesLinks)
    readonly property bool inputEnabled: (replyMarkup.flags & ReplyMarkup.EnableInput) !== 0
    readonly property bool submitEnabled: (replyMarkup.flags & ReplyMarkup.EnableSubmit) !== 0
    readonly property int maxTextLength: 8192
    readonly property int maxHeight: 145
    readonly property alias textArea: textArea

    signal attachRequested()
    signal tooManyFilesError()
    signal sendMessage()
    signal keysPressed(var event)
    signal contextMenuRequested(real posX, real posY)
    signal editLink(string linkText, string linkUrl)

    enabled: inputEnabled
    implicitHeight: Math.min(maxHeight, Math.max(Theme.pageFooterBaseHeight,
                                                 textArea.contentHeight + textArea.topPadding + textArea.bottomPadding))

    function anchorPosition() {
        return textArea.cursorPosition === textArea.selectionStart ? textArea.selectionEnd : textArea.selectionStart
    }
    function syncTextEntities() {
        textEntitiesData = documentExtension.getTextEntitiesData()
    }
    function submit() {
        if (!submitEnabled)
            return
        syncTextEntities()
        sendMessage()
    }
    function loadDraft(text, textEntities) {
        if (textArea.text !== text)
            Qt.callLater(function() { textArea.cursorPosition = textArea.length })
        // A build without text entities shows none, so it keeps none.
        var entities = textEntitiesEnabled && textEntities ? textEntities : ""
        textEntitiesData = entities
        documentExtension.setTextWithEntities(text, entities)
    }
    function hideHeader() {
        if (editorHeader) {
            editorHeader.visible = false
            editorHeader.title = ""
            editorHeader.text = ""
        }
    }
    function setTextDraft(text, textEntities) {
        hideHeader()
        replyMessageId = 0
        editMessageId = 0
        loadDraft(text, textEntities)
    }
    function setReplyDraft(text, textEntities, senderPresenter, headerText, messageId) {
        if (editorHeader) {
            // Follows the presenter: its record may still be loading.
            editorHeader.title = Qt.binding(function() {
                return senderPresenter ? senderPresenter.youOrDisplayName : ""
            })
            editorHeader.text = headerText
            editorHeader.visible = Number(messageId) !== 0
        }
        editMessageId = 0
        replyMessageId = messageId
        loadDraft(text, textEntities)
    }
    function setEditDraft(text, textEntities, textPreview, messageId) {
        if (editorHeader) {
            editorHeader.title = qsTr("Edit")
            editorHeader.text = textPreview
            editorHeader.visible = Number(messageId) !== 0
        }
        replyMessageId = 0
        editMessageId = messageId
        loadDraft(text, textEntities)
    }
    function clearHeader() {
        if (Number(editMessageId) !== 0)
            documentExtension.setTextWithEntities("", "")
        hideHeader()
        replyMessageId = 0
        editMessageId = 0
        Qt.callLater(function() { textArea.forceActiveFocus() })
    }
    function clear() {
        documentExtension.setTextWithEntities("", "")
        textEntitiesData = ""
        clearHeader()
        documentExtension.clearUndoRedoStacks()
    }

    function refreshMentionString() {
        currentMentionString = !textEntitiesEnabled || textArea.selectedText !== ""
                ? "" : documentExtension.getMentionTermAt(textArea.cursorPosition)
    }
    // The in-app target (a mention's) of whatever anchor holds the cursor; such links are not
    // the user's to edit.
    function inAppLinkAtCursor() {
        var url = textArea.selectedText !== ""
                ? documentExtension.getLinkUrlAt(textArea.selectionStart, textArea.selectionEnd)
                : documentExtension.getLinkUrlAt(textArea.cursorPosition, textArea.cursorPosition)
        return url.indexOf("app://") === 0
    }
    function linkUrlAtCursor() {
        return textArea.selectedText !== ""
                ? documentExtension.getLinkUrlAt(textArea.selectionStart, textArea.selectionEnd)
                : documentExtension.getLinkUrlAt(textArea.cursorPosition)
    }
    function triggerEditLink() {
        if (!textEntitiesEnabled || inAppLinkAtCursor())
            return
        var url = linkUrlAtCursor()
        var linkText = textArea.selectedText !== "" ? textArea.selectedText
                     : url !== "" ? documentExtension.getLinkTextAt(textArea.cursorPosition) : ""
        console.log("Text: " + linkText, "URL: " + url)
        editLink(linkText, url)
    }
    // An in-app target is the application's to give (it would read as a mention), never typed.
    function updateLink(linkText, linkUrl) {
        if (!textEntitiesEnabled || linkUrl.trim().indexOf("app://") === 0)
            return
        if (textArea.selectedText === "") {
            documentExtension.updateOrInsertLink(textArea.cursorPosition, linkText, linkUrl)
            return
        }
        var end = textArea.selectionEnd
        var lengthBefore = textArea.length
        documentExtension.replaceWithLink(textArea.selectionStart, end, linkText, linkUrl)
        textArea.cursorPosition = end + textArea.length - lengthBefore
    }
    function toggleBold() {
        if (textEntitiesEnabled && textArea.selectedText !== "")
            documentExtension.toggleBold(textArea.cursorPosition, anchorPosition())
    }
    function toggleItalic() {
        if (textEntitiesEnabled && textArea.selectedText !== "")
            documentExtension.toggleItalic(textArea.cursorPosition, anchorPosition())
    }
    function completeMention(contactId, displayName) {
        if (textEntitiesEnabled)
            documentExtension.completeMention(textArea.cursorPosition, contactId, displayName)
    }

    // Files and pictures on the clipboard go to the send dialog (through ShareHelper); text is pasted.
    function pasteFromClipboard() {
        if (editor.enableAttach) {
            ShareHelper.processClipboard()
            var status = ShareHelper.status
            if (status === ShareHelper.Acceptable) {
                ShareHelper.accept()
                return
            }
            if (status === ShareHelper.TooManyFiles) {
                tooManyFilesError()
                return
            }
            if (!textArea.canPaste && status !== ShareHelper.NoInput && status !== ShareHelper.InvalidInput) {
                ShareHelper.accept()
                return
            }
        }
        if (textArea.canPaste)
            textArea.paste()
    }

    function handleKey(event) {
        if (event.matches(StandardKey.Paste)) {
            pasteFromClipboard()
            event.accepted = true
            return
        }
        const isReturn = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        const lineBreak = (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0
        if (bypassNavigationKeys || textArea.length === 0) {
            if ((isReturn && !lineBreak && bypassNavigationKeys) || event.key === Qt.Key_Up
                    || event.key === Qt.Key_Down) {
                event.accepted = false
                keysPressed(event)
                if (event.accepted)
                    return
            }
        }
        if (textEntitiesEnabled && (event.modifiers & Qt.ControlModifier) !== 0
                && (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier)) === 0) {
            var command = event.key === Qt.Key_K ? triggerEditLink
                        : event.key === Qt.Key_B ? toggleBold
                        : event.key === Qt.Key_I ? toggleItalic : null
            if (command) {
                command()
                event.accepted = true
                return
            }
        }
        if (isReturn) {
            if (lineBreak)
                documentExtension.insertUserInput("\n", textArea.cursorPosition, anchorPosition())
            else
                submit()
            event.accepted = true
            return
        }
        event.accepted = documentExtension.processEditorKeyEvent(event.key, event.modifiers, event.text,
                                                                 textArea.cursorPosition, anchorPosition())
    }

    Rectangle {
        anchors.fill: parent
        color: Style.mainBackgroundColor
    }

    RowLayout {
        enabled: !recorderBar.visible
        anchors.fill: parent
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        spacing: Style.smallPadding

        ToolButton {
            objectName: "messageEditor.attach"
            visible: editor.enableAttach
            enabled: Number(editor.editMessageId) === 0
            opacity: enabled ? 1.0 : 0.5
            iconName: "attach"
            onClicked: editor.attachRequested()
        }

        Flickable {
            id: flickable
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: textArea.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBar {}

            T.TextArea.flickable: TextArea {
                id: textArea
                objectName: "messageEditor.textArea"
                focus: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                persistentSelection: true
                leftPadding: 0
                rightPadding: 0
                font.pixelSize: Style.fontSizeMedium
                Keys.onPressed: editor.handleKey(event)
                onCursorPositionChanged: Qt.callLater(editor.refreshMentionString)
                onSelectedTextChanged: Qt.callLater(editor.refreshMentionString)
                onTextChanged: Qt.callLater(editor.refreshMentionString)

                TextAreaLimiter {
                    id: limiter
                    target: textArea
                    maxLength: editor.maxTextLength
                }
                TextDocumentExtension {
                    id: documentExtension
                    target: textArea
                    linkColor: Style.textLinkColor
                    highlightColor: Style.textLinkColor
                }
                Label {
                    objectName: "messageEditor.placeholder"
                    x: textArea.leftPadding
                    y: textArea.topPadding
                    visible: textArea.length === 0 && textArea.preeditText === ""
                    text: editor.replyMarkup.placeholderText !== "" ? editor.replyMarkup.placeholderText
                                                                     : qsTr("Type your message here")
                    color: Style.mainTextHintColor
                    font: textArea.font
                }
                TapHandler {
                    onTapped: textArea.forceActiveFocus()
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    cursorShape: Qt.IBeamCursor
                    onClicked: contextMenu.ensure().popup()
                }
            }
        }

        ToolButton {
            objectName: "messageEditor.microphone"
            visible: editor.enableAttach && editor.chatPresenter !== null && textArea.length === 0
            iconName: "microphone"
            onClicked: editor.chatPresenter.startVoiceRecord()
        }

        ToolButton {
            objectName: "messageEditor.send"
            iconName: "sendMessage"
            enabled: textArea.length > 0 && editor.submitEnabled
            onClicked: editor.submit()
        }
    }

    VoiceRecorderBar {
        id: recorderBar
        anchors.fill: parent
        chatPresenter: editor.chatPresenter
    }

    // Made at the first right click in the editor.
    OnDemandLoader {
        id: contextMenu
        sourceComponent: Menu {
            id: menu
            objectName: "messageEditor.contextMenu"
            readonly property bool hasSelection: textArea.selectedText !== ""
            // Read as the menu opens: the right click moves neither the cursor nor the selection.
            property bool linkEditable: true
            property bool linkPresent: false
            onAboutToShow: {
                linkEditable = !editor.inAppLinkAtCursor()
                linkPresent = editor.linkUrlAtCursor() !== ""
            }
            T.Action { text: qsTr("Undo"); icon.name: "undo20"; enabled: textArea.canUndo; onTriggered: textArea.undo() }
            T.Action { text: qsTr("Redo"); icon.name: "redo20"; enabled: textArea.canRedo; onTriggered: textArea.redo() }
            MenuSeparator {}
            T.Action { text: qsTr("Cut"); icon.name: "cut20"; enabled: menu.hasSelection; onTriggered: textArea.cut() }
            T.Action { text: qsTr("Copy"); icon.name: "copy20"; enabled: menu.hasSelection; onTriggered: textArea.copy() }
            T.Action { text: qsTr("Paste"); icon.name: "paste20"; enabled: textArea.canPaste || ShareHelper.canShare
                       onTriggered: editor.pasteFromClipboard() }
            T.Action { text: qsTr("Select all"); icon.name: "selectAll20"; enabled: textArea.length > 0
                     onTriggered: textArea.selectAll() }
            // A build without text entities has no formatting to offer.
            Component.onCompleted: if (!editor.textEntitiesEnabled) {
                menu.removeItem(formattingSeparator)
                menu.removeMenu(formattingMenu)
            }
            MenuSeparator { id: formattingSeparator }
            Menu {
                id: formattingMenu
                objectName: "messageEditor.formattingMenu"
                title: qsTr("Formatting")
                iconName: "formatting20"
                modal: false
                T.Action { text: qsTr("Bold"); icon.name: "bold20"; enabled: menu.hasSelection
                         onTriggered: editor.toggleBold() }
                T.Action { text: qsTr("Italic"); icon.name: "italic20"; enabled: menu.hasSelection
                         onTriggered: editor.toggleItalic() }
                MenuItem {
                    objectName: "messageEditor.linkItem"
                    visible: editor.textEntitiesEnabled
                    text: menu.linkPresent ? qsTr("Edit link") : qsTr("Create link")
                    icon.name: menu.linkPresent ? "editLink20" : "createLink20"
                    enabled: menu.linkEditable
                    onTriggered: editor.triggerEditLink()
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "messageEditor.deleteItem"
                text: qsTr("Delete")
                icon.name: "delete20"
                role: Style.RoleDestructive
                enabled: menu.hasSelection
                onTriggered: editor.clear()
            }
        }
    }
}
