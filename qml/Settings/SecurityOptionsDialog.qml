import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The security settings. "Protect by password" shows whether the container has a password of its
// own; a click never flips it but opens the password dialog, to remove the password when there is
// one and to set one otherwise.
StackableDialog {
    id: dialog
    objectName: "securityOptions.dialog"
    title: qsTr("Security options")
    canGoBack: DialogStack.dialogStack.indexOf(dialog) > 0

    property var presenter: ContainerPresenter { }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        SectionTitle {
            Layout.fillWidth: true
            text: qsTr("Cryptocontainer options")
        }
        SwitchDelegate {
            objectName: "securityOptions.protectByPassword"
            Layout.fillWidth: true
            text: qsTr("Protect by password")
            checkable: false
            checked: dialog.presenter.hasPassword
            enabled: dialog.presenter.ready
            onClicked: DialogStack.push(Qt.resolvedUrl("ContainerPasswordDialog.qml"), {
                presenter: dialog.presenter,
                mode: dialog.presenter.hasPassword ? ContainerPasswordDialog.UnsetPassword
                                                   : ContainerPasswordDialog.SetPassword
            })
        }
        HintText {
            objectName: "securityOptions.notProtected"
            Layout.fillWidth: true
            visible: dialog.presenter.ready && !dialog.presenter.hasPassword
            wrapMode: Text.Wrap
            text: qsTr("Without a password, messages and keys on this computer are not protected from anyone who can read your files.")
        }
    }
}
