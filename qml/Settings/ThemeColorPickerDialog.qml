import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The colour theme: one row per theme of the design, in its order, the current one checked. A
// click stores the theme in the settings, which the design follows at once.
StackableDialog {
    id: dialog
    objectName: "settings.themeDialog"
    title: qsTr("Theme color")

    // The singletons unless a test gives stand-ins.
    property var settings: ApplicationSettings
    property var design: Design

    contentItem: ColumnLayout {
        spacing: 0

        Repeater {
            model: dialog.design ? dialog.design.availableThemes : []
            RadioDelegate {
                objectName: "settings.theme." + modelData
                Layout.fillWidth: true
                text: dialog.design.themeDisplayNameByName(modelData)
                checked: dialog.design.theme === modelData
                onClicked: {
                    if (dialog.settings)
                        dialog.settings.theme = modelData
                }
            }
        }
    }
}
