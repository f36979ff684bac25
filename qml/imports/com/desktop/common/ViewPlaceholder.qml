import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// An empty list's picture and words.
ColumnLayout {
    property alias imageSource: image.source
    property alias imageSourceSize: image.sourceSize
    property alias text: label.text

    spacing: Style.normalPadding

    Image {
        id: image
        Layout.alignment: Qt.AlignHCenter
    }
    HintText {
        id: label
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
