import QtQuick 2.12
import com.desktop.controls 1.0

// What every wizard page is: it collects and checks its input and says so by signals; the view
// calls the service. activate() gives the page's first field the focus.
Page {
    property bool busy: false
    signal submit()
    signal activate()
    background: null
}
