import QtQuick 2.12
import com.desktop.controls 1.0

// The comments line under a channel post: disabled, loading, the count with the commentators'
// avatars each overlapping the one before by a third, or "Comment" while there is none.
AbstractButton {
    id: footer

    property int commentsCount: 0
    property bool loading: false
    // Display names (or { text, url } objects) of the latest commentators, first drawn first.
    property var commentators: []
    property int maximumAvatars: 3

    readonly property int avatarWidth: Style.icon32Width
    readonly property int shownAvatars: footer.state === "hasComments"
                                        ? Math.min(commentators ? commentators.length : 0, maximumAvatars) : 0

    state: !enabled ? "disabled" : loading ? "loading" : commentsCount > 0 ? "hasComments" : "noComments"
    implicitWidth: 240
    implicitHeight: Style.icon32Width + 2 * Style.extraSmallPadding
    padding: Style.extraSmallPadding
    horizontalPadding: Style.mediumPadding

    contentItem: Item {
        Item {
            id: avatars
            objectName: "comments.avatars"
            anchors.verticalCenter: parent.verticalCenter
            width: footer.shownAvatars === 0 ? 0
                   : footer.avatarWidth + (footer.shownAvatars - 1) * footer.avatarWidth * 2 / 3
            height: footer.avatarWidth
            Repeater {
                model: footer.shownAvatars
                Avatar {
                    readonly property var who: footer.commentators[index]
                    x: index * footer.avatarWidth * 2 / 3
                    z: footer.shownAvatars - index
                    size: Avatar.Size.Small
                    text: typeof who === "string" ? who : (who.text || "")
                    url: typeof who === "string" ? "" : (who.url || "")
                }
            }
        }
        Text {
            objectName: "comments.text"
            anchors.left: avatars.right
            anchors.leftMargin: footer.shownAvatars > 0 ? Style.smallPadding : 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: footer.state !== "loading"
            text: footer.state === "hasComments" ? qsTr("%n comments", "", footer.commentsCount) : qsTr("Comment")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Style.fontFamily
            font.pixelSize: Style.fontSizeSmall
            color: footer.enabled ? Style.textButtonTextColor : Style.mainTextDisabledColor
        }
        BusyIndicator {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Style.icon20Width
            height: Style.icon20Width
            visible: footer.state === "loading"
        }
    }
    background: Item {}
}
