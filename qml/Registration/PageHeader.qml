import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// A page's title with the back button, which always leads to the first page. The title is centred
// on the page: a blank as wide as the button balances it on the right.
RowLayout {
    id: header
    property string prefix
    property alias title: label.text
    property bool backVisible: true
    signal back()

    TextButton {
        id: back
        objectName: header.prefix + ".back"
        visible: header.backVisible
        text: qsTr("Back")
        onClicked: header.back()
    }
    Title {
        id: label
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
    }
    Item {
        visible: header.backVisible
        Layout.preferredWidth: back.implicitWidth
    }
}
