import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// Shown when this version can no longer read the container on disk: the banner, the warning, and
// the one way on, deleting the container so that a new one can be made.
Item {
    id: view
    objectName: "needRecreateContainer.view"

    ContainerPresenter {
        id: presenter
        objectName: "needRecreateContainer.presenter"
    }

    ColumnLayout {
        width: 360
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Style.largeVerticalMargin + Math.max(0, (view.height - 600) / 2)
        spacing: Style.largePadding

        Image {
            objectName: "needRecreateContainer.banner"
            Layout.alignment: Qt.AlignHCenter
            source: Theme.images.updateBanner || ""
            sourceSize: Theme.images.updateBannerSize || CustomImages.updateBannerSize
        }
        Title {
            objectName: "needRecreateContainer.title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Caution!")
        }
        NormalText {
            objectName: "needRecreateContainer.text"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Style.secondaryTextColor
            text: qsTr("The new version of the app does not support the current version of the encrypted container. You can create a new container. Please note: all contents of the current encrypted container will be permanently deleted!")
        }
        Button {
            objectName: "needRecreateContainer.delete"
            Layout.fillWidth: true
            role: Style.RoleDestructive
            text: qsTr("Delete the container")
            onClicked: presenter.deleteContainer()
        }
    }
}
