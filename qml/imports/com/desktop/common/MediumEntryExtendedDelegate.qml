import QtQuick 2.12
import com.desktop.controls 1.0

// A two-line list entry with a detail text and, unless another trailing item is given, an arrow
// that says a click opens more.
MediumEntryDelegate {
    property bool showArrow: true

    trailing: showArrow ? arrow : null

    Component {
        id: arrow
        ThemeImage { imageName: "arrowSimpleRight14" }
    }
}
