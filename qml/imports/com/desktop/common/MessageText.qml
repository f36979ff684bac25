import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// A message's text, read-only and selectable, with its links, mentions and formatting drawn from
// the text-entity data by the rich-text extension. Link clicks and presses are passed out; what a
// link opens is for the receiver to decide.
TextEdit {
    id: view

    property string messageText: ""
    property var textEntitiesData
    property bool wrapAnywhere: false

    signal linkClicked(string link)
    signal pressed(var mouse)

    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.RichText
    wrapMode: wrapAnywhere ? TextEdit.WrapAnywhere : TextEdit.Wrap
    color: Style.mainTextColor
    selectionColor: Style.messageSelectionColor
    font.family: Style.fontFamily
    font.pixelSize: ApplicationSettings && ApplicationSettings.fontSize > 0 ? ApplicationSettings.fontSize
                                                                          : Style.fontSizeMedium

    // Set once when the item is complete: the first values of the text and of its entities arrive
    // as changes during creation, and each would lay the whole text out again.
    property bool completed: false

    function load() {
        if (!completed)
            return
        documentExtension.setTextWithEntities(messageText, textEntitiesData || "")
        deselect()
    }
    function isInsideSelection(x, y) {
        var position = positionAt(x, y)
        return selectionStart !== selectionEnd && position >= selectionStart && position < selectionEnd
    }

    Component.onCompleted: {
        completed = true
        load()
    }
    onMessageTextChanged: load()
    onTextEntitiesDataChanged: load()
    onLinkActivated: view.linkClicked(link)

    TextDocumentExtension {
        id: documentExtension
        target: view
        linksEnabled: true
        linkColor: Style.textLinkColor
        highlightColor: Style.textLinkColor
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: view.linkAt(mouseX, mouseY) !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        onPressed: {
            view.pressed(mouse)
            mouse.accepted = false
        }
    }
}
