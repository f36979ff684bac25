import QtQuick 2.12

// The inline error mark at a field's right end, reserving its room in the field's padding.
Image {
    id: icon

    property var parentField: parent

    source: Style.inlineErrorImageSource
    sourceSize: Style.icon16Size
    anchors.right: parent ? parent.right : undefined
    anchors.rightMargin: Style.smallPadding
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Binding {
        target: icon.parentField
        property: "rightPadding"
        value: Style.mediumPadding + (icon.visible ? icon.width + Style.smallPadding : 0)
        when: icon.parentField !== null && icon.parentField.rightPadding !== undefined
    }
}
