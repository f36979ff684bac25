import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The first step of switching two-factor sign-in on: a new secret key for the authenticator app,
// which "Copy key" puts on the clipboard for a minute. "Next", Return or Enter go on to the code.
// The key is forgotten when the dialog goes.
StackableDialog {
    id: dialog
    objectName: "authenticatorKey.dialog"
    title: qsTr("Two-factor authentication")

    // The profile presenter unless a test gives a stand-in.
    property var presenter: ProfilePresenter
    signal showToast(string text)

    readonly property bool hasKey: presenter !== null && presenter.twoFAKey !== ""

    function next() {
        if (!hasKey)
            return
        DialogStack.push(Qt.resolvedUrl("AuthenticatorCodeInputDialog.qml"), {
            presenter: dialog.presenter,
            mode: AuthenticatorCodeInputDialog.Enable
        })
    }

    onRejected: presenter.clearTwoFAKey()
    onGoBack: presenter.clearTwoFAKey()
    Component.onCompleted: presenter.requestNewTwoFAKey()
    Component.onDestruction: presenter.clearTwoFAKey()

    // The rows keep their own height: the dialog follows their laid-out height, so resizing the
    // dialog does not lay them out again, and a row that shows while their layout is asked for its
    // size (the container getting ready) does not feed back into the dialog's height.
    contentItem: Item {
        implicitWidth: rows.implicitWidth
        implicitHeight: rows.height
        focus: true
        Keys.onReturnPressed: dialog.next()
        Keys.onEnterPressed: dialog.next()

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: Style.normalPadding

            NormalText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("New Google Authenticator key")
            }
            Title {
                objectName: "authenticatorKey.key"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                text: dialog.presenter.twoFAKey
            }
            TextButton {
                objectName: "authenticatorKey.copy"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Copy key")
                enabled: dialog.hasKey
                onClicked: {
                    dialog.presenter.copyTwoFAKey()
                    dialog.showToast(qsTr("Key copied"))
                }
            }
            Button {
                objectName: "authenticatorKey.next"
                Layout.fillWidth: true
                Layout.topMargin: Style.mediumPadding
                text: qsTr("Next")
                enabled: dialog.hasKey
                onClicked: dialog.next()
            }
        }
    }
}
