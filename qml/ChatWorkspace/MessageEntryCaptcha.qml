import QtQuick 2.12
import com.desktop.common 1.0
import com.desktop.controls 1.0

// A captcha: who asks, the picture at the bubble's width with its aspect kept, and the text.
// Never forwarded.
MessageDelegate {
    id: captchaDelegate

    property url imageUrl

    forwardEnabled: false
    resultWidth: Math.min(406, availableWidth) - 2 * paddings

    Label {
        objectName: "messageEntryCaptcha.sender"
        width: captchaDelegate.resultWidth
        visible: captchaDelegate.sender.length > 0
        text: captchaDelegate.sender
        textFormat: Text.PlainText
        font.pixelSize: Style.fontSizeSmall
        elide: Text.ElideRight
    }
    Image {
        objectName: "messageEntryCaptcha.image"
        width: captchaDelegate.resultWidth
        source: captchaDelegate.imageUrl
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    Label {
        objectName: "messageEntryCaptcha.text"
        width: captchaDelegate.resultWidth - captchaDelegate.deliveryItemAdvance
        text: captchaDelegate.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
