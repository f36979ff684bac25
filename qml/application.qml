import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import Qt.labs.settings 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.controls 1.0

// The one application window: the view of the navigation destination fills it. With "stay in tray"
// on, the tray icon is shown, closing the main screen hides the window into the tray and the icon
// brings it back; closing any other screen, with the setting off, or on a desktop without a tray
// quits.
ApplicationWindow {
    id: applicationWindow
    objectName: "application.window"
    visible: true
    width: 1000
    height: 750
    minimumWidth: 800
    minimumHeight: 500
    title: Qt.application.displayName
    color: "transparent"

    // The theme's current name; reading it makes the theme module write its values into Style. The
    // module (its image catalogue, the values it writes) is made once the first frame is on screen,
    // or before a view other than the splash is loaded, whichever comes first: the splash draws from
    // the design's colours alone, and making the module first would hold that frame.
    property bool themeMade: false
    readonly property string themeName: themeMade ? Theme.theme : ""

    function makeTheme() {
        themeMade = true
    }

    // The width the main window view gives its central panel; kept across starts.
    property int centralPanelWidth: 0

    // The theme's background colour; the theme module's own while there is no catalogue (an engine
    // without the QML service) or it has no colours (a design file that did not read).
    readonly property color backgroundColor: {
        var theme = Design.theme
        var colors = theme !== undefined && Design.color ? Design.color[theme] : undefined
        return colors && colors["4"] ? colors["4"] : Theme.windowColor
    }

    // The root views by destination, relative to this file; a destination outside them, or whose
    // view is not there, shows the unknown view.
    readonly property var views: [
        "Splash/SplashView.qml",
        "Onboarding/OnboardingView.qml",
        "Registration/RegistrationView.qml",
        "OpenContainer/View.qml",
        "ThisSessionDestroyed.qml",
        "NeedRecreateContainer.qml",
        "ImportData/ImportDataView.qml",
        "MainWindow/MainWindowView.qml",
        "Update/UpdateView.qml"
    ]

    function viewOf(destination) {
        if (destination < 0 || destination >= views.length)
            return ""
        var url = Qt.resolvedUrl(views[destination])
        return IoUtils.isResourceExist(url.toString()) ? url : ""
    }

    // The navigation object comes from the QML service; an engine without it shows the first view.
    readonly property var navigation: typeof globalNavigation !== "undefined" ? globalNavigation : null
    // The QML service's tray icon, and whether the window stays in the tray when closed.
    readonly property var tray: typeof TrayPresenter !== "undefined" ? TrayPresenter : null
    readonly property bool stayInTray: ApplicationSettings ? ApplicationSettings.stayInTray : false

    // The platform's own tray picture when the theme has one, else the application icon.
    function trayIconPath() {
        var platformIcon = Qt.resolvedUrl("imports/com/desktop/target/images/" + Qt.platform.os + "-tray-icon.svg")
                             .toString()
        return IoUtils.isResourceExist(platformIcon) ? platformIcon.replace("qrc:", "icon://") : Theme.images.appIcon
    }

    function showTray() {
        if (!tray)
            return
        tray.iconPath = trayIconPath()
        tray.toolTip = Qt.application.displayName
        tray.show()
    }

    // Hidden rather than closed only where it can come back: the main screen, the setting on, a
    // tray on the desktop.
    function hidesOnClose() {
        return stayInTray && tray !== null && tray.isTrayAvailable() && navigation !== null
               && navigation.destination === Navigation.MainWindow
    }

    function showView() {
        var destination = navigation ? navigation.destination : 0
        if (destination !== Navigation.Splash)
            makeTheme()
        var url = viewOf(destination)
        if (url === "")
            viewLoader.sourceComponent = unknownView
        else
            viewLoader.source = url
    }

    background: Rectangle {
        objectName: "application.background"
        color: applicationWindow.backgroundColor
    }

    onClosing: {
        if (hidesOnClose()) {
            close.accepted = false
            applicationWindow.hide()
            return
        }
        Qt.quit()
    }

    onVisibleChanged: {
        if (!stayInTray || !tray)
            return
        if (visible)
            tray.restored()
        else
            tray.minimized()
    }

    Component.onCompleted: {
        DialogStack.window = applicationWindow
        restorePlace()
        if (stayInTray)
            showTray()
    }

    // afterAnimating comes on this thread as the first frame is prepared: the theme is made once
    // that frame is done.
    Connections {
        target: applicationWindow
        enabled: !applicationWindow.themeMade
        function onAfterAnimating() { Qt.callLater(applicationWindow.makeTheme) }
    }

    Connections {
        target: applicationWindow.tray
        enabled: applicationWindow.stayInTray
        function onMinimizeToTray() { applicationWindow.hide() }
        function onRestoreFromTray() { applicationWindow.restoreWindow() }
    }

    function restoreWindow() {
        applicationWindow.show()
        applicationWindow.raise()
        applicationWindow.requestActivate()
    }

    Connections {
        target: ApplicationSettings
        function onStayInTrayChanged() {
            if (ApplicationSettings.stayInTray) {
                applicationWindow.showTray()
                return
            }
            // Switched off while the window is in the tray: nothing would bring it back from there.
            if (!applicationWindow.visible)
                applicationWindow.restoreWindow()
            if (applicationWindow.tray)
                applicationWindow.tray.restored()
        }
    }

    AdaptiveMarginUpdater {
        target: Style
        availableSize: Qt.size(applicationWindow.width, applicationWindow.height)
    }

    Loader {
        id: viewLoader
        objectName: "application.viewLoader"
        anchors.fill: parent
        focus: true
        onLoaded: item.forceActiveFocus()
        Component.onCompleted: applicationWindow.showView()
    }

    Connections {
        target: applicationWindow.navigation
        function onDestinationChanged() { applicationWindow.showView() }
    }

    Component {
        id: unknownView
        Item {
            objectName: "application.unknownView"
            Text {
                anchors.centerIn: parent
                text: "Unknown view"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize
                color: Theme.accentColor
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Quit
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    // Each profile's window comes back where it stood, in a place of its own. A window without one
    // yet opens a step below and right of the window placed last, whatever its profile, so two
    // profiles' windows never come up one exactly over the other.
    readonly property string placeCategory: typeof windowPlaceCategory !== "undefined" ? windowPlaceCategory : "ui"
    readonly property int unplaced: -1000000
    readonly property int placeStep: 40
    property bool placeRestored: false

    Settings {
        id: place
        category: applicationWindow.placeCategory
        property int x: applicationWindow.unplaced
        property int y: applicationWindow.unplaced
        property alias width: applicationWindow.width
        property alias height: applicationWindow.height
        property alias centralPanelWidth: applicationWindow.centralPanelWidth
    }
    Settings {
        id: lastPlaced
        category: "ui/lastPlaced"
        property int x: applicationWindow.unplaced
        property int y: applicationWindow.unplaced
    }

    // Only where the shown window stands: taken down, it reports a place of no meaning.
    function keepPlace() {
        if (!placeRestored || !visible)
            return
        place.x = x
        place.y = y
        lastPlaced.x = x
        lastPlaced.y = y
    }
    onXChanged: keepPlace()
    onYChanged: keepPlace()

    // A place on a screen no longer there, or a step that leaves the screens, starts again at the
    // primary screen's corner.
    function restorePlace() {
        var wanted = null
        if (place.x !== unplaced && place.y !== unplaced)
            wanted = AppUtils.placeOnScreen(Qt.rect(place.x, place.y, width, height), false)
        else if (lastPlaced.x !== unplaced && lastPlaced.y !== unplaced)
            wanted = AppUtils.placeOnScreen(Qt.rect(lastPlaced.x + placeStep, lastPlaced.y + placeStep, width,
                                                    height), true)
        if (wanted !== null) {
            x = wanted.x
            y = wanted.y
        }
        placeRestored = true
        keepPlace()
    }
    Component.onDestruction: placeRestored = false
}
