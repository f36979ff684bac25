/*
 * Holds a chat's members in members_, side by side with the contact rows the base class keeps: row
 * N of the base and members_[N] have to be the same person. For that reason additions and removals
 * go through the base's row methods, which are handed a lambda that changes members_. data()
 * answers the role, own-row flag and comment from members_ and leaves names and avatars to the
 * base. Changes to a contact's own data arrive by signal from the contact repository and leave
 * members_ as it is.
 */
#include "models/chat_contact_list_model.h"

#include "base/gui_affinity.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include "core/utils/dcheck.h"

#include <QDebug>

ChatContactListModel::ChatContactListModel(QObject *parent) : AbstractContactListModel(parent)
{
    setObjectName(QStringLiteral("ChatContactListModel"));
    makeConnections();
    if (auto *contacts = Registry::object<ContactRepository>())
        selfContactId_ = contacts->getSelfContact()->getId();
}

void ChatContactListModel::makeConnections()
{
    qDebug() << "ChatContactListModel::makeConnections()" << this;
    // Members come only from the presenter: the contact list's own additions and removals are not
    // this chat's.
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &ChatContactListModel::onContactDataChanged);
}

QVariant ChatContactListModel::data(const QModelIndex &index, int role) const
{
    GUI_THREAD_ONLY();
    // The range test relies on the three member roles standing next to each other in the enum; a
    // role put between them would end up in the default branch and answer with the comment.
    if (role < ContactListModelRoles::ChatContactRole || role > ContactListModelRoles::CommentRole)
        return AbstractContactListModel::data(index, role);
    if (!index.isValid())
        return {};
    // A row beyond the end of members_ reads as a default-constructed member, not as an access out
    // of bounds.
    const Chat::Member member = index.row() < members_.size() ? members_.at(index.row()) : Chat::Member();
    switch (role) {
    case ContactListModelRoles::ChatContactRole:
        return int(member.role);
    case ContactListModelRoles::ContactFlagsRole:
        // The test for 0 matters when there was no contact repository at construction:
        // selfContactId_ is then still 0, and a member without an id would otherwise be flagged as
        // the user.
        return member.contactId != 0 && member.contactId == selfContactId_ ? int(IsSelfContact) : int(NoFlags);
    default:
        return member.comment;
    }
}

QHash<int, QByteArray> ChatContactListModel::roleNames() const
{
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> table;
        table.insert(ContactListModelRoles::ContactIdRole, "contactId");
        table.insert(ContactListModelRoles::NameRole, "contactName");
        table.insert(ContactListModelRoles::CompanyNameRole, "contactCompanyName");
        table.insert(ContactListModelRoles::AvatarUrlRole, "contactAvatarUrl");
        table.insert(ContactListModelRoles::ChatContactRole, "chatContactRole");
        table.insert(ContactListModelRoles::ContactFlagsRole, "contactFlags");
        table.insert(ContactListModelRoles::CommentRole, "comment");
        return table;
    }();
    return names;
}

void ChatContactListModel::setMembers(const QList<Chat::Member> &members)
{
    GUI_THREAD_ONLY();
    QList<ContactMetaInformation> entries;
    entries.reserve(members.size());
    for (const Chat::Member &member : members)
        entries.append({member.contactId, QString()});
    // members_ is replaced inside the callback rather than next to the call, so a list the base
    // does not take leaves the members untouched.
    takeFullList(entries, [this, &members] { members_ = members; });
    DCHECK(members.size() == rowCount()) << "Must have same size";
}

void ChatContactListModel::reset()
{
    GUI_THREAD_ONLY();
    // Both lists are emptied between the same two notices, so a view that reads again at
    // endResetModel() finds neither contacts nor members.
    beginResetModel();
    AbstractContactListModel::reset();
    members_.clear();
    endResetModel();
}

void ChatContactListModel::addContact(QSharedPointer<Contact> contact, Chat::ContactRole role, const QString &comment)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    if (!isInitialized()) {
        // The base's refusal and its warning.
        insertContact(contact->getId(), {contact->getId(), QString()});
        return;
    }
    // The lambda captures by reference, which holds only as long as appendRow runs it before
    // returning.
    appendRow({contact->getId(), QString()}, [&] { members_.append({contact->getId(), role, comment}); });
}

void ChatContactListModel::deleteContact(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    const bool removed = removeContactRow(contact->getId(), [this](int row) { members_.removeAt(row); });
    // With no row taken out by the base, the id is looked up in members_ itself, and a member
    // found there is dropped.
    if (!removed) {
        const int row = rowByContactId(contact->getId());
        if (row != -1)
            members_.removeAt(row);
    }
}

void ChatContactListModel::deleteAllContacts()
{
    GUI_THREAD_ONLY();
    removeAllRows([this] { members_.clear(); });
    clearCache();
}

void ChatContactListModel::setContactRole(qint64 contactId, Chat::ContactRole role)
{
    GUI_THREAD_ONLY();
    const int row = rowByContactId(contactId);
    if (row == -1) {
        DCHECK(false) << "Must present in model";
        return;
    }
    Chat::Member &member = members_[row];
    // Setting the role a member already has ends here, so the comment survives; only a real change
    // of role clears it, and then both roles are announced in one notice.
    if (member.role == role)
        return;
    member.role = role;
    member.comment.clear();
    emit dataChanged(index(row, 0), index(row, 0),
                     {ContactListModelRoles::ChatContactRole, ContactListModelRoles::CommentRole});
}

void ChatContactListModel::setContactComment(qint64 contactId, const QString &comment)
{
    GUI_THREAD_ONLY();
    const int row = rowByContactId(contactId);
    // Unlike setContactRole, an id that is not a member is passed over quietly. An unchanged
    // comment sends no notice.
    if (row == -1 || members_.at(row).comment == comment)
        return;
    members_[row].comment = comment;
    emit dataChanged(index(row, 0), index(row, 0), {ContactListModelRoles::CommentRole});
}

qint64 ChatContactListModel::contactIdByIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= members_.size())
        return 0;
    return members_.at(index.row()).contactId;
}

int ChatContactListModel::rowByContactId(qint64 contactId) const
{
    return firstRowOf(members_, contactId);
}

void ChatContactListModel::onContactDataChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    if (!isInitialized()) {
        qCWarning(lcContactListModel).noquote()
            << "onContactDataChanged" << QStringLiteral("contactId#%1").arg(contact->getId())
            << "signal is ignored in uninitialized state";
        return;
    }
    announceCachedContact(contact->getId());
}

#include "moc_chat_contact_list_model.cpp"
