import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The search for messages in one chat, in the chat list's place: the chat's avatar and name with a
// close button, the search field, the presenter's header line and the found messages, newest
// first, each with its sender, one line of text and the time relative to now. Typing writes the
// presenter's text, Return searches at once, Escape clears the field or, when it is empty, closes
// the search. A click on a result makes it the current one and asks the chat to show it. The
// presenter is the main window's search (its active, currentMessageId and showMessage included).
// Senders' names and texts are other users' words: plain text. Items carry objectNames
// "searchPanel.<item>".
Page {
    id: panel
    objectName: "searchPanel.page"

    property var presenter: null
    readonly property var currentMessageId: presenter && presenter.currentMessageId !== undefined
                                            ? presenter.currentMessageId : 0
    readonly property alias searchField: field
    readonly property alias resultList: results
    // What the field takes at most.
    readonly property int maximumTextLength: 300

    title: qsTr("Search in chat")

    function sameId(a, b) {
        return a !== undefined && a !== null && b !== undefined && b !== null && a.toString() === b.toString()
    }
    function close() {
        if (presenter)
            presenter.closeSearch()
    }
    function showMessage(messageId) {
        if (!presenter)
            return
        presenter.currentMessageId = messageId
        presenter.showMessage(messageId)
    }
    function focusField() {
        field.forceActiveFocus()
    }

    // The chat's name and picture.
    ChatPresenter {
        id: chatPresenter
        chatId: panel.presenter ? panel.presenter.chatId : 0
    }

    // A search started anew, as from the chat's button while the panel shows, starts empty.
    Connections {
        target: panel.presenter
        ignoreUnknownSignals: true
        function onSearchStarted() {
            field.text = ""
            panel.focusField()
        }
    }
    StackView.onActivated: focusField()
    Component.onCompleted: focusField()

    header: Rectangle {
        objectName: "searchPanel.header"
        implicitHeight: Theme.pageHeaderBaseHeight
        color: Style.mainBackgroundColor

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Style.normalPadding
            anchors.rightMargin: Style.normalPadding
            spacing: Style.mediumPadding
            Avatar {
                objectName: "searchPanel.avatar"
                text: chatPresenter.chatName
                url: chatPresenter.chatAvatarUrl
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                MediumText {
                    objectName: "searchPanel.title"
                    Layout.fillWidth: true
                    text: panel.title
                    font.bold: true
                    elide: Text.ElideRight
                }
                DetailText {
                    objectName: "searchPanel.chatName"
                    Layout.fillWidth: true
                    text: chatPresenter.chatName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
            IconButton {
                objectName: "searchPanel.close"
                iconName: "close"
                onClicked: panel.close()
            }
        }
        HorizontalLine {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SearchField {
            id: field
            objectName: "searchPanel.searchField"
            Layout.fillWidth: true
            Layout.leftMargin: Style.normalPadding
            Layout.rightMargin: Style.normalPadding
            Layout.topMargin: Style.mediumPadding
            placeholderText: qsTr("Search")
            maximumLength: panel.maximumTextLength
            onTextChanged: if (panel.presenter) panel.presenter.searchText = text
            // Escape belongs to the field before the window's shortcuts see it.
            Keys.onShortcutOverride: event.accepted = event.key === Qt.Key_Escape
            Keys.onEscapePressed: {
                if (text.length > 0)
                    clear()
                else
                    panel.close()
            }
            Keys.onReturnPressed: if (panel.presenter) panel.presenter.forceSearch()
            Keys.onEnterPressed: if (panel.presenter) panel.presenter.forceSearch()
        }

        DetailText {
            objectName: "searchPanel.headerText"
            Layout.fillWidth: true
            Layout.margins: Style.normalPadding
            text: panel.presenter ? panel.presenter.headerText : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }

        ListView {
            id: results
            objectName: "searchPanel.results"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: panel.presenter ? panel.presenter.searchResultModel : null
            ScrollBar.vertical: ScrollBar { }

            delegate: ChatDelegate {
                objectName: "searchPanel.result." + model.identificator
                width: ListView.view.width
                readonly property var messageId: model.identificator
                chatId: model.identificator
                title: model.name || ""
                avatarText: model.name || ""
                avatarUrl: model.avatarUrl || ""
                lastMessageText: model.text || ""
                lastMessageDateTime: model.dateTime
                lastMessageDirection: model.direction || 0
                lastMessageDeliveryStatus: model.deliveryStatus || 0
                position: index
                highlighted: panel.sameId(model.identificator, panel.currentMessageId)
                onClicked: panel.showMessage(model.identificator)
            }
        }
    }
}
