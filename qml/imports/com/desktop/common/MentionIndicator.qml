import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The badge of an entry that mentions the user.
BaseUnreadIndicator {
    Image {
        anchors.centerIn: parent
        source: Theme.images.mention14 ? Theme.images.mention14 + "&3=15" : ""
        sourceSize: Style.icon14Size
    }
}
