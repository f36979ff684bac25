import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// Shown when the server no longer serves this version: the banner, why, and a button that opens
// the download page and quits.
Item {
    id: view
    objectName: "update.view"

    ColumnLayout {
        width: 360
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Style.largeVerticalMargin + Math.max(0, (view.height - 600) / 2)
        spacing: Style.largePadding

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: Theme.images.updateBanner || ""
            sourceSize: Theme.images.updateBannerSize || CustomImages.updateBannerSize
        }
        Title {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: CustomTexts.getText("UpdateRequiredTitle")
        }
        NormalText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Style.secondaryTextColor
            text: CustomTexts.getText("UpdateRequiredDescription")
        }
        Button {
            objectName: "update.update"
            Layout.fillWidth: true
            text: qsTr("Update")
            onClicked: {
                if (AppLinkService)
                    AppLinkService.openExternalUrl(AppLinkService.downloadLink)
                Qt.quit()
            }
        }
    }
}
