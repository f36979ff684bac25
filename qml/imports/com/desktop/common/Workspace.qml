import QtQuick 2.12
import com.desktop.controls 1.0

// A page of the right-hand workspace. Its requests travel as signals the main window answers.
Page {
    id: workspace

    enum Role { Invalid, InstantView, MessageView, Unassigned }

    property int role: Workspace.Role.Invalid
    property bool canClose: true
    property alias headerTitle: workspaceHeader.title

    signal close()
    signal goBack()
    signal openGroupChatDetails(var chatId)
    signal openChannelDetails(var chatId)
    signal openChat(var chatId)
    signal openPrivateChatDetails(var chatId)
    signal openSingleChatDetails(var chatId)
    signal openChatWithContact(var contactId)
    signal openContactDetails(var contactId)
    signal openContactEditor(var contactId)
    signal openMessageForward(var messageId, int messageType)
    signal openLink(string link)
    signal showToast(string text)
    signal showError(string title, string description, var callback)

    header: WorkspaceHeader {
        id: workspaceHeader
        canClose: workspace.canClose
        onClose: workspace.close()
    }
}
