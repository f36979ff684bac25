pragma Singleton
import QtQuick 2.12

// The edition's logos and banner sizes.
QtObject {
    readonly property size appIconSize: Qt.size(100, 100)
    readonly property string logo: "app_icon"
    readonly property size logoSize: Qt.size(100, 100)
    readonly property string logoLarge: logo
    readonly property string logoDetailed: logoLarge
    readonly property string logoDetailedLarge: logoLarge
    readonly property string logoForOpenContainer: logo
    readonly property size logoLargeSize: logoSize
    readonly property size logoDetailedSize: logoSize
    readonly property size logoDetailedLargeSize: logoSize
    readonly property size logoForOpenContainerSize: logoSize
    readonly property size onboardingEncryptionSize: Qt.size(256, 235)
    readonly property size onboardingPrivacySize: Qt.size(256, 235)
    readonly property size onboardingSecretChatsSize: Qt.size(256, 235)
    readonly property size onboardingSecuritySize: Qt.size(256, 235)
    readonly property size updateBannerSize: Qt.size(256, 235)
    readonly property string updateImageFile: "update-banner"
}
