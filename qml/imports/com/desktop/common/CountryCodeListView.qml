import QtQuick 2.12
import com.desktop.controls 1.0

// The country codes as a list; a click names the chosen code.
ListView {
    id: list
    signal codeSelected(string code)

    clip: true
    model: CountryCodeModel {}
    delegate: Item {
        width: list.width
        height: 36
        NormalText {
            anchors.left: parent.left
            anchors.leftMargin: Style.normalPadding
            anchors.verticalCenter: parent.verticalCenter
            text: model.country
            elide: Text.ElideRight
            width: parent.width - code.width - 3 * Style.normalPadding
        }
        HintText {
            id: code
            anchors.right: parent.right
            anchors.rightMargin: Style.normalPadding
            anchors.verticalCenter: parent.verticalCenter
            text: model.code
        }
        MouseArea {
            anchors.fill: parent
            onClicked: list.codeSelected(model.code)
        }
    }
}
