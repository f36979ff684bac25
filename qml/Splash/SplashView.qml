import QtQuick 2.12
import com.desktop.project 1.0

// The first view: the detailed logo, drawn in the current theme, centred on the background.
Rectangle {
    objectName: "splash.view"
    color: Design ? Design.color[Design.theme]["4"] : "transparent"

    Image {
        objectName: "splash.logo"
        anchors.centerIn: parent
        source: "icon:///qml/imports/com/desktop/target/images/logo_detailed_large.svg?theme="
                + (Design ? Design.theme : "light")
    }
}
