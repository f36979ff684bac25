#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPersistentModelIndex>
#include <QSharedPointer>
#include <QString>

#include <functional>

class Contact;

// Every contact list model's warnings and debug lines.
Q_DECLARE_LOGGING_CATEGORY(lcContactListModel)

// One row of a contact list: the contact's id and the name it sorts by. The name is never shown:
// views read names from the contact record. A value; any thread.
struct ContactMetaInformation
{
    qint64 contactId = 0;
    QString name;

    bool operator==(const ContactMetaInformation &other) const
    {
        return contactId == other.contactId && name == other.name;
    }
};

Q_DECLARE_METATYPE(ContactMetaInformation)

// The roles that every model of contact rows shares, so that QML can name them when it calls a
// model's data.
namespace ContactListModelRoles {
Q_NAMESPACE

enum Role {
    ContactIdRole = 556,
    NameRole = 557,
    CompanyNameRole = 558,
    AvatarUrlRole = 559,
    CredentialsRole = 560,
    // Only the chat member model answers the last three.
    ChatContactRole = 561,
    ContactFlagsRole = 562,
    CommentRole = 563,
};
Q_ENUM_NS(Role)

} // namespace ContactListModelRoles

// The base of the list models whose rows are contacts. A row is a contact id with a sort name; the
// contact's data comes from the contact repository's shared record, fetched (and loaded when still
// a ghost) the first time a view reads the row, and kept with a persistent index of that row so
// that a later change of the record can be announced for exactly that row. Rows are kept in
// contact order (name without case, then id); the model takes one full list first and ignores
// single-row changes until it has. GUI thread.
class AbstractContactListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct CachedInfo
    {
        QSharedPointer<Contact> contact;
        QPersistentModelIndex index;
    };

    explicit AbstractContactListModel(QObject *parent = nullptr);

    // Contact order: the names compared without case (UTF-16, not by locale), then the smaller id.
    static bool lessThan(const ContactMetaInformation &left, const ContactMetaInformation &right);

    bool isInitialized() const { return initialized_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // 556 to 560, one table for every instance.
    QHash<int, QByteArray> roleNames() const override;

    // Back to the first state: not initialized, no rows, nothing cached. Not announced to views.
    virtual void reset();
    // 0 for an invalid index or a row past the end.
    virtual qint64 contactIdByIndex(const QModelIndex &index) const;
    // The first row of the id from the top; -1 when none.
    virtual int rowByContactId(qint64 contactId) const;

    // The repository's shared record of the row's contact, cached with the row; null for id 0 or
    // without a contact repository (then nothing is cached).
    QSharedPointer<Contact> contactByIndex(const QModelIndex &index) const;
    QModelIndex indexByContactId(qint64 contactId) const;
    // Invalid unless the row's contact has been read and cached.
    QModelIndex cachedIndex(int row) const;

    // Callers add only contacts without a row: no check for one is made.
    bool insertContact(qint64 contactId, const ContactMetaInformation &info);
    bool removeContact(qint64 contactId);
    // A new sort entry for the contact's row, which moves to its place.
    bool moveContact(qint64 contactId, const ContactMetaInformation &info);

public slots:
    // The initial content, taken once: sorted into contact order. An empty list initializes too.
    bool onFullContactListLoaded(const QList<ContactMetaInformation> &contacts);
    void onAddContact(QSharedPointer<Contact> contact);
    void onDeleteContact(QSharedPointer<Contact> contact);

protected:
    // For derived models that keep rows of their own beside these: each runs whileChanging after
    // the row list changed and before the change is announced as ended, so that a view reading
    // the new rows finds both lists in step.
    bool takeFullList(const QList<ContactMetaInformation> &contacts, const std::function<void()> &whileChanging);
    void appendRow(const ContactMetaInformation &info, const std::function<void()> &whileChanging);
    bool removeContactRow(qint64 contactId, const std::function<void(int row)> &whileChanging);
    void removeAllRows(const std::function<void()> &whileChanging);

    // The first entry of the id in a list of entries that carry a contactId; -1 when none.
    template<typename Entry> static int firstRowOf(const QList<Entry> &entries, qint64 contactId)
    {
        for (int row = 0; row < entries.size(); ++row) {
            if (entries.at(row).contactId == contactId)
                return row;
        }
        return -1;
    }

    // Null when the contact's row was never read.
    const CachedInfo *cachedInfo(qint64 contactId) const;
    void clearCache() { cache_.clear(); }
    // A data change of every role of the row that last showed the contact, while it still shows it.
    void announceCachedContact(qint64 contactId);

    // For derived models that keep rows in an order of their own rather than contact order.
    void markInitialized() { initialized_ = true; }
    const QList<ContactMetaInformation> &rows() const { return rows_; }
    // The whole row list at once, announced as a model reset.
    void resetRows(const QList<ContactMetaInformation> &rows);
    // Rows first to last (both in the list) in one removal notice.
    void removeRowRange(int first, int last);
    // One row at that place, 0 to rowCount().
    void insertRowAt(int row, const ContactMetaInformation &info);

private:
    QList<ContactMetaInformation> rows_;
    mutable QHash<qint64, CachedInfo> cache_;
    bool initialized_ = false;
};
