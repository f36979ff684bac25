import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// One file of the files screen: its thumbnail or type, the name, and its size with who sent it and
// when. While any row is selected it shows a check box. Texts a peer chose are shown as plain text.
// Items carry objectNames "filesAndMedia.row.<item>".
MediumEntryExtendedCheckableDelegate {
    id: delegate
    objectName: "filesAndMedia.row"

    property var fileId: 0
    property string fileName
    property var fileSize: 0
    property string fileSuffix
    property url fileThumbnailUrl
    property var fileLastModified
    property var fileInitiatorId: 0
    property bool selectionActive: false

    readonly property string extendedDetails: {
        var date = FormatUtils.formatRelativeDate(fileLastModified, FormatUtils.timeUpdater)
        var time = FormatUtils.formatTime(fileLastModified)
        var sender = senderPresenter.displayName
        if (sender !== "")
            return qsTr("%1, %2 at %3", "File details (<sender>, <date> at <time>)").arg(sender).arg(date).arg(time)
        return qsTr("%1 at %2", "File details (<date> at <time>)").arg(date).arg(time)
    }

    ContactDetailsPresenter {
        id: senderPresenter
        contactId: delegate.fileInitiatorId
    }

    checkable: false

    contentItem: RowLayout {
        spacing: Style.mediumPadding
        LoadIndicator {
            objectName: "filesAndMedia.row.indicator"
            Layout.alignment: Qt.AlignVCenter
            status: LoadIndicator.Status.Ready
            thumbnail: delegate.fileThumbnailUrl
            fileName: delegate.fileName
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 0
            MediumText {
                objectName: "filesAndMedia.row.name"
                Layout.fillWidth: true
                text: delegate.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                objectName: "filesAndMedia.row.details"
                Layout.fillWidth: true
                text: FormatUtils.formatFileSize(delegate.fileSize) + Style.spacedTextSeparator + delegate.extendedDetails
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Style.fontFamily
                font.pixelSize: Style.fontSizeExtraSmall
                color: Style.mainTextHintColor
            }
        }
        CheckIndicator {
            objectName: "filesAndMedia.row.check"
            Layout.alignment: Qt.AlignVCenter
            visible: delegate.selectionActive
            // A click on the box is a click on the row, which toggles it while a selection exists.
            checked: delegate.checked
        }
    }
}
