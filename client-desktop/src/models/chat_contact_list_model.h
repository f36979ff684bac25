#pragma once

#include "models/abstract_contact_list_model.h"
#include "records/chat.h"

#include <QList>
#include <QSharedPointer>

// The members of one group chat or channel for the chat details screens: each row is a member with
// the contact's data (from the base), the member's role, whether it is the user's own row, and a
// comment. Rows keep the order the chat presenter hands the members over in, and new members join
// at the end; a new name never moves a row. Filled once with setMembers, then changed member by
// member; reset before another list. GUI thread.
class ChatContactListModel : public AbstractContactListModel
{
    Q_OBJECT

public:
    enum ContactFlags {
        NoFlags = 0,
        IsSelfContact = 1,
    };
    Q_ENUM(ContactFlags)

    explicit ChatContactListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    // The base's roles but 560, and 561 to 563.
    QHash<int, QByteArray> roleNames() const override;

    // Taken only while the model holds no list (after construction or reset).
    void setMembers(const QList<Chat::Member> &members);
    QList<Chat::Member> getMembers() const { return members_; }
    // Announced as a model reset.
    void reset() override;
    // Appended as the last row; refused with the base's warning before the first list.
    void addContact(QSharedPointer<Contact> contact, Chat::ContactRole role, const QString &comment);
    void deleteContact(QSharedPointer<Contact> contact);
    // Every row goes; the model stays initialized, so addContact keeps working and setMembers waits
    // for a reset.
    void deleteAllContacts();
    // A new role clears the member's comment.
    void setContactRole(qint64 contactId, Chat::ContactRole role);
    void setContactComment(qint64 contactId, const QString &comment);
    int getMemberIndexById(qint64 contactId) const { return rowByContactId(contactId); }

    qint64 contactIdByIndex(const QModelIndex &index) const override;
    int rowByContactId(qint64 contactId) const override;

public slots:
    void onContactDataChanged(QSharedPointer<Contact> contact);

private:
    void makeConnections();

    QList<Chat::Member> members_;
    qint64 selfContactId_ = 0;
};
