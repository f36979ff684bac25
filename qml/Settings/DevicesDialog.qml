import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The account's devices: this one under "Current device", the others under "Connected devices",
// each of which can be ended after a confirmation. The row of an ended device goes by itself; a
// refusal of this dialog's own request shows as a dialog titled with its text.
StackableDialog {
    id: dialog
    objectName: "devicesDialog.dialog"
    title: qsTr("Devices")

    property var presenter: DevicePresenter { }
    property var devices: DeviceListModel { }

    Connections {
        target: dialog.presenter
        function onDeviceRemovedError(error) {
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml", { title: error })
        }
    }

    function confirmTermination(id, name) {
        DialogStack.push(Qt.resolvedUrl("DeviceTerminateConfirmation.qml"), {
            deviceName: name,
            callback: function(terminate) { if (terminate) dialog.presenter.removeDevice(id) }
        })
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        SectionTitle {
            objectName: "devicesDialog.currentTitle"
            Layout.fillWidth: true
            text: qsTr("Current device")
        }
        DeviceDelegate {
            objectName: "devicesDialog.current"
            Layout.fillWidth: true
            os: dialog.presenter.os
            deviceName: dialog.presenter.name
            address: dialog.presenter.ip
            registered: dialog.presenter.registered
            current: true
        }
        SectionTitle {
            objectName: "devicesDialog.connectedTitle"
            Layout.fillWidth: true
            Layout.topMargin: Style.smallPadding
            visible: dialog.devices.count > 0
            text: qsTr("Connected devices")
        }
        ListView {
            id: list
            objectName: "devicesDialog.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: contentHeight
            visible: dialog.devices.count > 0
            model: dialog.devices
            delegate: DeviceDelegate {
                objectName: "devicesDialog.device." + model.id.toString()
                width: list.width
                os: model.os
                deviceName: model.name
                address: model.ip
                registered: model.registered
                removable: true
                onRemoveClicked: dialog.confirmTermination(model.id, model.name)
            }
        }
    }
}
