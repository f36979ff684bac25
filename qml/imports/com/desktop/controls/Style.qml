pragma Singleton
import QtQuick 2.12

// Every colour, font, padding and size the controls and views read. The theme module writes the
// theme's values in whenever the theme changes; a value it forgets keeps a loud default (fuchsia,
// a huge bold font, a size of 50), so the gap shows at once on screen.
QtObject {
    id: style

    enum ControlRole {
        RoleNone = 0,
        RoleCritical = 1,
        RoleDestructive = 2,
        RoleMirrored = 3,
        RoleInvalid = 4
    }

    // Fallbacks.
    readonly property color defaultUglyColor: "fuchsia"
    readonly property font defaultUglyFont: Qt.font({ pixelSize: 100, bold: true })
    readonly property int defaultUsuallySmallValue: 50
    readonly property int defaultUsuallyLargeValue: 20

    // Fonts.
    property string fontFamily: defaultUglyFont.family
    readonly property string fontStyleBold: "Bold"
    readonly property string fontStyleNormal: "Regular"
    readonly property string fontStyleMedium: "Medium"
    property int fontSizeExtraLarge: defaultUglyFont.pixelSize
    property int fontSizeLarge: defaultUglyFont.pixelSize
    property int fontSizeMedium: defaultUglyFont.pixelSize
    property int fontSizeSmall: defaultUglyFont.pixelSize
    property int fontSizeExtraSmall: defaultUglyFont.pixelSize
    property font buttonFont: defaultUglyFont
    property font textButtonFont: defaultUglyFont
    readonly property FontMetrics fontMetricsSizeSmall: FontMetrics {
        font.family: style.fontFamily
        font.pixelSize: style.fontSizeSmall
    }

    // Characters.
    readonly property string passwordMaskCharacter: "\u2022"
    readonly property string textSeparator: "\u2219"
    readonly property string spacedTextSeparator: " " + textSeparator + " "

    // Style sheets of rich text.
    readonly property string textLinkCss: "p { white-space: pre-wrap; } a { text-decoration: none; color: "
                                          + textLinkColor + "; }"
    readonly property string textButtonCss: "a { text-decoration: none; color: " + textButtonTextColor + "; }"

    // Colours, all set by the theme.
    property color mainThemeColor: defaultUglyColor
    property color searchFieldFocusedBackgroundBorderColor: defaultUglyColor
    property color outgoingVoiceWaveProgressColor: defaultUglyColor
    property color colorImageDefaultColor: defaultUglyColor
    property color buttonColor: defaultUglyColor
    property color textButtonTextColor: defaultUglyColor
    property color pageIndicatorActiveColor: defaultUglyColor
    property color sliderIndicatorColor: defaultUglyColor
    property color sliderProgressFillColor: defaultUglyColor
    property color buttonHoveredColor: defaultUglyColor
    property color pageIndicatorActiveHoverColor: defaultUglyColor
    property color mainTextHintColor: defaultUglyColor
    property color subTextHintColor: defaultUglyColor
    property color mainTextInactiveHintColor: defaultUglyColor
    property color mainTextInactiveColor: defaultUglyColor
    property color secondaryTextColor: defaultUglyColor
    property color dialogHeaderTextColor: defaultUglyColor
    property color indicatorBackgroundColor: defaultUglyColor
    property color itemDelegateBackgroundPressedEffectColor: defaultUglyColor
    property color messageBubbleDateTimeTextColor: defaultUglyColor
    property color buttonTextDisabledColor: defaultUglyColor
    property color pageIndicatorInactiveColor: defaultUglyColor
    property color pageIndicatorInactiveHoverColor: defaultUglyColor
    property color menuItemPressedEffectColor: defaultUglyColor
    property color sliderIndicatorDisabledColor: defaultUglyColor
    property color mainTextActiveColor: defaultUglyColor
    property color mainBackgroundColor: defaultUglyColor
    property color itemDelegateBackgroundColor: defaultUglyColor
    property color mainTextSelectedColor: defaultUglyColor
    property color mainTextColor: defaultUglyColor
    property color subtitleTextColor: defaultUglyColor
    property color titleTextColor: defaultUglyColor
    property color scrollbarColor: defaultUglyColor
    property color incomingVoiceWaveProgressColor: defaultUglyColor
    property color buttonMirroredColor: defaultUglyColor
    // A checkable button that is not checked: one of a row of tabs that is not the selected one.
    property color buttonUncheckedColor: defaultUglyColor
    property color buttonHoveredUncheckedColor: defaultUglyColor
    property color buttonUncheckedTextColor: defaultUglyColor
    property color chatDelegateHoveredBackgroundColor: defaultUglyColor
    property color borderColor: defaultUglyColor
    property color mainAlternativeBackgroundColor: defaultUglyColor
    property color itemDelegateBackgroundHoveredColor: defaultUglyColor
    property color itemDelegateBackgroundPressedColor: defaultUglyColor
    property color itemDelegateBackgroundCurrentItemColor: defaultUglyColor
    property color backgroundHighlightedColor: defaultUglyColor
    property color searchFieldBackgroundColor: defaultUglyColor
    property color textFieldFocusedBackgroundColor: defaultUglyColor
    property color buttonDisabledColor: defaultUglyColor
    property color textButtonHoveredBackgroundColor: defaultUglyColor
    property color menuItemHoverColor: defaultUglyColor
    property color menuItemPressedColor: defaultUglyColor
    property color destructiveActionBackgroundColor: defaultUglyColor
    property color sliderProgressColor: defaultUglyColor
    property color textLinkColor: defaultUglyColor
    property color buttonCriticalColor: defaultUglyColor
    property color buttonHoveredCriticalColor: defaultUglyColor
    property color destructiveActionTextColor: defaultUglyColor
    property color informativeRedColor: defaultUglyColor
    property color informativeGreenColor: defaultUglyColor
    property color indicatorTextColor: defaultUglyColor
    property color toastTextColor: defaultUglyColor
    property color buttonTextColor: defaultUglyColor
    property color indicatorBackgroundMutedColor: defaultUglyColor
    property color multimediaViewerButtonBackgroundColor: defaultUglyColor
    property color multimediaViewerMenuBackgroundColor: defaultUglyColor
    property color multimediaViewerMenuBackgroundHoveredColor: defaultUglyColor
    property color mainSelectionColor: defaultUglyColor
    property color messageSelectionColor: defaultUglyColor
    property color indicatorBaseColor: defaultUglyColor
    property color mainModalDimmerColor: defaultUglyColor
    property color mainDimmerColor: defaultUglyColor
    property color shadowColor: defaultUglyColor
    property color mainShadowColor: defaultUglyColor
    property color popupShadowColor: defaultUglyColor
    property color mainTextDisabledColor: defaultUglyColor
    property color buttonHoveredMirroredColor: defaultUglyColor
    property color toastBackgroundColor: defaultUglyColor
    property color toastBorderColor: defaultUglyColor
    property color warningColor: defaultUglyColor
    property color outgoingVoiceWaveBackgroundColor: defaultUglyColor
    property color incomingVoiceWaveBackgroundColor: defaultUglyColor
    property color iconButtonBackgroundColor: defaultUglyColor
    property color searchFieldFocusedBackgroundColor: defaultUglyColor
    property color textFieldBackgroundColor: defaultUglyColor
    property color toolButtonBackgroundColor: defaultUglyColor
    property color toolButtonBackgroundHoveredColor: defaultUglyColor
    property color toolButtonCriticalBackgroundHoveredColor: defaultUglyColor
    property color checkedItemColor: defaultUglyColor

    // Widths and sizes the theme sets.
    property int itemBorderWidth: defaultUsuallySmallValue
    property int controlBorderWidth: defaultUsuallySmallValue
    property int progressBarHeight: defaultUsuallySmallValue
    property int textFieldExtendedHeight: defaultUsuallySmallValue
    property int textFieldExtendedWidth: defaultUsuallySmallValue
    property int textFieldBackgroundBorderWidth: 0
    property int textFieldBackgroundRadius: 0
    property color textFieldBackgroundBorderColor: defaultUglyColor
    property int iconButtonBackgroundRadius: defaultUsuallySmallValue
    property int toolButtonSmallBackgroundRadius: defaultUsuallySmallValue
    property int toolButtonMediumBackgroundRadius: defaultUsuallySmallValue
    property int smallActionDelegateIconWidth: defaultUsuallySmallValue
    property int smallActionDelegateIconHeight: defaultUsuallySmallValue

    // Paddings and margins.
    readonly property int largePadding: 20
    readonly property int extraLargePadding: 2 * largePadding
    readonly property int normalPadding: 16
    readonly property int mediumPadding: 12
    readonly property int smallPadding: 6
    readonly property int extraSmallPadding: 4
    readonly property int largeHorizontalMargin: largePadding
    readonly property int largeVerticalMargin: largePadding
    // Driven by AdaptiveMarginUpdater.
    property int extraLargeAdaptiveHorizontalMargin: extraLargePadding
    property int extraLargeAdaptiveVerticalMargin: extraLargePadding

    // Icons.
    readonly property int extraSmallIconWidth: 14
    readonly property int extraSmallIconHeight: 14
    readonly property size extraSmallIconSize: Qt.size(extraSmallIconWidth, extraSmallIconHeight)
    readonly property size icon14Size: extraSmallIconSize
    readonly property int icon16Width: 16
    readonly property size icon16Size: Qt.size(16, 16)
    readonly property int icon20Width: 20
    readonly property size icon20Size: Qt.size(20, 20)
    readonly property int smallIconWidth: 24
    readonly property int smallIconHeight: 24
    readonly property size smallIconSize: Qt.size(smallIconWidth, smallIconHeight)
    readonly property size icon24Size: smallIconSize
    readonly property int icon32Width: 32
    readonly property size icon32Size: Qt.size(32, 32)
    readonly property int bigIconWidth: 42
    readonly property size bigIconSize: Qt.size(42, 42)
    readonly property size icon42Size: bigIconSize
    readonly property int icon48Width: 48
    readonly property size icon48Size: Qt.size(48, 48)
    readonly property int extraBigIconWidth: 144
    readonly property size extraBigIconSize: Qt.size(144, 144)
    property int smallIconRadius: defaultUsuallySmallValue
    property int icon32Radius: defaultUsuallySmallValue
    property int bigIconRadius: defaultUsuallySmallValue
    property int icon48Radius: defaultUsuallySmallValue
    property int extraBigIconRadius: defaultUsuallySmallValue
    readonly property int iconButtonWidth: 20
    readonly property int iconButtonHeight: 20

    // Radii; radiusHalfWidth asks getStyledRadius for half the object's width.
    readonly property int extraLargeRadius: 16
    readonly property int largeRadius: 12
    readonly property int mediumRadius: 8
    readonly property int smallRadius: 3
    readonly property int radiusHalfWidth: -1

    // Entries, sections, switches, sliders.
    readonly property int smallEntryHeight: 56
    readonly property int mediumEntryHeight: 70
    readonly property int mediumEntryLineHeight: 18
    readonly property int sectionHeaderHeight: 48
    readonly property int sectionHeaderTopPadding: 26
    readonly property int switchDelegateWidth: 50
    readonly property int switchDelegateHeight: 30
    readonly property int switchDelegateBorderWidth: 2
    readonly property int switchDelegateCheckedBorderWidth: 0
    readonly property int switchDelegatePinSize: 26
    readonly property int switchDelegateAnimationDuration: 80
    readonly property int sliderProgressHeight: 4
    readonly property size sliderIndicatorSize: Qt.size(12, 12)
    readonly property int menuItemHorizontalInset: 8

    // Animations.
    readonly property int toastAnimationDuration: 200
    readonly property int delayedAnimationPauseDuration: 500
    readonly property int delayedAnimationDuration: 1000
    property int shortColorAnimationDuration: 200

    // Images of this module, through the program's resource provider: an image of a qrc: URL makes
    // Qt list every image format it can read, which loads each image-format plugin installed.
    function moduleImage(name) {
        return Qt.resolvedUrl("images/" + name).toString().replace("qrc:/", "image://resource/")
    }
    readonly property url checkIndicatorImageSource: moduleImage("check.png")
    property url clearTextButtonImageSource: moduleImage("clear_button.svg")
    property url clearTextButtonHoveredImageSource: moduleImage("clear_button_hovered.svg")
    readonly property url validationAcceptableImageSource: moduleImage("green-check-icon.svg")
    readonly property url validationUnacceptableImageSource: moduleImage("red-cross-icon.svg")
    readonly property url inlineErrorImageSource: moduleImage("inline-error.svg")
    readonly property url menuItemArrowImageSource: moduleImage("arrow-indicator.png")
    property url searchFieldImageSource: moduleImage("search-content.svg")
    property url busyIndicatorImageSource
    property size busyIndicatorImageSourceSize: Qt.size(defaultUsuallySmallValue, defaultUsuallySmallValue)
    readonly property string pageHeaderBackIconName: "back"
    property string pageHeaderCloseIconName: "close"

    // Half the object's width for radiusHalfWidth, else the radius itself.
    function getStyledRadius(radius, obj) {
        return radius === radiusHalfWidth ? obj.width / 2 : radius
    }

    // A theme switch recolours at once: no colour animation runs between these two calls.
    function prepareThemeChange() {
        shortColorAnimationDuration = 0
    }

    function completeThemeChange() {
        shortColorAnimationDuration = 200
    }
}
