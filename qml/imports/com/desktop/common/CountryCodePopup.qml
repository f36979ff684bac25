import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.controls 1.0

// The country codes in a popup under the phone field.
Controls.Popup {
    id: popup
    signal codeSelected(string code)

    width: 280
    height: 300
    padding: 0
    background: Rectangle {
        color: Style.mainBackgroundColor
        radius: Style.mediumRadius
        border.color: Style.borderColor
    }
    contentItem: CountryCodeListView {
        onCodeSelected: {
            popup.codeSelected(code)
            popup.close()
        }
    }
}
