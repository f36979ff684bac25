import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Layouts 1.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The dialogs whose form grows or shrinks while open (a hint under a field, a list of rules, a
// section that shows): the form's column measures its rows once, the dialog follows the change by
// that row's few pixels and, when the change is undone, is back at its first height.
Item {
    id: root
    width: 1000
    height: 750

    Component {
        id: profileComponent
        QtObject {
            property bool passwordChangePending: false
            property int contactId: 1
            property string credential: ""
            signal accountPasswordChangeResult(int result)
            function changeAccountPassword(current, next) { }
        }
    }
    Component {
        id: contactComponent
        QtObject {
            property var contactId: 1
            property var selfContactId: 1
            property url avatarUrl: ""
            property string displayName: "Anna Smith"
            property var detailsInfo: ({})
            signal displayNameChangeError()
            signal contactPublished(bool result)
            signal contactAvatarUploaded(bool result)
            signal contactAvatarDeleted()
        }
    }
    Component {
        id: containerComponent
        QtObject {
            signal keysExportSuccess()
            signal keysExportError()
            signal keysImportSuccess()
            signal keysImportError(string error)
            function importKeys(url, password) { }
            function isImportPasswordMismatch(error) { return true }
        }
    }

    Component {
        id: registrationComponent
        QtObject {
            property bool busy: false
            property int newCodeTimeout: 0
            property int codeTimeoutConst: 300
            signal twoFARequested()
            signal errorOccurred(var errorDetails)
            function submitPhoneNumber(number) { }
            function submitEmail(email) { }
        }
    }
    Component {
        id: clientPropertiesComponent
        QtObject { property int authorizationStatus: ClientProperties.ReAuthorizationRequired }
    }

    TestCase {
        name: "DialogHeights"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installFeatures()
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        function cleanup() {
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function child(dialog, name) {
            var item = findChild(dialog.contentItem, name)
            verify(item !== null, name)
            return item
        }
        // The form's column: the content item itself, or the one column inside a plain item.
        function column(dialog) {
            var content = dialog.contentItem
            return content.spacing !== undefined ? content : content.children[0]
        }
        // What the column's rows take: down to the lowest visible row. A column that counted its
        // rows twice reports far more than that.
        function rowsExtent(layout) {
            var bottom = 0
            for (var i = 0; i < layout.children.length; ++i) {
                var row = layout.children[i]
                if (row.visible)
                    bottom = Math.max(bottom, row.y + row.height + row.Layout.bottomMargin)
            }
            return bottom
        }
        function settled(dialog, what) {
            waitForRendering(dialog.contentItem)
            verify(!dialog.fullHeight, what + ": full height")
            verify(Math.abs(dialog.contentItem.implicitHeight - dialog.contentItem.height) < 1,
                   what + ": the content is " + dialog.contentItem.height + " of " + dialog.contentItem.implicitHeight)
            var layout = column(dialog)
            verify(Math.abs(layout.implicitHeight - rowsExtent(layout)) <= 1,
                   what + ": the column reports " + layout.implicitHeight + " for rows of " + rowsExtent(layout))
            return dialog.height
        }

        function test_heightFollowsTheForm_data() {
            return [
                { tag: "profile editor, the name's rules",
                  url: "qrc:/qml/MainWindow/ContactEditorDialog.qml",
                  properties: function() {
                      return { contactId: 1, contact: contactComponent.createObject(root),
                               profile: profileComponent.createObject(root) }
                  },
                  change: function(d) { d.nameInput.text = "D" },
                  undo: function(d) { d.nameInput.text = "Anna Smith" } },
                { tag: "account password, the rules under the new one",
                  url: "qrc:/qml/Settings/AccountPasswordDialog.qml",
                  properties: function() { return { presenter: profileComponent.createObject(root) } },
                  change: function(d) {
                      var field = child(d, "accountPassword.newPassword")
                      field.forceActiveFocus()
                      field.text = "D"
                      settled(d, "one letter")
                      field.text = "Dave1234Z"
                  },
                  undo: function(d) {
                      child(d, "accountPassword.newPassword").text = ""
                      child(d, "accountPassword.current").forceActiveFocus()
                  } },
                { tag: "account password, the confirmation's hint",
                  url: "qrc:/qml/Settings/AccountPasswordDialog.qml",
                  properties: function() { return { presenter: profileComponent.createObject(root) } },
                  change: function(d) {
                      child(d, "accountPassword.newPassword").text = "Dave1234Z"
                      settled(d, "a new password")
                      child(d, "accountPassword.confirmation").text = "Dave"
                  },
                  undo: function(d) {
                      child(d, "accountPassword.confirmation").text = ""
                      child(d, "accountPassword.newPassword").text = ""
                  } },
                { tag: "account password, the current one refused",
                  url: "qrc:/qml/Settings/AccountPasswordDialog.qml",
                  properties: function() { return { presenter: profileComponent.createObject(root) } },
                  change: function(d) {
                      child(d, "accountPassword.current").text = "old"
                      d.presenter.accountPasswordChangeResult(ProfilePresenter.WrongOldPassword)
                  },
                  undo: function(d) { child(d, "accountPassword.current").text = "" } },
                { tag: "export password, the rules and the confirmation's hint",
                  url: "qrc:/qml/Settings/ExportKeysPasswordDialog.qml",
                  properties: function() { return { presenter: containerComponent.createObject(root) } },
                  change: function(d) {
                      child(d, "exportKeys.password").text = "D"
                      settled(d, "one letter")
                      child(d, "exportKeys.password").text = "Dave1234Z"
                      settled(d, "a password")
                      child(d, "exportKeys.confirmation").text = "Dave"
                  },
                  undo: function(d) {
                      child(d, "exportKeys.confirmation").text = ""
                      child(d, "exportKeys.password").text = ""
                  } },
                { tag: "import password refused",
                  url: "qrc:/qml/Settings/ImportKeysPasswordDialog.qml",
                  properties: function() { return { presenter: containerComponent.createObject(root) } },
                  change: function(d) {
                      child(d, "importKeys.password").text = "secret"
                      d.presenter.keysImportError("The password is wrong")
                  },
                  undo: function(d) { child(d, "importKeys.password").refusal = "" } },
                { tag: "profile, the company that shows",
                  url: "qrc:/qml/Settings/ProfileDialog.qml",
                  properties: function() {
                      return { profile: profileComponent.createObject(root), contact: contactComponent.createObject(root) }
                  },
                  change: function(d) { d.contact.detailsInfo = { companyName: "Acme" } },
                  undo: function(d) { d.contact.detailsInfo = {} } },
                // The credential, once the own contact's details tell it, stays: nothing to undo.
                { tag: "reconfirmation, the code field once the details come",
                  url: "qrc:/qml/Registration/ReconfirmDialog.qml",
                  properties: function() {
                      return { service: registrationComponent.createObject(root),
                               contact: contactComponent.createObject(root),
                               clientProperties: clientPropertiesComponent.createObject(root) }
                  },
                  change: function(d) { d.contact.detailsInfo = { email: "anna@example.org" } },
                  undo: null }
            ]
        }
        function test_heightFollowsTheForm(data) {
            var dialog = DialogStack.push(data.url, data.properties())
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            var first = settled(dialog, "opened")

            data.change(dialog)
            settled(dialog, "changed")

            if (data.undo) {
                data.undo(dialog)
                compare(settled(dialog, "undone"), first)
            }
        }
    }
}
