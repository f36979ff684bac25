pragma Singleton
import QtQuick 2.12

// The colours and faces the views take; one instance per engine.
QtObject {
    readonly property string fontFamily: "Lato"
    readonly property string avatarFontFamily: "Comfortaa"
    readonly property int fontSize: 14
    readonly property color windowColor: "#ffffff"
    readonly property color separatorColor: "#e4e6eb"
    readonly property color accentColor: "#3b7ddd"
    readonly property color accentPressedColor: "#2f64b1"
    readonly property color accentTextColor: "#ffffff"
}
