import QtQuick 2.12
import com.desktop.controls 1.0

// A two-line list entry that a click checks or unchecks, the check box at its end; used to pick
// members.
MediumEntryDelegate {
    id: delegate

    checkable: true
    trailing: Component {
        CheckIndicator {
            checked: delegate.checked
            down: delegate.down
            enabled: delegate.enabled
        }
    }
}
