import QtQuick 2.12
import com.desktop.target 1.0

// An icon of the theme's image table by name: the custom-colour, destructive or activated form
// when asked, else the "Disabled" or "Hovered" form by state, else the plain one. The size is the
// table's "<name>Size" unless given.
Image {
    id: image

    property string imageName
    property string customColorId
    property int role: Style.RoleNone
    property bool activated: false
    property bool hovered: false

    function iconSource(images) {
        if (imageName === "")
            return ""
        if (customColorId !== "")
            return Theme.getCustomColorIdIcon(imageName, customColorId)
        if (role === Style.RoleDestructive)
            return Theme.getDestructiveIcon(imageName)
        if (activated)
            return Theme.getActivatedIcon(imageName)
        var name = imageName + (!enabled ? "Disabled" : hovered ? "Hovered" : "")
        var source = images[name]
        return source !== undefined ? source : (images[imageName] || "")
    }

    source: iconSource(Theme.images)
    sourceSize: Theme.images[imageName + "Size"] || Qt.size(Style.icon20Width, Style.icon20Width)
    fillMode: Image.PreserveAspectFit
}
