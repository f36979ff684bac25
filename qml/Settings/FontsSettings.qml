import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The text size of messages: one row per offered size, the current one checked. A click applies
// the size at once.
StackableDialog {
    id: dialog
    objectName: "settings.fontsDialog"
    title: qsTr("Text Size")

    // The settings singleton unless a test gives a stand-in.
    property var settings: ApplicationSettings

    contentItem: ColumnLayout {
        spacing: 0

        Repeater {
            model: dialog.settings ? dialog.settings.possibleFontSizes() : []
            RadioDelegate {
                objectName: "settings.fontSize." + modelData
                Layout.fillWidth: true
                text: dialog.settings.getFontSizeName(modelData)
                checked: dialog.settings.fontSize === modelData
                onClicked: dialog.settings.fontSize = modelData
            }
        }
    }
}
