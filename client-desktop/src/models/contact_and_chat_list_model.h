#pragma once

#include "records/chat.h"
#include "records/contact.h"

#include "core/types/group_chat_results.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QSharedPointer>
#include <QSortFilterProxyModel>
#include <QVariantMap>

// The recipients offered for forwarding and sharing: the user's chats and contacts merged into one
// list in name order, where a single chat stands in for its person's contact row, so every person
// has one row. It files ids under names and reads every value live from the chat and contact
// repositories' records. Nothing is merged until both lists have come; after that the
// repositories' signals keep the rows current, and every chat and contact has at most one row
// whatever order the signals come in. GUI thread.
class ContactAndChatListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // A fixed underlying type: QML and model testers ask for roles outside the list too.
    enum Role : int {
        ID = Qt::UserRole + 1,
        Name,
        ChatType,
        Encrypted,
        IsChat,
        AvatarUrl,
        CanSendMessage,
    };
    Q_ENUM(Role)

    struct Item
    {
        enum Type { Contact = 0, Chat = 1, SingleChat = 2 };

        Item(qint64 itemId = 0, Type itemType = Contact) : id(itemId), type(itemType) { }
        bool operator==(const Item &other) const { return id == other.id && type == other.type; }
        bool isChat() const { return type != Contact; }

        qint64 id;
        Type type;
    };
    using Items = QMultiMap<QString, Item>;

    explicit ContactAndChatListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // Asks again for each list that has not come yet.
    void fetchMore(const QModelIndex &parent) override;

    // An invalid value past the last row or for a record that cannot be had.
    QVariant getData(int row, Role role) const;
    Items::const_iterator findItemByName(const QString &name, Item::Type type, qint64 id) const;
    QList<Item> findItemsByName(const QString &name, Item::Type type) const;

public slots:
    void onChatListLoaded(QList<qint64> ids);
    void onChatLoaded(qlonglong id);
    void onChatNameChanged(qlonglong id);
    void onChatAvatarUrlChanged(qlonglong id);
    void onChatAdded(QSharedPointer<Chat> chat, CoreApi::NewChatResult result);
    void onChatDeleted(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result);
    void onContactListLoaded(QList<qint64> ids);
    void onContactChanged(QSharedPointer<Contact> contact);
    void onContactAdded(QSharedPointer<Contact> contact);
    void onContactDeleted(QSharedPointer<Contact> contact);

private:
    void makeConnections();
    // Files what both lists name and is not filed yet; waits for both.
    void combineItems();

    // The iterator of a chat's or contact's item under its recorded name, or end().
    Items::iterator findFiled(qint64 id, bool chat);
    int rowOf(Items::const_iterator it) const;
    // Files the item under the name and announces its row.
    void insertItem(const QString &name, const Item &item);
    void removeItem(Items::iterator it);
    // Re-files the item under the new name, announcing a change of row as a move.
    void renameItem(Items::iterator it, const QString &name);
    void announceChanged(Items::const_iterator it);
    // A chat that is no single chat may receive messages unless the user was excluded from it, and
    // a channel only from its administrators.
    bool isTarget(const QSharedPointer<Chat> &chat, const char *operation) const;
    // The person a single chat is with: its first member who is not the user.
    qint64 personOf(const QSharedPointer<Chat> &chat) const;
    // Files a loaded chat (or updates it when it has a row), in place of its person's contact row.
    void fileChat(const QSharedPointer<Chat> &chat, const char *operation);
    // Whether a single chat with a row shows this person.
    bool shownByChat(qint64 contactId) const;

    Items items_;
    bool chatsLoaded_ = false;
    bool contactsLoaded_ = false;
    QHash<qint64, QString> chatNames_;
    QHash<qint64, QString> contactNames_;
    // Person's contact id to the single chat that shows the person.
    QHash<qint64, qint64> personChats_;
    // While the first merge files the whole list, which it then announces in one piece.
    bool quiet_ = false;
};

// The recipient dialog's rows: those whose name holds the typed text in any case and that can
// receive an encrypted message. Only a ContactAndChatListModel can be its source. GUI thread.
class ContactAndChatListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap filters READ filters WRITE setFilters NOTIFY filtersChanged)

public:
    explicit ContactAndChatListProxyModel(QObject *parent = nullptr);

    QVariantMap filters() const { return filters_; }
    // "nameFilter" (the text) and "messageType" (read, but no row depends on it yet).
    void setFilters(const QVariantMap &filters);
    void setSourceModel(QAbstractItemModel *model) override;

signals:
    void filtersChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QVariantMap filters_;
    QString nameFilter_;
    int messageType_ = 0;
    ContactAndChatListModel *sourceModel_ = nullptr;
};
