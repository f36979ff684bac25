import com.desktop.common 1.0

// One member the "@" term may mention: a small avatar, the name and a credential, all shown as
// plain text; the current row is highlighted, and a click accepts it.
SmallEntryDelegate {
    property var contactId: 0
    property string contactName
    property string contactCredentials

    objectName: "suggestedMentionItem"
    title: contactName
    avatarText: contactName
    detail: contactCredentials
}
