import QtQuick 2.12
import com.desktop.controls 1.0

// A field that acts as a button, with a suffix at its end.
TextField {
    id: input
    property string suffix
    signal clicked()
    readOnly: true
    rightPadding: suffixText.implicitWidth + 2 * Style.mediumPadding
    HintText {
        id: suffixText
        anchors.right: parent.right
        anchors.rightMargin: Style.mediumPadding
        anchors.verticalCenter: parent.verticalCenter
        text: input.suffix
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: input.clicked()
    }
}
