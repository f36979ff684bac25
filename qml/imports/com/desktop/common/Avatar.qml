import QtQuick 2.12
import QtGraphicalEffects 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// A round picture of a person or chat: its image once loaded, else the initials of its text on a
// colour that one text always gets. Sizes come from the theme's avatar table.
Item {
    id: avatar

    enum Size { Small, Medium, Big }

    property int size: Avatar.Size.Medium
    property string text
    property url url
    property url replacementImage
    property bool generationEnabled: true

    readonly property var properties: Theme.predefinedAvatarProperties[size]
    readonly property bool imageShown: image.status === Image.Ready
    readonly property color generatedColor: text === ""
        ? Theme.colorInvalid
        : Theme.predefinedColors[AppUtils.getRandomIndex(text, Theme.predefinedColors.length)]
    readonly property string initials: text === "" ? "" : FormatUtils.getInitialLetters(text)
    // The provider's pictures come cut and rounded; a replacement image (a local file) is masked.
    // Drawn without OpenGL there are no shader effects: a canvas cuts the replacement round there.
    readonly property bool hasReplacement: replacementImage.toString() !== ""
    readonly property bool masked: hasReplacement && GraphicsInfo.api !== GraphicsInfo.Software
    readonly property bool painted: hasReplacement && GraphicsInfo.api === GraphicsInfo.Software
    // The picture's side inside the border, at which it is asked for.
    readonly property int innerWidth: properties.size - 2 * properties.border
    // The provider cuts and rounds the picture itself: it is told the width the item shows it at
    // and the corner radius there.
    readonly property url sizedUrl: url.toString() === ""
        ? url
        : AppUtils.addUrlQueryItem(AppUtils.addUrlQueryItem(url, "width", String(innerWidth)),
                                   "radius", String(properties.radius))

    implicitWidth: properties.size
    implicitHeight: properties.size

    Rectangle {
        id: generated
        objectName: "avatar.generated"
        anchors.fill: parent
        visible: !avatar.imageShown && avatar.generationEnabled
        radius: avatar.properties.radius
        color: avatar.generatedColor
        Behavior on color { ColorAnimation { duration: Style.shortColorAnimationDuration } }

        Text {
            objectName: "avatar.initials"
            anchors.fill: parent
            anchors.margins: avatar.properties.padding
            text: avatar.initials
            // Letters of a name someone else chose: never markup.
            textFormat: Text.PlainText
            color: "#ffffff"
            font.family: Theme.avatarFontFamily
            font.bold: true
            font.pixelSize: avatar.properties.fontSize
            fontSizeMode: Text.Fit
            minimumPixelSize: 6
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Image {
        id: image
        objectName: "avatar.image"
        anchors.fill: parent
        visible: avatar.imageShown && !avatar.masked && !avatar.painted
        asynchronous: true
        cache: avatar.size !== Avatar.Size.Big
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(avatar.innerWidth, avatar.innerWidth)
        source: avatar.replacementImage.toString() !== "" ? avatar.replacementImage : avatar.sizedUrl
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: avatar.properties.radius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        visible: avatar.imageShown && avatar.masked
        source: image
        maskSource: mask
    }

    // The middle of the picture, cut square, inside the rounded square.
    Canvas {
        id: rounded
        objectName: "avatar.rounded"
        anchors.fill: parent
        visible: avatar.imageShown && avatar.painted
        readonly property url picture: avatar.painted ? avatar.replacementImage : ""
        onPictureChanged: {
            if (picture.toString() !== "")
                loadImage(picture)
            requestPaint()
        }
        onImageLoaded: requestPaint()
        onVisibleChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            var context = getContext("2d")
            context.reset()
            if (picture.toString() === "" || !isImageLoaded(picture))
                return
            // The context takes the picture by its address as a string.
            var address = picture.toString()
            var source = context.createImageData(address)
            var side = Math.min(source.width, source.height)
            if (!(side > 0))
                return
            var r = Math.min(avatar.properties.radius >= 0 ? avatar.properties.radius : width / 2, width / 2)
            context.beginPath()
            context.roundedRect(0, 0, width, height, r, r)
            context.clip()
            context.drawImage(address, (source.width - side) / 2, (source.height - side) / 2, side, side,
                              0, 0, width, height)
        }
    }
}
