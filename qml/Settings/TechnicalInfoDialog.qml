import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.project.models 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The versions of the application, the core and Qt, and the server's mark, under the detailed
// logo. A click on a value copies it and says so in the main window's toast.
StackableDialog {
    id: dialog
    objectName: "technicalInfo.dialog"
    title: qsTr("Technical info")

    signal showToast(string text)

    property var rows: TechnicalInfoModel { }

    function copy(value) {
        Clipboard.content = value
        showToast(qsTr("Copied to buffer"))
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Image {
            objectName: "technicalInfo.logo"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: Style.smallPadding
            source: Theme.images.logoDetailed || ""
            sourceSize: Theme.images.logoDetailedSize || Qt.size(128, 128)
        }
        Repeater {
            model: dialog.rows
            ColumnLayout {
                objectName: "technicalInfo.row." + index
                Layout.fillWidth: true
                spacing: 2

                HintText {
                    objectName: "technicalInfo.key"
                    Layout.fillWidth: true
                    text: model.key
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                NormalText {
                    objectName: "technicalInfo.value"
                    Layout.fillWidth: true
                    text: model.value
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.copy(model.value)
                    }
                }
            }
        }
    }
}
