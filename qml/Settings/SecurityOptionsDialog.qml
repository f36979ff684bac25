import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The security settings. "Protect by password" shows whether the container has a password of its
// own; a click never flips it but opens the password dialog, to remove the password when there is
// one and to set one otherwise. With a password set, the row under it changes it. An account signed in by login can change its password here, and
// "Verification key" shows two-factor sign-in, asked afresh each time the dialog shows; a click
// opens the code dialog that switches it off, or the new key that starts switching it on.
StackableDialog {
    id: dialog
    objectName: "securityOptions.dialog"
    title: qsTr("Security options")

    property var presenter: ContainerPresenter { }
    // The profile presenter unless a test gives a stand-in.
    property var profile: ProfilePresenter
    readonly property bool twoFAOffered: Features.contains(Features.TwoFactorAuth)

    function openOver(file, properties) {
        return DialogStack.push(Qt.resolvedUrl(file), properties)
    }

    onVisibleChanged: {
        if (visible && profile !== null)
            profile.updateTwoFAEnabled()
    }

    // The rows keep their own height: the dialog follows their laid-out height, so resizing the
    // dialog does not lay them out again, and a row that shows while their layout is asked for its
    // size (the container getting ready) does not feed back into the dialog's height.
    contentItem: Item {
        implicitWidth: rows.implicitWidth
        implicitHeight: rows.height

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: Style.smallPadding

            SectionTitle {
                Layout.fillWidth: true
                text: qsTr("Cryptocontainer options")
            }
            SwitchDelegate {
                objectName: "securityOptions.protectByPassword"
                Layout.fillWidth: true
                text: qsTr("Protect by password")
                showsOwnerState: true
                checked: dialog.presenter.hasPassword
                enabled: dialog.presenter.ready
                onClicked: dialog.openOver("ContainerPasswordDialog.qml", {
                    presenter: dialog.presenter,
                    mode: dialog.presenter.hasPassword ? ContainerPasswordDialog.UnsetPassword
                                                       : ContainerPasswordDialog.SetPassword
                })
            }
            SmallActionDelegate {
                objectName: "securityOptions.changeContainerPassword"
                Layout.fillWidth: true
                visible: dialog.presenter.ready && dialog.presenter.hasPassword
                text: qsTr("Change container password")
                onClicked: dialog.openOver("ContainerPasswordDialog.qml", {
                    presenter: dialog.presenter,
                    mode: ContainerPasswordDialog.ChangePassword
                })
            }
            HintText {
                objectName: "securityOptions.notProtected"
                Layout.fillWidth: true
                visible: dialog.presenter.ready && !dialog.presenter.hasPassword
                wrapMode: Text.Wrap
                text: qsTr("Without a password, messages and keys on this computer are not protected from anyone who can read your files.")
            }

            SectionTitle {
                objectName: "securityOptions.accountSection"
                Layout.fillWidth: true
                Layout.topMargin: Style.mediumPadding
                visible: dialog.profile.credentialType === ProfilePresenter.Username
                text: qsTr("Account")
            }
            SmallActionDelegate {
                objectName: "securityOptions.changeAccountPassword"
                Layout.fillWidth: true
                visible: dialog.profile.credentialType === ProfilePresenter.Username
                text: qsTr("Change account password")
                onClicked: dialog.openOver("AccountPasswordDialog.qml", { presenter: dialog.profile })
            }
            SectionTitle {
                objectName: "securityOptions.twoFASection"
                Layout.fillWidth: true
                Layout.topMargin: Style.mediumPadding
                visible: dialog.twoFAOffered
                text: qsTr("Two-factor authentication")
            }
            SwitchDelegate {
                objectName: "securityOptions.verificationKey"
                Layout.fillWidth: true
                visible: dialog.twoFAOffered
                text: qsTr("Verification key")
                showsOwnerState: true
                checked: dialog.profile.twoFAEnabled
                onClicked: {
                    if (dialog.profile.twoFAEnabled)
                        dialog.openOver("AuthenticatorCodeInputDialog.qml",
                                    { presenter: dialog.profile, mode: AuthenticatorCodeInputDialog.Disable })
                    else
                        dialog.openOver("AuthenticatorKeyDialog.qml", { presenter: dialog.profile })
                }
            }
        }
    }
}
