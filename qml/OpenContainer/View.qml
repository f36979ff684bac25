import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// Asks for the container password: the logo, the password field and "Unlock". A text is sent once
// however often it is submitted, until it is edited again; a refused text highlights the field and
// says why under it until the next keystroke, and stays in the field to be corrected.
FocusScope {
    id: view
    objectName: "openContainer.view"

    property var model: OpenContainerModel { }
    // Whether the text was edited since it was last sent.
    property bool edited: true
    readonly property bool wrong: model !== null && model.errorMessage !== "" && !edited

    function submit() {
        if (password.text === "" || !edited)
            return
        edited = false
        model.openContainer(password.text)
    }

    onActiveFocusChanged: if (activeFocus) password.forceActiveFocus()
    Component.onDestruction: password.clear()

    ColumnLayout {
        width: 320
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Style.largeVerticalMargin + Math.max(0, (view.height - 500) / 2)
        spacing: Style.largePadding

        Image {
            objectName: "openContainer.logo"
            Layout.alignment: Qt.AlignHCenter
            source: Theme.images.logoForOpenContainer || ""
            sourceSize: Theme.images.logoForOpenContainerSize || CustomImages.logoForOpenContainerSize
        }
        TextField {
            id: password
            objectName: "openContainer.password"
            Layout.fillWidth: true
            focus: true
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            placeholderText: qsTr("The container password")
            onTextEdited: view.edited = true
            onAccepted: view.submit()

            Rectangle {
                objectName: "openContainer.wrongHighlight"
                anchors.fill: parent
                visible: view.wrong
                color: "transparent"
                radius: Style.textFieldBackgroundRadius
                border.width: 2
                border.color: Style.informativeRedColor
            }
        }
        HintText {
            objectName: "openContainer.wrongText"
            Layout.fillWidth: true
            Layout.topMargin: -Style.normalPadding
            visible: view.wrong
            color: Style.informativeRedColor
            wrapMode: Text.Wrap
            text: view.model !== null && view.model.passwordRefused ? qsTr("Incorrect password")
                                                                    : view.model !== null ? view.model.errorMessage : ""
        }
        Button {
            objectName: "openContainer.unlock"
            Layout.fillWidth: true
            text: qsTr("Unlock")
            enabled: password.text !== ""
            onClicked: view.submit()
        }
    }
}
