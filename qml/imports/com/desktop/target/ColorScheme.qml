import QtQuick 2.12
import com.desktop.project 1.0

// The colour tokens of one theme, read from the design catalogue. A theme the catalogue does not
// have reads as the default one; without a catalogue every colour is unset (transparent).
QtObject {
    id: scheme

    property string themeName

    readonly property var table: {
        if (typeof Design === "undefined" || Design === null || !Design.color || !Design.availableThemes)
            return ({})
        var colors = Design.color
        if (colors[themeName] !== undefined)
            return colors[themeName]
        var fallback = Design.availableThemes.length > 0 ? colors[Design.availableThemes[0]] : undefined
        return fallback !== undefined ? fallback : ({})
    }

    function colorOf(key) {
        var value = table[key]
        return value !== undefined ? value : "transparent"
    }

    readonly property color one: colorOf("1")
    readonly property color two: colorOf("2")
    readonly property color three: colorOf("3")
    readonly property color four: colorOf("4")
    readonly property color five: colorOf("5")
    readonly property color six: colorOf("6")
    readonly property color seven: colorOf("7")
    readonly property color eight: colorOf("8")
    readonly property color nine: colorOf("9")
    readonly property color ten: colorOf("10")
    readonly property color eleven: colorOf("11")
    readonly property color twelve: colorOf("12")
    readonly property color thirteen: colorOf("13")
    readonly property color fourteenth: colorOf("14")
    readonly property color fifteen: colorOf("15")
    readonly property color sixteen: colorOf("16")
    readonly property color seventeen: colorOf("17")
    readonly property color eighteen: colorOf("18")
    readonly property color nineteen: colorOf("19")
    readonly property color twenty: colorOf("20")
    readonly property color twentyOne: colorOf("21")
    readonly property color twentyTwo: colorOf("22")
    readonly property color twentyThree: colorOf("23")
    readonly property color twentyFour: colorOf("24")
    readonly property color twentyFive: colorOf("25")
    readonly property color colorShadow: colorOf("shadow")
    readonly property color other1: colorOf("other-1")
    readonly property color other2: colorOf("other-2")
    readonly property color other3: colorOf("other-3")
    readonly property color other4: colorOf("other-4")
    readonly property color other5: colorOf("other-5")
    readonly property color other6: colorOf("other-6")
    readonly property color other7: colorOf("other-7")
    readonly property color other8: colorOf("other-8")

    readonly property color colorShadow1: Qt.rgba(colorShadow.r, colorShadow.g, colorShadow.b, 0.2)
    readonly property color colorShadow2: Qt.rgba(colorShadow.r, colorShadow.g, colorShadow.b, 0.7)
    readonly property color colorDimmer: "#6653627b"
}
