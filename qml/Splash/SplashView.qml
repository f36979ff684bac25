import QtQuick 2.12
import com.desktop.project 1.0

// The first view: the detailed logo, drawn in the current theme, centred on the window's background.
Item {
    objectName: "splash.view"

    Image {
        objectName: "splash.logo"
        anchors.centerIn: parent
        // Shown once a run: kept in no cache once the view is gone.
        cache: false
        source: "icon:///qml/imports/com/desktop/target/images/logo_detailed_large.svg?theme="
                + (Design.theme !== undefined ? Design.theme : "light")
    }
}
