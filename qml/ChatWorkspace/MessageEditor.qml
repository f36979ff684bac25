import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// The text field of the chat footer: a growing plain-text area whose keys go through the rich-text
// extension, a send button, and the reply or edit target the draft carries. The footer decides what
// submitting sends.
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
    readonly property bool inputEnabled: (replyMarkup.flags & ReplyMarkup.EnableInput) !== 0
    readonly property bool submitEnabled: (replyMarkup.flags & ReplyMarkup.EnableSubmit) !== 0
    readonly property int maxTextLength: 8192
    readonly property int maxHeight: 145
    readonly property alias textArea: textArea

    signal attachRequested()
    signal sendMessage()
    signal keysPressed(var event)
    signal contextMenuRequested(real posX, real posY)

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
        // Formatting of drafts comes with the formatting controls; until then the plain text only.
        textEntitiesData = ""
        documentExtension.setTextWithEntities(text, "")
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
            editorHeader.title = senderPresenter ? senderPresenter.youOrDisplayName : ""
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

    function handleKey(event) {
        if (event.matches(StandardKey.Paste)) {
            if (textArea.canPaste)
                textArea.paste()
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
                    onClicked: contextMenu.popup()
                }
            }
        }

        ToolButton {
            objectName: "messageEditor.send"
            iconName: "sendMessage"
            enabled: textArea.length > 0 && editor.submitEnabled
            onClicked: editor.submit()
        }
    }

    Menu {
        id: contextMenu
        objectName: "messageEditor.contextMenu"
        readonly property bool hasSelection: textArea.selectedText !== ""
        T.Action { text: qsTr("Undo"); icon.name: "undo20"; enabled: textArea.canUndo; onTriggered: textArea.undo() }
        T.Action { text: qsTr("Redo"); icon.name: "redo20"; enabled: textArea.canRedo; onTriggered: textArea.redo() }
        MenuSeparator {}
        T.Action { text: qsTr("Cut"); icon.name: "cut20"; enabled: contextMenu.hasSelection; onTriggered: textArea.cut() }
        T.Action { text: qsTr("Copy"); icon.name: "copy20"; enabled: contextMenu.hasSelection; onTriggered: textArea.copy() }
        T.Action { text: qsTr("Paste"); icon.name: "paste20"; enabled: textArea.canPaste; onTriggered: textArea.paste() }
        T.Action { text: qsTr("Select all"); icon.name: "selectAll20"; enabled: textArea.length > 0
                 onTriggered: textArea.selectAll() }
    }
}
