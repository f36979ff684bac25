import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.common 1.0

// A row of the settings overview: its icon, its text and, at its end, what its screen has set now.
// Its width is the overview's alone, so the hint's share of it does not feed back into it.
SmallActionDelegate {
    implicitWidth: 0
    Layout.fillWidth: true
}
