pragma Singleton
import QtQuick 2.12
import QtQuick.Window 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The edition's look: the palette of the current theme, sizes, the image catalogue, sounds and
// message styles, and the values of the controls' Style. Everything is rebuilt whenever the theme
// changes. One instance per engine.
QtObject {
    id: themeRoot

    enum ImageType {
        Hoverable = 1,
        Activatable = 2,
        Disablable = 4
    }

    readonly property bool hasDesign: typeof Design !== "undefined" && Design !== null && Design.theme !== undefined
    readonly property string theme: hasDesign ? Design.theme : ""

    property ColorScheme colors: ColorScheme {}

    // Fixed colours.
    readonly property color colorBlue5: "#37678c"
    readonly property color colorGray3: "#babebf"
    readonly property color informativeRedBackgroundColor: "#fd7e70"
    readonly property color informativeOrangeBackgroundColor: "#f0c140"
    readonly property color informativeGreenBackgroundColor: "#7cd6b5"
    readonly property color informativeNormalBackgroundColor: "#babbbb"
    readonly property color colorInvalid: "#f7f7f7"
    readonly property color colorShadow1: colors.colorShadow1
    readonly property color colorShadow2: colors.colorShadow2
    readonly property var predefinedColors: [colors.other1, colors.other2, colors.other3, colors.other4,
                                             colors.other5, colors.other6, colors.other7, colors.other8]

    // The few values the first views were written against.
    readonly property string fontFamily: "Lato"
    readonly property int fontSize: 14
    readonly property color windowColor: hasDesign ? colors.four : "#ffffff"
    readonly property color separatorColor: hasDesign ? colors.nine : "#e4e6eb"
    readonly property color accentColor: hasDesign ? colors.one : "#3b7ddd"
    readonly property color accentPressedColor: hasDesign ? colors.two : "#2f64b1"
    readonly property color accentTextColor: hasDesign ? colors.fifteen : "#ffffff"

    // Sizes.
    readonly property int pageHeaderBaseHeight: 72
    readonly property int pageHeaderBaseContentHeight: pageHeaderBaseHeight - 2 * Style.largePadding
    readonly property int pageFooterBaseHeight: 56
    readonly property int sidebarSize: 80
    readonly property int bigSidebarElementBackgroundRadius: Style.extraBigIconRadius
    readonly property var notificationStyle: ({ popupWidth: 375, popupHeight: 86, radius: 2 })

    readonly property font buttonFont: Qt.font({ family: Style.fontFamily, styleName: Style.fontStyleNormal,
                                                 pixelSize: Style.fontSizeMedium, bold: true })
    readonly property font textButtonFont: Qt.font({ family: Style.fontFamily, styleName: Style.fontStyleNormal,
                                                     pixelSize: Style.fontSizeMedium, bold: false })
    // The rounded face the QML service loads for avatars' letters.
    readonly property string avatarFontFamily: "Comfortaa"

    function dp(value) {
        return value * Screen.pixelDensity
    }

    readonly property var predefinedAvatarProperties: [
        { size: Style.icon32Width, radius: Style.icon32Radius, fontSize: Style.fontSizeExtraSmall, padding: 0, border: 0 },
        { size: Style.icon48Width, radius: Style.icon48Radius, fontSize: 18, padding: 0, border: 0 },
        { size: Style.extraBigIconWidth, radius: Style.extraBigIconRadius, fontSize: 40, padding: 0, border: 0 }
    ]

    readonly property QtObject chatEntryDelegateStyle: QtObject {
        readonly property int normalWidth: 320
        readonly property int normalHeight: 74
        readonly property color background: Style.mainBackgroundColor
        readonly property color backgroundHovered: Qt.rgba(background.r, background.g, background.b, 0.65)
        readonly property color backgroundTransparent: Qt.rgba(background.r, background.g, background.b, 0)
        readonly property color backgroundHighlighted: Style.backgroundHighlightedColor
        readonly property color shadowColor: Style.shadowColor
        readonly property int shadowHorizontalOffset: 0
        readonly property int shadowVerticalOffset: 2
        readonly property color secondaryTextColor: Style.secondaryTextColor
        readonly property color badgeColor: themeRoot.colors.eight
        readonly property color badgeTextColor: Style.mainTextActiveColor
        readonly property int badgeHeight: 18
        readonly property int badgeRadius: Style.smallRadius
        readonly property int borderHeight: Style.itemBorderWidth
    }

    readonly property MessageStyle incomingMessageStyle: MessageStyle {
        iconNameSuffix: "Blue"; decorationColor: themeRoot.colors.seven; decorationColorMapping: "1=7"
        deliveryTextColor: themeRoot.colors.seven; headerTextColor: themeRoot.colors.seven
        backgroundColor: themeRoot.colors.nine; backgroundShadowColor: themeRoot.colors.eleven
        deletedMessageTextColor: themeRoot.colors.seven; deletedReplyTextColor: themeRoot.colors.seven
        headerTextSize: Style.fontSizeExtraSmall; backgroundRadius: Style.mediumRadius
    }
    readonly property MessageStyle incomingSelectedMessageStyle: MessageStyle {
        iconNameSuffix: "Blue"; decorationColor: themeRoot.colors.seven; decorationColorMapping: "1=7"
        deliveryTextColor: themeRoot.colors.twentyFive; headerTextColor: themeRoot.colors.twentyFive
        backgroundColor: themeRoot.colors.nine; backgroundShadowColor: themeRoot.colors.eleven
        deletedMessageTextColor: themeRoot.colors.seven; deletedReplyTextColor: themeRoot.colors.seven
        headerTextSize: Style.fontSizeExtraSmall; backgroundRadius: Style.mediumRadius
    }
    readonly property MessageStyle outgoingMessageStyle: MessageStyle {
        iconNameSuffix: "Green"; decorationColor: themeRoot.colors.one
        deliveryTextColor: themeRoot.colors.one; headerTextColor: themeRoot.colors.one
        backgroundColor: themeRoot.colors.eight; backgroundShadowColor: themeRoot.colors.ten
        deletedMessageTextColor: themeRoot.colors.one; deletedReplyTextColor: themeRoot.colors.one
        headerTextSize: Style.fontSizeExtraSmall; backgroundRadius: Style.mediumRadius
    }
    readonly property MessageStyle outgoingSelectedMessageStyle: MessageStyle {
        iconNameSuffix: "Green"; decorationColor: themeRoot.colors.one
        deliveryTextColor: themeRoot.colors.twentyFive; headerTextColor: themeRoot.colors.twentyFive
        backgroundColor: themeRoot.colors.eight; backgroundShadowColor: themeRoot.colors.ten
        deletedMessageTextColor: themeRoot.colors.one; deletedReplyTextColor: themeRoot.colors.one
        headerTextSize: Style.fontSizeExtraSmall; backgroundRadius: Style.mediumRadius
    }

    readonly property int messageViewSpacing: Style.largePadding
    readonly property color messagePageBackgroundColor: colors.four
    readonly property color messageHighlightColor: colors.twentyTwo
    readonly property color messageBubbleIncomingDeliveryTextColor: colors.seven
    readonly property color messageBubbleDateTimeBackgroundColor: colors.nine
    readonly property color messageBubbleOutgoingDeliveryTextColor: colors.one

    readonly property size filePreviewSize: Style.icon48Size
    readonly property int filePreviewRadius: 6
    readonly property string filePreviewColorMappingTextFile: "1=other-1"
    readonly property string filePreviewColorMappingVideoFile: "1=other-2"
    readonly property string filePreviewColorMappingAudioFile: "1=other-3"
    readonly property string filePreviewColorMappingImageFile: "1=other-4"
    readonly property string filePreviewColorMappingDocumentFile: "1=other-5"
    readonly property string filePreviewColorMappingOtherFile: "1=other-6"

    readonly property int callWindowBorderSize: 2
    readonly property color callTextColor: colors.six
    readonly property color callSubTextColor: colors.three
    readonly property color callWindowBorderColor: colors.nine
    readonly property color callWindowBackgroundColor: colors.four
    readonly property color callButtonBackgroundColor: "transparent"
    readonly property color callDisabledButtonBackgroundColor: colors.nine
    readonly property color callHoveredButtonBackgroundColor: colors.nine
    readonly property color callActiveButtonBackgroundColor: colors.one
    readonly property color callAcceptButtonBackgroundColor: colors.one
    readonly property color callRejectButtonBackgroundColor: colors.thirteen
    readonly property color callRejectHoveredButtonBackgroundColor: colors.thirteen
    readonly property color callAcceptHoveredButtonBackgroundColor: colors.two

    readonly property var sounds: ({
        busy: "qrc:/sounds/busy.wav",
        dialing: "qrc:/sounds/dialing.wav",
        ending: "qrc:/sounds/ending.wav",
        reconnecting: "qrc:/sounds/reconnecting.wav",
        ringing: "qrc:/sounds/ringing.wav",
        notification: "qrc:/sounds/notification.wav"
    })

    // The image catalogue: key to icon URL, "<key>Path" to the URL without query, "<key>Hovered",
    // "<key>Activated", "<key>Disabled" and "<key>Size".
    property var images: ({})
    // The catalogue being composed; composeImageData fills it, or images outside initImages.
    property var composing: null

    function withAlpha(color, alpha) {
        return Qt.rgba(color.r, color.g, color.b, alpha)
    }

    function themeQuery() {
        return "?theme=" + themeRoot.theme
    }

    function composeImageData(imageName, sourceName, size, type, colorMap) {
        var target = composing !== null ? composing : images
        var source = sourceName !== undefined && sourceName !== "" ? sourceName : imageName
        var map = {}
        if (colorMap) {
            for (var key in colorMap)
                map[key] = colorMap[key]
        }
        if ((type & 1) && map.hovered === undefined)
            map.hovered = "3=1"
        if ((type & 2) && map.activated === undefined)
            map.activated = "3=1&9=8"
        if (map.normal !== undefined) {
            for (var form of ["hovered", "activated", "disabled"]) {
                if (map[form] === undefined)
                    map[form] = map.normal
            }
        }
        var base = Qt.resolvedUrl("images/" + source + ".svg").toString().replace("qrc:", "icon://")
        function url(mapping) {
            return base + themeQuery() + (mapping !== undefined ? "&" + mapping : "")
        }
        target[imageName + "Path"] = base
        target[imageName] = url(map.normal)
        target[imageName + "Hovered"] = url(map.hovered)
        target[imageName + "Activated"] = url(map.activated)
        target[imageName + "Disabled"] = url(map.disabled)
        target[imageName + "Size"] = size
    }

    function getImageWithMappedColors(imageName, colorMapping) {
        return images[imageName] + (colorMapping ? "&" + colorMapping : "")
    }

    function getDestructiveIcon(name) {
        return images[name + "Path"] + themeQuery() + "&3=13"
    }

    function getActivatedIcon(name) {
        return images[name + "Path"] + themeQuery() + "&3=1&9=8"
    }

    function getCustomColorIdIcon(name, customColorId) {
        return images[name + "Path"] + themeQuery() + "&3=" + customColorId
    }

    function initImages() {
        composing = {}
        composeImageData("appIcon", "app_icon", CustomImages.appIconSize, 0, undefined)
        composeImageData("logo", CustomImages.logo, CustomImages.logoSize, 0, undefined)
        composeImageData("logoForOpenContainer", CustomImages.logoForOpenContainer, CustomImages.logoForOpenContainerSize, 0, undefined)
        composeImageData("logoDetailed", CustomImages.logoDetailed, CustomImages.logoDetailedSize, 0, undefined)
        composeImageData("logoDetailedLarge", CustomImages.logoDetailedLarge, CustomImages.logoDetailedLargeSize, 0, undefined)
        composeImageData("notificationPattern", "notification-pattern_100", Qt.size(100, 24), 0, undefined)
        composeImageData("notificationPositionMonitor", "notification-position-monitor_326", Qt.size(326, 222), 0, undefined)
        composeImageData("cryptocontainerBanner", "cryptocontainer-banner", Qt.size(375, 750), 0, undefined)
        composeImageData("onboardingSecretChats", "onboarding/secret-chats", CustomImages.onboardingSecretChatsSize, 0, undefined)
        composeImageData("onboardingEncryption", "onboarding/encryption", CustomImages.onboardingEncryptionSize, 0, undefined)
        composeImageData("onboardingPrivacy", "onboarding/privacy", CustomImages.onboardingPrivacySize, 0, undefined)
        composeImageData("onboardingSecurity", "onboarding/security", CustomImages.onboardingSecuritySize, 0, undefined)
        composeImageData("updateBanner", CustomImages.updateImageFile, CustomImages.updateBannerSize, 0, undefined)
        composeImageData("logoForImportingContacts", "importing-account-data", Qt.size(256, 235), 0, undefined)
        composeImageData("blockedContactListEmpty", "no-blocked-contacts", Qt.size(136, 136), 0, undefined)
        composeImageData("chatListEmpty", "no-messages", Qt.size(136, 136), 0, undefined)
        composeImageData("contactListEmpty", "no-contacts", Qt.size(136, 136), 0, undefined)
        composeImageData("fileInfoListEmpty", "no-files-and-media", Qt.size(136, 136), 0, undefined)
        composeImageData("nothingFound", "no-result", Qt.size(136, 136), 0, undefined)
        composeImageData("profilePhotoPlaceholder", "no-photo-profile", undefined, 0, undefined)
        composeImageData("addChat", "plus_20", Style.icon20Size, 1, undefined)
        composeImageData("openChat", "newchat_24", Style.icon24Size, 0, undefined)
        composeImageData("openChatWhite", "newchat_24", Style.icon24Size, 0, {"normal": "1=4"})
        composeImageData("joinChat", "newchat_24", Style.icon24Size, 0, undefined)
        composeImageData("openPrivateChat", "favorites_24", Style.icon24Size, 0, undefined)
        composeImageData("openSecurityOptions", "security_24", Style.icon24Size, 0, undefined)
        composeImageData("technicalInfo", "help_24", Style.icon24Size, 0, undefined)
        composeImageData("blockedContactList", "blockuser_24", Style.icon24Size, 0, undefined)
        composeImageData("fonts24", "fonts_24", Style.icon24Size, 0, undefined)
        composeImageData("openSupportChat", "support_24", Style.icon24Size, 0, undefined)
        composeImageData("devices", "device_24", Style.icon24Size, 0, undefined)
        composeImageData("pickTheme", "picktheme_24", Style.icon24Size, 0, undefined)
        composeImageData("notificationSettings", "notificationssettings_24", Style.icon24Size, 0, undefined)
        composeImageData("autoDownloadSettings", "autodownloading_24", Style.icon24Size, 0, undefined)
        composeImageData("cryptocontainerSettings", "cryptocontainer_24", Style.icon24Size, 0, undefined)
        composeImageData("logout", "leave_24", Style.icon24Size, 0, undefined)
        composeImageData("groupChat", "group", Qt.size(18, 18), 0, undefined)
        composeImageData("mutedChat", "notificationoff_14", Qt.size(14, 14), 0, undefined)
        composeImageData("multimediaViewerLoadIndicator", "status-sending_14", Style.icon14Size, 0, undefined)
        composeImageData("importantSign", "important_32", Style.icon32Size, 0, {"normal": "3=13"})
        composeImageData("filesIcon", "files_20_light", Style.icon20Size, 0, {"normal": "3=1"})
        composeImageData("messageStatusSending", "status-sending_14", Style.icon14Size, 0, {"normal": "3=1"})
        composeImageData("messageStatusSent", "statussent_14", Style.icon14Size, 0, {"normal": "3=1"})
        composeImageData("messageStatusDelivered", "ok_20", Style.icon20Size, 0, {"normal": "3=1"})
        composeImageData("messageStatusRead", "statusdelivered_14", Style.icon14Size, 0, {"normal": "3=1"})
        composeImageData("messageStatusError", "statuserror_14", Style.icon14Size, 0, {"normal": "3=13"})
        composeImageData("selectedMessageStatusSending", "status-sending_14", Style.icon14Size, 0, {"normal": "3=23"})
        composeImageData("selectedMessageStatusSent", "statussent_14", Style.icon14Size, 0, {"normal": "3=23"})
        composeImageData("selectedMessageStatusDelivered", "ok_20", Style.icon20Size, 0, {"normal": "3=23"})
        composeImageData("selectedMessageStatusRead", "statusdelivered_14", Style.icon14Size, 0, {"normal": "3=23"})
        composeImageData("selectedMessageStatusError", "statuserror_14", Style.icon14Size, 0, {"normal": "13=23"})
        composeImageData("android", "fillandroid_16", Style.icon16Size, 0, undefined)
        composeImageData("apple", "fillapple_16", Style.icon16Size, 0, undefined)
        composeImageData("linux", "filllinux_16", Style.icon16Size, 0, undefined)
        composeImageData("windows", "fillwin_16", Style.icon16Size, 0, undefined)
        composeImageData("password", "password_24", Style.icon24Size, 0, undefined)
        composeImageData("changeCodeWord", "changecodeword_24", Style.icon24Size, 0, undefined)
        composeImageData("changePassword", "changepassword_24", Style.icon24Size, 0, undefined)
        composeImageData("lock", "twofa_24", Style.icon24Size, 0, undefined)
        composeImageData("attachmentCancelIcon", "no_20", Style.icon20Size, 0, undefined)
        composeImageData("attachmentDownloadIcon", "attachment-download_20", Style.icon20Size, 0, {"normal": "4=15"})
        composeImageData("attachmentBackground", "attachment-background_48", Style.icon48Size, 0, undefined)
        composeImageData("multimediaViewerGoLeft", "arrowleft_20", Style.icon20Size, 1, {"normal": "3=15", "hovered": "3=15"})
        composeImageData("multimediaViewerGoRight", "arrowright_20", Style.icon20Size, 1, {"normal": "3=15", "hovered": "3=15"})
        composeImageData("back", "arrowleft_20", Style.icon20Size, 1, undefined)
        composeImageData("close", "exit_20", Style.icon20Size, 1, undefined)
        composeImageData("closeWhite", "exit_20", Style.icon20Size, 4, {"normal": "3=15"})
        composeImageData("edit", "edit_20", Style.icon20Size, 3, undefined)
        composeImageData("plus", "plus_20", Style.icon20Size, 0, undefined)
        composeImageData("addFiles", "add_20", Style.icon20Size, 1, undefined)
        composeImageData("mention14", "mention_14", Style.icon14Size, 0, undefined)
        composeImageData("arrowUpRight14Blue", "arrowsquareright-14-light-blue", Style.icon14Size, 0, undefined)
        composeImageData("arrowUpRight14Green", "arrowsquareright-14-light-green", Style.icon14Size, 0, undefined)
        composeImageData("arrowRight16Blue", "arrow-right-16-blue", Style.icon16Size, 0, undefined)
        composeImageData("arrowRight16Green", "arrow-right-16-green", Style.icon16Size, 0, undefined)
        composeImageData("arrowBlueRight", "arrow-blue-right", undefined, 0, undefined)
        composeImageData("arrowGreenRight", "arrow-green-right", undefined, 0, undefined)
        composeImageData("arrowUp", "arrowup_20", Style.icon20Size, 0, undefined)
        composeImageData("arrowSimpleRight14", "arrowsimpleright_14", Style.icon14Size, 0, undefined)
        composeImageData("arrowDown24", "arrowdown_24", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("abort24", "exit_24", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("busy24", "busy_24", Style.icon24Size, 0, {"normal": "3=1"})
        composeImageData("close16", "exit_16", Style.icon16Size, 0, undefined)
        composeImageData("redCross16", "exit_16", Style.icon16Size, 1, {"hovered": "3=13"})
        composeImageData("clear16", "exit_16", Style.icon16Size, 1, undefined)
        composeImageData("search16", "search_16", Style.icon16Size, 0, undefined)
        composeImageData("bold20", "bold_20", Style.icon20Size, 0, undefined)
        composeImageData("copy20", "copy_20", Style.icon20Size, 0, undefined)
        composeImageData("copyEmail20", "mention_20", Style.icon20Size, 0, undefined)
        composeImageData("copyLink20", "link_20", Style.icon20Size, 0, undefined)
        composeImageData("phone20", "phone_20", Style.icon20Size, 0, undefined)
        composeImageData("copySelection20", "copyselect_20", Style.icon20Size, 0, undefined)
        composeImageData("createLink20", "addlink_20", Style.icon20Size, 0, undefined)
        composeImageData("cut20", "cut_20", Style.icon20Size, 0, undefined)
        composeImageData("delete20", "delete_20", Style.icon20Size, 0, undefined)
        composeImageData("edit20", "edit_20", Style.icon20Size, 0, undefined)
        composeImageData("editLink20", "editlink_20", Style.icon20Size, 0, undefined)
        composeImageData("favorites20", "favourites_20", Style.icon20Size, 0, undefined)
        composeImageData("formatting20", "formatting_20", Style.icon20Size, 0, undefined)
        composeImageData("forward20", "arrowsquareright_20", Style.icon20Size, 0, undefined)
        composeImageData("info20", "help_20", Style.icon20Size, 0, undefined)
        composeImageData("italic20", "italic_20", Style.icon20Size, 0, undefined)
        composeImageData("markAsRead20", "markasread_20", Style.icon20Size, 0, undefined)
        composeImageData("notificationOff20", "notificationoff_20", Style.icon20Size, 0, undefined)
        composeImageData("notificationOn20", "notificationon_20", Style.icon20Size, 0, undefined)
        composeImageData("paste20", "paste_20", Style.icon20Size, 0, undefined)
        composeImageData("redo20", "arrowcircleright_20", Style.icon20Size, 0, undefined)
        composeImageData("reply20", "arrowsquarerighttop_20", Style.icon20Size, 0, undefined)
        composeImageData("saveAs20", "saveas_20", Style.icon20Size, 0, undefined)
        composeImageData("select20", "ok_20", Style.icon20Size, 0, undefined)
        composeImageData("selectAll20", "selectall_20", Style.icon20Size, 0, undefined)
        composeImageData("undo20", "arrowcircleleft_20", Style.icon20Size, 0, undefined)
        composeImageData("goToMessage20", "tomessage_20", Style.icon20Size, 0, undefined)
        composeImageData("link24", "link_24", Style.icon24Size, 0, undefined)
        composeImageData("mention24", "mention_24", Style.icon24Size, 0, undefined)
        composeImageData("favorites24", "favourites_24", Style.icon24Size, 0, undefined)
        composeImageData("clearTextButton", "clear-button", undefined, 0, undefined)
        composeImageData("searchContentImageSource", "search_20", Style.icon20Size, 0, undefined)
        composeImageData("openFilesAction", "filesandmedia_24", Style.icon24Size, 0, undefined)
        composeImageData("joinLinkAction", "link_20", Style.icon20Size, 0, undefined)
        composeImageData("joinLinkArrow", "arrowsquareright_24", Style.icon24Size, 0, undefined)
        composeImageData("group-members", "user_24", Style.icon24Size, 0, undefined)
        composeImageData("notifications", "notificationon_24", Style.icon24Size, 0, undefined)
        composeImageData("acceptAction", "yes_20", Style.icon20Size, 0, undefined)
        composeImageData("action-add-contact", "plus_24", Style.icon24Size, 0, undefined)
        composeImageData("action-call", "phone_24", Style.icon24Size, 0, undefined)
        composeImageData("clearAction", "refresh_24", Style.icon24Size, 0, undefined)
        composeImageData("closeAction", "no_24", Style.icon24Size, 0, undefined)
        composeImageData("deleteAction", "delete_24", Style.icon24Size, 0, undefined)
        composeImageData("leaveAction", "leave_24", Style.icon24Size, 0, undefined)
        composeImageData("addContactAction", "add_24", Style.icon24Size, 0, undefined)
        composeImageData("addContactActionBig", "add_48", Style.icon48Size, 0, undefined)
        composeImageData("blockContactAction", "contact-action-block", undefined, 0, undefined)
        composeImageData("deleteContactAction", "delete_24", Style.icon24Size, 0, undefined)
        composeImageData("sideMenu", "menu_20", Style.icon20Size, 1, undefined)
        composeImageData("chats", "chats_24", Style.icon24Size, 2, undefined)
        composeImageData("files", "filesandmedia_20", Style.icon20Size, 0, undefined)
        composeImageData("calls", "phone_24", Style.icon24Size, 0, undefined)
        composeImageData("channel", "channel_24", Style.icon24Size, 0, undefined)
        composeImageData("contacts", "contacts_24", Style.icon24Size, 0, undefined)
        composeImageData("favorites", "favourites_24", Style.icon24Size, 0, undefined)
        composeImageData("group", "users_24", Style.icon24Size, 0, undefined)
        composeImageData("settings", "settings_24", Style.icon24Size, 0, undefined)
        composeImageData("share", "share_24", Style.icon24Size, 0, undefined)
        composeImageData("photo", "photo_20", Style.icon20Size, 0, undefined)
        composeImageData("photoIcon", "photo_42", Style.icon42Size, 0, undefined)
        composeImageData("photoDelete", "delete_42", Style.icon42Size, 0, undefined)
        composeImageData("attach", "attach_20", Style.icon20Size, 3, undefined)
        composeImageData("sendMessage", "fillsend_20", Style.icon20Size, 2, undefined)
        composeImageData("scrollToBottom", "arrowdown_20", Style.icon20Size, 0, undefined)
        composeImageData("fileSorting", "filter_20", Qt.size(20, 20), 3, undefined)
        composeImageData("moreActions", "morehorizont_20", Style.icon20Size, 3, undefined)
        composeImageData("openMenu", "morevertical_20", Qt.size(12, 20), 1, undefined)
        composeImageData("searchContent", "search_20", Qt.size(20, 20), 3, undefined)
        composeImageData("microphone", "microphone_20", Style.icon20Size, 1, undefined)
        composeImageData("playPlayback", "fillplay_20", Style.icon20Size, 0, undefined)
        composeImageData("pausePlayback", "fillpause_20", Style.icon20Size, 0, undefined)
        composeImageData("speaker", "fillloud_24_light", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("speakerDisabled", "fillloudoff_24_light", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("rewindBack", "rewindleft_24_light", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("rewindForward", "rewindright_24_light", Style.icon24Size, 0, {"normal": "3=15"})
        composeImageData("play", "fillplay_32_light", Style.icon32Size, 0, {"normal": "3=15"})
        composeImageData("pause", "fillpause_32_light", Style.icon32Size, 0, {"normal": "3=15"})
        composeImageData("audioPlayer", "audioplayer_light", Qt.size(192, 250), 0, {"normal": "3=15"})
        composeImageData("callMicMute", "fillmicrophonemute_24", Style.icon24Size, 0, {"activated": "3=15"})
        composeImageData("acceptCall", "fillcall_24", Style.icon24Size, 0, {"normal": "3=4"})
        composeImageData("rejectCall", "fillcallend_24", Style.icon24Size, 0, {"normal": "3=4"})
        composeImageData("callBackground1", "call-background-1_210", Qt.size(210, 210), 2, undefined)
        composeImageData("callBackground2", "call-background-2_440", Qt.size(440, 440), 2, undefined)
        composeImageData("callBackground3", "call-background-3_352", Qt.size(352, 352), 2, undefined)
        composeImageData("callBackground4", "call-background-4_440", Qt.size(440, 440), 2, undefined)
        composeImageData("callIncomingSuccessful", "arrowleftdown_16", Style.icon16Size, 0, {"normal": "3=1"})
        composeImageData("callIncomingCanceled", "arrowleftdown_16", Style.icon16Size, 0, undefined)
        composeImageData("callIncomingDeclined", "arrowleftdown_16", Style.icon16Size, 0, {"normal": "3=13"})
        composeImageData("callOutgoingSuccessful", "arrowleftup_16", Style.icon16Size, 0, {"normal": "3=1"})
        composeImageData("callOutgoingCanceled", "arrowleftup_16", Style.icon16Size, 0, undefined)
        composeImageData("callOutgoingDeclined", "arrowleftup_16", Style.icon16Size, 0, {"normal": "3=13"})
        composeImageData("callsEmpty", "empty-calls", undefined, 0, undefined)
        composeImageData("callIncoming", "callstatusin_48", Style.icon48Size, 0, undefined)
        composeImageData("callOutgoing", "callstatusout_48", Style.icon48Size, 0, undefined)
        composeImageData("callLoadIndicator", "statussending_42", Style.icon42Size, 0, undefined)
        composeImageData("callProfile", "phone_42", Style.icon42Size, 0, undefined)
        composeImageData("search", "search_20", Style.icon20Size, 3, undefined)
        if (typeof Features !== "undefined" && Features && typeof Features.contains === "function"
                && Features.contains(Features.ExternalWebAuth))
            composeImageData("webAuthLogo", "lock_180", Qt.size(180, 180), 0, {"normal": "1=11"})
        composing.background = Qt.resolvedUrl("")
        composing.onboardingImageSize = Qt.size(256, 256)
        composing.activityActive = Qt.resolvedUrl("images/activity_active.gif")
        composing.attachmentIconSize = Qt.size(20, 20)
        composing.sendMessageDisabled = Qt.resolvedUrl("images/send_20.svg").toString().replace("qrc:", "icon://")
                                        + themeQuery()
        var composed = composing
        composing = null
        images = composed
    }

    function initStyle() {
        Style.fontFamily = "Lato"
        var sizes = hasDesign && Design.fontSize ? Design.fontSize["normal"] : undefined
        if (sizes) {
            Style.fontSizeExtraLarge = Number(sizes["extra-large"])
            Style.fontSizeLarge = Number(sizes["large"])
            Style.fontSizeMedium = Number(sizes["medium"])
            Style.fontSizeSmall = Number(sizes["small"])
            Style.fontSizeExtraSmall = Number(sizes["extra-small"])
        }
        Style.mainThemeColor = colors.one
        Style.searchFieldFocusedBackgroundBorderColor = colors.one
        Style.outgoingVoiceWaveProgressColor = colors.one
        Style.colorImageDefaultColor = colors.one
        Style.buttonColor = colors.one
        Style.textButtonTextColor = colors.one
        Style.pageIndicatorActiveColor = colors.one
        Style.sliderIndicatorColor = colors.one
        Style.sliderProgressFillColor = colors.one
        Style.buttonHoveredColor = colors.two
        Style.pageIndicatorActiveHoverColor = colors.two
        Style.mainTextHintColor = colors.three
        Style.subTextHintColor = colors.three
        Style.mainTextInactiveHintColor = colors.three
        Style.mainTextInactiveColor = colors.three
        Style.secondaryTextColor = colors.three
        Style.dialogHeaderTextColor = colors.three
        Style.indicatorBackgroundColor = colors.three
        Style.itemDelegateBackgroundPressedEffectColor = colors.three
        Style.messageBubbleDateTimeTextColor = colors.three
        Style.buttonTextDisabledColor = colors.three
        Style.pageIndicatorInactiveColor = colors.three
        Style.pageIndicatorInactiveHoverColor = colors.three
        Style.menuItemPressedEffectColor = colors.three
        Style.sliderIndicatorDisabledColor = colors.three
        Style.mainTextActiveColor = colors.four
        Style.mainBackgroundColor = colors.four
        Style.itemDelegateBackgroundColor = colors.four
        Style.mainTextSelectedColor = colors.six
        Style.mainTextColor = colors.six
        Style.subtitleTextColor = colors.six
        Style.titleTextColor = colors.six
        Style.scrollbarColor = colors.six
        Style.incomingVoiceWaveProgressColor = colors.seven
        Style.buttonMirroredColor = colors.seven
        Style.buttonUncheckedColor = colors.nine
        Style.buttonHoveredUncheckedColor = colors.ten
        Style.buttonUncheckedTextColor = colors.one
        Style.chatDelegateHoveredBackgroundColor = colors.eight
        Style.borderColor = colors.nine
        Style.mainAlternativeBackgroundColor = colors.nine
        Style.itemDelegateBackgroundHoveredColor = colors.nine
        Style.itemDelegateBackgroundPressedColor = colors.nine
        Style.itemDelegateBackgroundCurrentItemColor = colors.nine
        Style.backgroundHighlightedColor = colors.nine
        Style.searchFieldBackgroundColor = colors.nine
        Style.textFieldFocusedBackgroundColor = colors.nine
        Style.buttonDisabledColor = colors.nine
        Style.textButtonHoveredBackgroundColor = colors.nine
        Style.menuItemHoverColor = colors.nine
        Style.menuItemPressedColor = colors.nine
        Style.destructiveActionBackgroundColor = colors.nine
        Style.sliderProgressColor = colors.nine
        Style.textLinkColor = colors.twelve
        Style.buttonCriticalColor = colors.thirteen
        Style.buttonHoveredCriticalColor = colors.thirteen
        Style.destructiveActionTextColor = colors.thirteen
        Style.informativeRedColor = colors.thirteen
        Style.informativeGreenColor = colors.fourteenth
        Style.indicatorTextColor = colors.fifteen
        Style.toastTextColor = colors.fifteen
        Style.buttonTextColor = colors.fifteen
        Style.indicatorBackgroundMutedColor = colors.sixteen
        Style.multimediaViewerButtonBackgroundColor = colors.seventeen
        Style.multimediaViewerMenuBackgroundColor = colors.eighteen
        Style.multimediaViewerMenuBackgroundHoveredColor = colors.nineteen
        Style.mainSelectionColor = colors.twentyTwo
        Style.messageSelectionColor = colors.twentyTwo
        Style.indicatorBaseColor = colors.other6
        Style.mainModalDimmerColor = colors.colorDimmer
        Style.mainDimmerColor = colors.colorDimmer
        Style.shadowColor = colorShadow1
        Style.mainShadowColor = colorShadow1
        Style.popupShadowColor = colorShadow2
        Style.mainTextDisabledColor = colorGray3
        Style.buttonHoveredMirroredColor = colorBlue5
        Style.toastBackgroundColor = withAlpha(colors.seventeen, 0.7)
        Style.toastBorderColor = withAlpha(colors.sixteen, 0.3)
        Style.warningColor = "#fce80b"
        Style.outgoingVoiceWaveBackgroundColor = "#caf3bb"
        Style.incomingVoiceWaveBackgroundColor = "#c2d9eb"
        Style.iconButtonBackgroundColor = "transparent"
        Style.searchFieldFocusedBackgroundColor = "transparent"
        Style.textFieldBackgroundColor = "transparent"
        Style.toolButtonBackgroundColor = "transparent"
        Style.toolButtonBackgroundHoveredColor = "transparent"
        Style.toolButtonCriticalBackgroundHoveredColor = "transparent"
        Style.itemBorderWidth = 1
        Style.textFieldBackgroundBorderWidth = 1
        Style.controlBorderWidth = 2
        Style.progressBarHeight = 2
        Style.textFieldExtendedHeight = 56
        Style.textFieldExtendedWidth = 200
        Style.textFieldBackgroundRadius = Style.largePadding
        Style.textFieldBackgroundBorderColor = Style.borderColor
        Style.iconButtonBackgroundRadius = Style.radiusHalfWidth
        Style.toolButtonSmallBackgroundRadius = Style.radiusHalfWidth
        Style.toolButtonMediumBackgroundRadius = Style.radiusHalfWidth
        Style.pageHeaderCloseIconName = "close"
        Style.busyIndicatorImageSource = images["busy24"]
        Style.busyIndicatorImageSourceSize = Style.smallIconSize
        Style.clearTextButtonImageSource = images.clearTextButton
        Style.clearTextButtonHoveredImageSource = images.clearTextButton
        Style.searchFieldImageSource = images.searchContentImageSource
        Style.buttonFont = buttonFont
        Style.textButtonFont = textButtonFont
        Style.smallIconRadius = Style.smallIconWidth / 2
        Style.icon32Radius = Style.icon32Width / 2
        Style.bigIconRadius = Style.bigIconWidth / 2
        Style.icon48Radius = Style.icon48Width / 2
        Style.extraBigIconRadius = Style.extraBigIconWidth / 2
        Style.smallActionDelegateIconWidth = Style.smallIconWidth
        Style.smallActionDelegateIconHeight = Style.smallIconHeight
    }

    function initTheme() {
        Style.prepareThemeChange()
        colors.themeName = themeRoot.theme
        initImages()
        initStyle()
        Style.completeThemeChange()
    }

    onThemeChanged: initTheme()
    Component.onCompleted: initTheme()
}
