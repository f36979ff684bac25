import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The member picker a new chat and an existing one share: the user's contacts but ignoredIds under
// a search field, each with a check box ticked while its id is in chosenIds, the count "count /
// maxCount" in the header. A click on a ticked row asks to untick it (unpicked), on another row to
// tick it (picked) while count is below maxCount; the kind keeps the chosen ids. "Cancel" goes
// back; the accept button (acceptText, enabled while canAccept) emits acceptClicked. Items carry
// objectNames "<objectPrefix>.<item>" ("<objectPrefix>.row.<contact id>").
StackableDialog {
    id: dialog

    property string objectPrefix: "memberPicker"
    property var contactListModel: null
    property var ignoredIds: []
    property var chosenIds: []
    property int count: 0
    property int maxCount: 100
    property string acceptText
    property string acceptName: "accept"
    property bool canAccept: false
    // What the empty list says, without a search and for one that found nothing.
    property string emptyText
    property url emptyImage
    property string notFoundText
    readonly property alias listView: list
    signal picked(var contactId)
    signal unpicked(var contactId)
    signal acceptClicked()

    // While the field has the focus its own Escape rule holds.
    closePolicy: header.searchField.activeFocus ? T.Popup.CloseOnPressOutside
                                                : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    onOpened: header.searchField.forceActiveFocus()

    function chosen(contactId) {
        if (contactId === undefined || contactId === null)
            return false
        var id = contactId.toString()
        for (var i = 0; i < chosenIds.length; ++i) {
            if (chosenIds[i].toString() === id)
                return true
        }
        return false
    }
    function toggle(contactId) {
        if (chosen(contactId))
            unpicked(contactId)
        else if (count < maxCount)
            picked(contactId)
    }

    header: MembersDialogHeader {
        id: header
        title: qsTr("Add members")
        subtitle: dialog.count + " / " + dialog.maxCount
        canGoBack: dialog.canGoBack
        searchVisible: true
        onBackClicked: dialog.goBackRequested()
        onCloseClicked: dialog.closeRequested()
        onSearchEscaped: dialog.tryClose()
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.max(300, list.contentHeight)

            ListView {
                id: list
                objectName: dialog.objectPrefix + ".list"
                anchors.fill: parent
                clip: true
                model: FilteredContactListModel {
                    sourceModel: dialog.contactListModel
                    filterString: header.searchText
                    ignoredContactIds: dialog.ignoredIds
                }
                delegate: MediumEntryExtendedCheckableDelegate {
                    objectName: dialog.objectPrefix + ".row."
                                + (model.contactId !== undefined ? model.contactId.toString() : "")
                    width: ListView.view.width
                    checkable: false
                    checked: dialog.chosen(model.contactId)
                    title: model.contactName !== undefined ? model.contactName : ""
                    subtitle: model.contactCompanyName !== undefined ? model.contactCompanyName : ""
                    avatarText: title
                    avatarUrl: model.contactAvatarUrl !== undefined ? model.contactAvatarUrl : ""
                    onClicked: dialog.toggle(model.contactId)
                }
            }
            ViewPlaceholder {
                objectName: dialog.objectPrefix + ".placeholder"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                visible: list.count === 0
                imageSource: header.searchText !== "" ? (Theme.images.nothingFound || "") : dialog.emptyImage
                imageSourceSize: Qt.size(136, 136)
                text: header.searchText !== "" ? dialog.notFoundText : dialog.emptyText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                objectName: dialog.objectPrefix + ".cancel"
                Layout.fillWidth: true
                role: Style.RoleMirrored
                text: qsTr("Cancel")
                onClicked: dialog.tryGoBack()
            }
            Button {
                objectName: dialog.objectPrefix + "." + dialog.acceptName
                Layout.fillWidth: true
                text: dialog.acceptText
                enabled: dialog.canAccept
                onClicked: dialog.acceptClicked()
            }
        }
    }
}
