import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Shown when the account was signed out from another device: an alert says so, and closing it
// lets the application start over with the sign-in.
Item {
    id: view
    objectName: "sessionDestroyed.view"

    // The profile presenter unless a test gives a stand-in.
    property var presenter: ProfilePresenter

    SimpleDialog {
        id: alert
        objectName: "sessionDestroyed.alert"
        title: qsTr("Signed out of the account")
        description: qsTr("Access to the account was terminated from another device. To continue working with the application, please sign in again.")
        onClosed: view.presenter.acceptAccountDestruction()
    }

    Component.onCompleted: alert.open()
}
