import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The settings overview: one row per screen, each with its icon and, at its end, what the screen
// has set now. A row raises its own request, which the main window answers by opening the screen.
// The own contact's details presenter loads the user's record here, so the screens behind find it
// loaded; nothing of it is shown.
StackableDialog {
    id: dialog
    objectName: "settings.dialog"
    title: qsTr("Settings")

    // The singletons unless a test gives stand-ins.
    property var settings: ApplicationSettings
    property var design: Design
    property var features: Features
    property var profile: ProfilePresenter
    property var ownContact: ContactDetailsPresenter {
        contactId: dialog.profile && dialog.profile.contactId !== undefined ? dialog.profile.contactId : 0
    }

    readonly property string autoDownloadHint: {
        if (!settings)
            return ""
        if (settings.autoDownloadImages && settings.autoDownloadFiles)
            return qsTr("Photos, Files")
        if (settings.autoDownloadFiles)
            return qsTr("Files")
        if (settings.autoDownloadImages)
            return qsTr("Photos")
        return qsTr("Off")
    }

    signal openSecurityOptions()
    signal openTechnicalInfo()
    signal openBlockedContacts()
    signal openSupportChat()
    signal openFontsSettings()
    signal openThemeColorPicker()
    signal openAutoDownload()
    signal openNotificationSettings()
    signal openCryptocontainer()

    // The container grows while the user works: read again each time the overview shows.
    property var containerSize: AppUtils.getContainerSize()
    onVisibleChanged: {
        if (visible)
            containerSize = AppUtils.getContainerSize()
    }

    function offers(feature) {
        return features !== null && features !== undefined && features.contains(feature)
    }

    contentItem: ColumnLayout {
        spacing: 0

        SectionHeader {
            objectName: "settings.personal"
            Layout.fillWidth: true
            // The dialog's header already stands above the first section.
            Layout.topMargin: Style.smallPadding - Style.sectionHeaderTopPadding
            text: qsTr("Personal")
        }
        SettingsRow {
            objectName: "settings.securityOptions"
            iconName: "openSecurityOptions"
            text: qsTr("Security Options")
            onClicked: dialog.openSecurityOptions()
        }
        SettingsRow {
            objectName: "settings.technicalInfo"
            iconName: "technicalInfo"
            text: qsTr("Technical Info")
            onClicked: dialog.openTechnicalInfo()
        }
        SettingsRow {
            objectName: "settings.blockedContacts"
            iconName: "blockedContactList"
            text: qsTr("Blocked Contacts")
            onClicked: dialog.openBlockedContacts()
        }
        SettingsRow {
            objectName: "settings.supportChat"
            Layout.fillWidth: true
            visible: dialog.offers(Features.TechSupport)
            iconName: "openSupportChat"
            text: qsTr("Tech support chat")
            onClicked: dialog.openSupportChat()
        }
        SettingsRow {
            objectName: "settings.textSize"
            iconName: "fonts24"
            text: qsTr("Text size")
            detail: dialog.settings ? dialog.settings.getFontSizeName(dialog.settings.fontSize) : ""
            onClicked: dialog.openFontsSettings()
        }
        SettingsRow {
            objectName: "settings.themeColor"
            Layout.fillWidth: true
            visible: dialog.offers(Features.ThemePicker)
            iconName: "pickTheme"
            text: qsTr("Theme color")
            detail: dialog.design ? dialog.design.themeName : ""
            onClicked: dialog.openThemeColorPicker()
        }
        SettingsRow {
            objectName: "settings.autoDownload"
            iconName: "autoDownloadSettings"
            text: qsTr("Auto-download")
            detail: dialog.autoDownloadHint
            onClicked: dialog.openAutoDownload()
        }
        SettingsRow {
            objectName: "settings.notifications"
            iconName: "notificationSettings"
            text: qsTr("Notifications")
            detail: !dialog.settings ? "" : dialog.settings.showNotifications ? qsTr("On") : qsTr("Off")
            onClicked: dialog.openNotificationSettings()
        }
        SettingsRow {
            objectName: "settings.cryptocontainer"
            iconName: "cryptocontainerSettings"
            text: qsTr("Cryptocontainer")
            detail: FormatUtils.formatFileSize(dialog.containerSize)
            onClicked: dialog.openCryptocontainer()
        }
    }
}
