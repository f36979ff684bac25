import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// What the group and channel details dialogs share: a presenter of their own bound by chatId, the
// "Edit" menu while the user may edit the chat, and the sections top to bottom: the avatar and the
// name, a link that a click copies, the members, the chat's own details (notifications, files and
// media, leaving and deleting, each confirmed first) while joined, and "Join" while not. A kind
// gives its texts, which of the sections it shows, and whether leaving and deleting wait for the
// chat's answer (the screen blocked; success closes the whole stack, a failure is told) or close
// the dialog at once. Items carry objectNames "<objectPrefix>.<item>"; the menu and the
// confirmation "chatDetails.<item>". The main window answers the requests (members, the editor,
// files and media, toasts).
StackableDialog {
    id: dialog

    property var chatId: 0
    readonly property alias presenter: ownPresenter
    readonly property bool editable: ownPresenter.canEditChatProperties
    readonly property alias confirmation: confirmation

    property string objectPrefix: "chatDetails"
    // The link section: its title, the item's name, the link a click copies and what stands in
    // while there is none.
    property string linkTitle
    property string linkName: "link"
    property bool linkShown: true
    property string link
    property string linkPlaceholder
    // The members entry, under a title of its own when membersTitle is not empty.
    property string membersTitle
    property bool membersShown: true
    property string detailsTitle
    property string leaveText
    property string leaveQuestion
    property string deleteText
    property string deleteQuestion
    property bool waitsForResult: false

    signal openMembers(var presenter)
    signal openChatEditor(var presenter)
    signal openFilesAndMedia(var chatId)
    signal showToast(string text)

    detailsMenu: editable ? editMenu : null

    function copy(text) {
        Clipboard.content = text
        showToast(qsTr("Copied to buffer"))
    }
    // Asks text (another user's words stay plain) and runs action on acceptance.
    function confirm(text, acceptText, action) {
        confirmation.text = text
        confirmation.acceptText = acceptText
        confirmation.action = action
        confirmation.open()
    }
    // Runs the request that ends the chat here: blocked until the chat answers, or gone at once.
    function end(request) {
        if (waitsForResult)
            DialogStack.blockUi()
        request()
        if (!waitsForResult)
            reject()
    }

    ChatPresenter {
        id: ownPresenter
        chatId: dialog.chatId
    }

    Connections {
        target: dialog.presenter
        enabled: dialog.waitsForResult
        function onChatLeft() { DialogStack.clear() }
        function onChatDeleted() { DialogStack.clear() }
        function onChatActionError(errorMessage) {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                             { title: qsTr("Error"), description: errorMessage })
        }
    }

    Menu {
        id: editMenu
        objectName: "chatDetails.menu"
        MenuItem {
            objectName: "chatDetails.edit"
            text: qsTr("Edit")
            onTriggered: dialog.openChatEditor(ownPresenter)
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "chatDetails.confirmation"
        // Opens where this dialog is: the window's overlay is not found from a dialog's child.
        parent: dialog.parent
        property var action: null
        plainText: true
        acceptRole: Style.RoleDestructive
        onAccepted: {
            var run = action
            action = null
            if (run)
                run()
        }
        onRejected: action = null
    }

    // Taller than a short window allows, the sections scroll.
    contentItem: Flickable {
        id: flickable
        objectName: dialog.objectPrefix + ".flickable"
        implicitWidth: sections.implicitWidth
        implicitHeight: sections.implicitHeight
        contentHeight: sections.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: sections
            width: flickable.width
            spacing: Style.smallPadding

            Avatar {
                objectName: dialog.objectPrefix + ".avatar"
                Layout.alignment: Qt.AlignHCenter
                // The room an avatar leaves above the text under it, as in the editors' forms.
                Layout.bottomMargin: Style.normalPadding - sections.spacing
                size: Avatar.Size.Big
                text: dialog.presenter.chatName
                url: dialog.presenter.chatAvatarUrl
            }
            Title {
                objectName: dialog.objectPrefix + ".name"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.presenter.chatName
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }

            SectionTitle {
                Layout.fillWidth: true
                visible: dialog.linkShown
                text: dialog.linkTitle
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + "." + dialog.linkName
                Layout.fillWidth: true
                visible: dialog.linkShown
                enabled: dialog.link !== ""
                text: dialog.link !== "" ? dialog.link : dialog.linkPlaceholder
                onClicked: dialog.copy(dialog.link)
            }

            SectionTitle {
                Layout.fillWidth: true
                visible: dialog.membersShown && dialog.membersTitle !== ""
                text: dialog.membersTitle
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + ".members"
                Layout.fillWidth: true
                visible: dialog.membersShown
                text: qsTr("Members")
                detail: dialog.presenter.membersCount
                onClicked: dialog.openMembers(dialog.presenter)
            }

            SectionTitle {
                Layout.fillWidth: true
                visible: dialog.presenter.joined
                text: dialog.detailsTitle
            }
            SwitchDelegate {
                objectName: dialog.objectPrefix + ".notifications"
                Layout.fillWidth: true
                visible: dialog.presenter.joined
                text: qsTr("Notifications")
                showsOwnerState: true
                checked: !dialog.presenter.chatMuted
                onClicked: dialog.presenter.setChatMuted(!dialog.presenter.chatMuted)
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + ".filesAndMedia"
                Layout.fillWidth: true
                visible: dialog.presenter.showFilesAndMedia && dialog.presenter.joined
                text: qsTr("Files and Media")
                onClicked: dialog.openFilesAndMedia(dialog.chatId)
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + ".leave"
                Layout.fillWidth: true
                visible: dialog.presenter.joined
                role: Style.RoleDestructive
                text: dialog.leaveText
                onClicked: dialog.confirm(dialog.leaveQuestion, qsTr("Leave"), function() {
                    dialog.end(function() { dialog.presenter.leaveChat() })
                })
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + ".delete"
                Layout.fillWidth: true
                visible: dialog.editable && dialog.presenter.joined
                role: Style.RoleDestructive
                text: dialog.deleteText
                onClicked: dialog.confirm(dialog.deleteQuestion, qsTr("Delete"), function() {
                    dialog.end(function() { dialog.presenter.deleteChat() })
                })
            }

            SectionTitle {
                Layout.fillWidth: true
                visible: !dialog.presenter.joined
                text: qsTr("Actions")
            }
            SmallActionDelegate {
                objectName: dialog.objectPrefix + ".join"
                Layout.fillWidth: true
                visible: !dialog.presenter.joined
                iconName: "joinChat"
                text: qsTr("Join")
                onClicked: dialog.presenter.join()
            }
        }
    }
}
