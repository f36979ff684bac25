import QtQuick 2.12
import com.desktop.controls 1.0

// A two-line entry with a switch at its end; the switch alone takes the input.
MediumEntryControl {
    id: control

    property bool checked: false

    signal toggled(bool checked)

    trailing: Component {
        SwitchIndicator {
            checked: control.checked
            enabled: control.enabled
            TapHandler { onTapped: control.toggled(!control.checked) }
        }
    }
}
