import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Sign-in through an outside web page is not offered by this build; a build that switches the
// feature on shows this page rather than failing to load one.
RegistrationPage {
    id: page
    objectName: "registration.externalWebAuth"

    property var service: null

    Title {
        objectName: "registration.externalWebAuth.text"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Style.largePadding)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("Signing in through an outside web page is not offered.")
    }
}
