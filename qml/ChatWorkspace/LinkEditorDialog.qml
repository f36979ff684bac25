import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Asks for a link's text and URL: "Edit link" when it opens on a link's text, else "Create link".
// Return in the text moves to the URL, Return in the URL accepts; a link needs a text. The fields
// start empty or with what show() gives, and the focus goes where the user is to type.
Dialog {
    id: dialog
    objectName: "linkEditorDialog"

    property string linkText
    property string linkUrl
    readonly property bool acceptable: textField.text !== ""
    readonly property int minFieldHeight: 36
    readonly property int maxFieldHeight: 222

    function show(text, url) {
        linkText = text
        linkUrl = url
        title = text !== "" ? qsTr("Edit link") : qsTr("Create link")
        textField.text = text
        urlField.text = url
        open()
    }
    function acceptIfAcceptable() {
        if (!acceptable)
            return
        linkText = textField.text
        linkUrl = urlField.text
        accept()
    }

    width: 400
    onOpened: {
        if (urlField.text === "" && textField.text !== "")
            urlField.forceActiveFocus()
        else
            textField.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            objectName: "linkEditorDialog.title"
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
        }
        Label {
            text: qsTr("Text")
            color: Style.mainTextHintColor
        }
        LinkEditorField {
            id: textField
            objectName: "linkEditorDialog.text"
            Layout.fillWidth: true
            minHeight: dialog.minFieldHeight
            maxHeight: dialog.maxFieldHeight
            onReturnPressed: urlField.forceActiveFocus()
        }
        Label {
            text: qsTr("URL")
            color: Style.mainTextHintColor
        }
        LinkEditorField {
            id: urlField
            objectName: "linkEditorDialog.url"
            Layout.fillWidth: true
            minHeight: dialog.minFieldHeight
            maxHeight: dialog.maxFieldHeight
            onReturnPressed: dialog.acceptIfAcceptable()
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: "linkEditorDialog.cancel"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("Cancel")
                role: Style.RoleMirrored
                onClicked: dialog.reject()
            }
            Button {
                objectName: "linkEditorDialog.ok"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("OK")
                enabled: dialog.acceptable
                onClicked: dialog.acceptIfAcceptable()
            }
        }
    }
}
