/*
 * Merges chats and contacts into one list sorted by name, in which a person with a private chat is
 * shown by that chat and not by the contact as well. The list signals of the repositories record
 * ids, and combineItems files the loaded records once both lists are in; records that load or
 * change later are filed one by one by their own handlers. items_ holds the rows, and a row number
 * is just an entry's distance from its start, so each edit must work out its row before it touches
 * the map. The proxy at the end narrows the list to encrypted targets the user can write to, by
 * name if asked.
 */
#include "models/contact_and_chat_list_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"

#include <QLoggingCategory>

#include <iterator>

Q_LOGGING_CATEGORY(lcContactAndChatListModel, "app.ContactAndChatListModel")
Q_LOGGING_CATEGORY(lcContactAndChatListProxyModel, "app.ContactAndChatListProxyModel")

namespace {

constexpr const char *kNoChats = "Chat repository is not available!";
constexpr const char *kNoContacts = "Contact repository is not available!";

// Null when the registry holds no repository. The error is logged with the caller's operation, so
// callers test the result but need not log it themselves.
ChatRepository *chatRepository(const char *operation)
{
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr)
        qCCritical(lcContactAndChatListModel) << operation << kNoChats;
    return chats;
}

ContactRepository *contactRepository(const char *operation)
{
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr)
        qCCritical(lcContactAndChatListModel) << operation << kNoContacts;
    return contacts;
}

// 0 when there is no contact repository.
qint64 selfContactId()
{
    auto *contacts = Registry::object<ContactRepository>();
    return contacts != nullptr ? contacts->getSelfContact()->getId() : 0;
}

} // namespace

ContactAndChatListModel::ContactAndChatListModel(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("ContactAndChatListModel"));
    // The repositories must be in the registry before the model is built: their signals are
    // connected here and at no later time.
    makeConnections();
}

void ContactAndChatListModel::makeConnections()
{
    if (auto *chats = chatRepository("makeConnections")) {
        using R = ChatRepository;
        using M = ContactAndChatListModel;
        connect(chats, &R::chatListLoaded, this, &M::onChatListLoaded);
        connect(chats, &R::chatDataLoaded, this, &M::onChatLoaded);
        connect(chats, &R::chatNameChanged, this, &M::onChatNameChanged);
        connect(chats, &R::chatAvatarUrlChanged, this, &M::onChatAvatarUrlChanged);
        connect(chats, &R::newChatResult, this, &M::onChatAdded);
        connect(chats, &R::deleteChatResult, this, &M::onChatDeleted);
    }
    if (auto *contacts = contactRepository("makeConnections")) {
        using R = ContactRepository;
        using M = ContactAndChatListModel;
        connect(contacts, &R::contactListLoaded, this, &M::onContactListLoaded);
        connect(contacts, &R::contactDataChanged, this, &M::onContactChanged);
        connect(contacts, &R::contactAdded, this, &M::onContactAdded);
        connect(contacts, &R::contactRemoved, this, &M::onContactDeleted);
    }
}

int ContactAndChatListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ContactAndChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    return getData(index.row(), Role(role));
}

QHash<int, QByteArray> ContactAndChatListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {ID, "id"},
        {Name, "name"},
        {ChatType, "chatType"},
        {Encrypted, "encrypted"},
        {IsChat, "isChat"},
        {AvatarUrl, "avatarUrl"},
        {CanSendMessage, "canSendMessage"},
    };
    return names;
}

bool ContactAndChatListModel::canFetchMore(const QModelIndex &parent) const
{
    // Stays true until both lists have arrived, whichever comes first.
    return !parent.isValid() && (!chatsLoaded_ || !contactsLoaded_);
}

void ContactAndChatListModel::fetchMore(const QModelIndex &parent)
{
    GUI_THREAD_ONLY();
    if (parent.isValid())
        return;
    // The flags are set by the answers and not here, so a second fetchMore before an answer sends
    // the request again.
    if (!chatsLoaded_) {
        if (auto *chats = chatRepository("fetchMore"))
            chats->requestChatList();
    }
    if (!contactsLoaded_) {
        if (auto *contacts = contactRepository("fetchMore"))
            contacts->requestContactList();
    }
}

QVariant ContactAndChatListModel::getData(int row, Role role) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // The map has no access by number: the entry is reached by walking from the start in name
    // order, so a read costs more the further down the row is.
    const Item item = std::next(items_.cbegin(), row).value();
    if (item.isChat()) {
        auto *chats = chatRepository("getData");
        if (chats == nullptr)
            return {};
        const QSharedPointer<Chat> chat = chats->getChatById(item.id);
        if (!chat)
            return {};
        // Reading any role also asks the repository to load the record. The name comes from the
        // record and not from the map's key, so a row can show a new name before it is filed under
        // it.
        chats->load(chat);
        switch (role) {
        case ID:
            return QVariant::fromValue(Int64(item.id));
        case Name:
            return chat->getName();
        case ChatType:
            return QVariant::fromValue(chat->getType());
        case Encrypted:
            return chat->getEncrypted();
        case IsChat:
            return true;
        case AvatarUrl:
            return chat->getAvatarUrl();
        case CanSendMessage:
            return chat->canSendMessage();
        }
        return {};
    }
    auto *contacts = contactRepository("getData");
    if (contacts == nullptr)
        return {};
    const QSharedPointer<Contact> contact = contacts->getContactById(item.id);
    if (!contact)
        return {};
    contacts->load(contact);
    // A contact row answers the chat roles as a private chat would: single, encrypted, and open to
    // messages unless the contact is blocked. That lets the proxy put the same questions to both
    // kinds of row.
    switch (role) {
    case ID:
        return QVariant::fromValue(Int64(item.id));
    case Name:
        return contact->getDisplayName();
    case ChatType:
        return QVariant::fromValue(Chat::SingleChat);
    case Encrypted:
        return true;
    case IsChat:
        return false;
    case AvatarUrl:
        return contact->getAvatarUrl();
    case CanSendMessage:
        return !contact->isBlocked();
    }
    return {};
}

ContactAndChatListModel::Items::const_iterator ContactAndChatListModel::findItemByName(const QString &name,
                                                                                       Item::Type type, qint64 id) const
{
    // Entries of one name stand side by side, so the walk starts at the first of them and ends
    // where the key changes.
    for (auto it = items_.constFind(name); it != items_.cend() && it.key() == name; ++it) {
        if (it.value() == Item(id, type))
            return it;
    }
    return items_.cend();
}

QList<ContactAndChatListModel::Item> ContactAndChatListModel::findItemsByName(const QString &name,
                                                                              Item::Type type) const
{
    QList<Item> found;
    for (auto it = items_.constFind(name); it != items_.cend() && it.key() == name; ++it) {
        if (it.value().type == type)
            found.append(it.value());
    }
    return found;
}

// The flag is part of the search because a chat and a contact may carry the same number. The walk
// covers the whole map, and the iterator is good only until its entry is erased, which renameItem
// does as well.
ContactAndChatListModel::Items::iterator ContactAndChatListModel::findFiled(qint64 id, bool chat)
{
    // By id rather than by the recorded name: a name may be empty or out of date.
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it.value().id == id && it.value().isChat() == chat)
            return it;
    }
    return items_.end();
}

int ContactAndChatListModel::rowOf(Items::const_iterator it) const
{
    return int(std::distance(items_.cbegin(), it));
}

void ContactAndChatListModel::insertItem(const QString &name, const Item &item)
{
    // A new entry stands before the others of its name.
    const int row = rowOf(items_.lowerBound(name));
    // While quiet_ is set, combineItems is collecting rows the views have not been told of, and it
    // announces them together afterwards.
    if (!quiet_)
        beginInsertRows(QModelIndex(), row, row);
    items_.insert(name, item);
    if (!quiet_)
        endInsertRows();
}

void ContactAndChatListModel::removeItem(Items::iterator it)
{
    // The row is counted while the entry still stands; after the erase the iterator can't be used.
    const int row = rowOf(it);
    if (!quiet_)
        beginRemoveRows(QModelIndex(), row, row);
    items_.erase(it);
    if (!quiet_)
        endRemoveRows();
}

// Announces the move but not the changed data, so callers call announceChanged first, while their
// iterator is still valid. The entry is erased and inserted anew, so that iterator must not be
// used afterwards.
void ContactAndChatListModel::renameItem(Items::iterator it, const QString &name)
{
    // Also keeps the entry in its place among others of the same name; filing it again would put
    // it before them.
    if (it.key() == name)
        return;
    const int oldRow = rowOf(it);
    const Item item = it.value();
    // Take Ann, Bob, Carl, Dan in rows 0 to 3. Bob renamed Cleo finds Dan's row 3, which is 2
    // without Bob himself, and the move is announced with destination 3. Dan renamed Abe finds row
    // 0 and is announced with 0. Bob renamed Bill finds row 2, which becomes 1: the key changes,
    // but the row does not move.
    int newRow = rowOf(items_.lowerBound(name));
    if (oldRow < newRow)
        --newRow; // counted without the item itself
    // Qt refuses a move of a row onto its own place, so an unchanged row must not be announced as
    // one.
    const bool moves = newRow != oldRow && !quiet_;
    // The destination in the numbering before the move: one further down when it moves down.
    if (moves)
        beginMoveRows(QModelIndex(), oldRow, oldRow, QModelIndex(), newRow > oldRow ? newRow + 1 : newRow);
    items_.erase(it);
    items_.insert(name, item);
    (item.isChat() ? chatNames_ : contactNames_)[item.id] = name;
    if (moves)
        endMoveRows();
}

void ContactAndChatListModel::announceChanged(Items::const_iterator it)
{
    // Rows collected quietly are not known to the views yet, so there is nothing to tell them.
    if (quiet_)
        return;
    const QModelIndex changed = index(rowOf(it));
    // Without a list of roles the signal stands for all of them.
    emit dataChanged(changed, changed);
}

// Tells whether the user may pick the chat as a recipient. A private chat always counts; another
// chat must not be closed for the user, and a channel also needs the user to be its administrator.
bool ContactAndChatListModel::isTarget(const QSharedPointer<Chat> &chat, const char *operation) const
{
    if (chat->getType() == Chat::SingleChat)
        return true;
    auto *contacts = contactRepository(operation);
    // Without contacts the user's rights can't be looked up, and the chat is kept.
    if (contacts == nullptr)
        return true;
    const qint64 self = contacts->getSelfContact()->getId();
    if (chat->isClosedForContact(self))
        return false;
    return chat->getType() != Chat::Channel || chat->findMemberById(self).role == Chat::Admin;
}

// The contact a private chat stands for. With the user as 7, members 7 and 9 give 9, in either
// order; a chat that lists 7 alone gives 7, the user's chat with themself; no members give 0,
// which callers take as unknown.
qint64 ContactAndChatListModel::personOf(const QSharedPointer<Chat> &chat) const
{
    const QList<Chat::Member> &members = chat->getMembers();
    if (members.isEmpty())
        return 0;
    // The core lists the user beside the peer.
    const qint64 self = selfContactId();
    for (const Chat::Member &member : members) {
        if (member.contactId != self)
            return member.contactId;
    }
    return members.first().contactId;
}

// A record in personChats_ is not enough: the chat must also have a row as a private chat, or the
// person would be left out of the list altogether.
bool ContactAndChatListModel::shownByChat(qint64 contactId) const
{
    const auto chat = personChats_.constFind(contactId);
    if (chat == personChats_.cend())
        return false;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        if (it.value() == Item(chat.value(), Item::SingleChat))
            return true;
    }
    return false;
}

// Brings the chat's row in line with its record, and can be called again for the same chat without
// adding a second row. The row is removed, updated in place, taken over from the person's contact,
// or inserted, in that order of choice.
void ContactAndChatListModel::fileChat(const QSharedPointer<Chat> &chat, const char *operation)
{
    const qint64 id = chat->getId();
    const QString name = chat->getName();
    const bool single = chat->getType() == Chat::SingleChat;
    const Item::Type type = single ? Item::SingleChat : Item::Chat;
    auto filed = findFiled(id, true);
    if (!isTarget(chat, operation)) {
        // No longer a target (the user was excluded, or lost a channel's administration).
        if (filed != items_.end())
            removeItem(filed);
        chatNames_[id] = name;
        return;
    }
    if (filed != items_.end()) {
        // The type is set before the announcement, so that views read the row in its new state.
        filed.value().type = type;
        announceChanged(filed);
        renameItem(filed, name);
        chatNames_[id] = name;
        return;
    }
    chatNames_[id] = name;
    if (single) {
        const qint64 person = personOf(chat);
        if (person != 0) {
            personChats_.insert(person, id);
            // The chat takes its person's row in place, whatever name that row is filed under.
            auto contactRow = findFiled(person, false);
            // Turning the contact row into the chat's row keeps the person from being listed
            // twice, and the views see one row change and perhaps move instead of a removal and an
            // insertion.
            if (contactRow != items_.end()) {
                // The item must be the chat before renameItem runs, which picks chatNames_ or
                // contactNames_ by the item's kind.
                contactRow.value() = Item(id, Item::SingleChat);
                announceChanged(contactRow);
                chatNames_[id] = contactRow.key();
                renameItem(contactRow, name);
                return;
            }
        }
    }
    // Reached by group chats and channels, and by private chats whose person has no contact row.
    insertItem(name, Item(id, type));
}

void ContactAndChatListModel::onChatListLoaded(QList<qint64> ids)
{
    GUI_THREAD_ONLY();
    chatsLoaded_ = true;
    for (qint64 id : ids) {
        // An id waits with an empty name until its record is filed. A name already known from an
        // earlier signal is kept.
        if (!chatNames_.contains(id))
            chatNames_.insert(id, QString());
    }
    combineItems();
}

void ContactAndChatListModel::onContactListLoaded(QList<qint64> ids)
{
    GUI_THREAD_ONLY();
    contactsLoaded_ = true;
    for (qint64 id : ids) {
        if (!contactNames_.contains(id))
            contactNames_.insert(id, QString());
    }
    // Does nothing until the chat list is in too, so the list that comes second runs the merge.
    combineItems();
}

// Files each known contact and chat that is loaded and has no row yet. Records not loaded are
// requested, and their own signals file them later, so the merge never waits for them.
void ContactAndChatListModel::combineItems()
{
    if (!chatsLoaded_ || !contactsLoaded_)
        return;
    // The first merge into an empty list is announced at once; rows filed earlier, or a list that
    // comes again, announce each row they really add.
    const bool wholeList = items_.isEmpty();
    // Rows may stand here before the first merge, as onChatLoaded and the contact handlers don't
    // wait for the lists. The views know those rows, so each further one has to be announced
    // singly.
    quiet_ = wholeList;
    if (auto *contacts = contactRepository("combineItems")) {
        const qint64 self = contacts->getSelfContact()->getId();
        for (auto it = contactNames_.cbegin(); it != contactNames_.cend(); ++it) {
            const QSharedPointer<Contact> contact = contacts->getContactById(it.key());
            // The user gets no contact row, only the private chat with themself if there is one.
            if (!contact || it.key() == self)
                continue;
            if (!contact->isLoaded()) {
                contacts->load(contact);
                continue;
            }
            // Left out are blocked contacts, contacts filed by an earlier signal, and people whose
            // private chat already has a row.
            if (!contact->isBlocked() && findFiled(it.key(), false) == items_.end() && !shownByChat(it.key())) {
                contactNames_[it.key()] = contact->getDisplayName();
                insertItem(contact->getDisplayName(), Item(it.key(), Item::Contact));
            }
        }
    }
    // Chats come after contacts, so fileChat finds the contact rows and turns those of people with
    // a private chat into chat rows.
    if (auto *chats = chatRepository("combineItems")) {
        // Works on a copy of the ids, since fileChat writes to chatNames_ during the loop.
        const QList<qint64> ids = chatNames_.keys();
        for (qint64 id : ids) {
            const QSharedPointer<Chat> chat = chats->getChatById(id);
            if (!chat)
                continue;
            if (!chat->isLoaded()) {
                chats->load(chat);
                continue;
            }
            if (findFiled(id, true) == items_.end())
                fileChat(chat, "combineItems");
        }
    }
    // Must be cleared before any return below, or later changes would go unannounced.
    quiet_ = false;
    if (!wholeList)
        return;
    Items merged;
    // Qt wants the insertion announced while the model still has its old size. The rows collected
    // so far are taken out, which brings the count back to 0, and put back between the two calls:
    // three rows are announced as 0 to 2.
    std::swap(merged, items_);
    // An empty merge would announce the range 0 to -1, which is not valid.
    if (merged.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(merged.size()) - 1);
    items_ = merged;
    endInsertRows();
}

void ContactAndChatListModel::onChatLoaded(qlonglong id)
{
    GUI_THREAD_ONLY();
    auto *chats = chatRepository("onChatLoaded");
    if (chats == nullptr)
        return;
    // The chat is filed even if the lists have not arrived, and one that became or ceased to be a
    // target gains or loses its row here.
    const QSharedPointer<Chat> chat = chats->getChatById(id);
    if (chat)
        fileChat(chat, "onChatLoaded");
}

void ContactAndChatListModel::onChatNameChanged(qlonglong id)
{
    GUI_THREAD_ONLY();
    auto *chats = chatRepository("onChatNameChanged");
    if (chats == nullptr)
        return;
    const QSharedPointer<Chat> chat = chats->getChatById(id);
    auto filed = findFiled(id, true);
    // A chat without a row needs no update: it takes its current name from the record when it is
    // filed.
    if (!chat || filed == items_.end())
        return;
    announceChanged(filed);
    renameItem(filed, chat->getName());
    chatNames_[id] = chat->getName();
}

void ContactAndChatListModel::onChatAvatarUrlChanged(qlonglong id)
{
    GUI_THREAD_ONLY();
    if (chatRepository("onChatAvatarUrlChanged") == nullptr)
        return;
    // The avatar plays no part in the order, so the row changes but never moves.
    auto filed = findFiled(id, true);
    if (filed != items_.end())
        announceChanged(filed);
}

void ContactAndChatListModel::onChatAdded(QSharedPointer<Chat> chat, CoreApi::NewChatResult result)
{
    GUI_THREAD_ONLY();
    if (result != CoreApi::NewChatResult::Ok || !chat)
        return;
    fileChat(chat, "onChatAdded");
}

// Removes the chat, but gives its row back to the contact when it was a private chat and the
// person may still be listed.
void ContactAndChatListModel::onChatDeleted(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result)
{
    GUI_THREAD_ONLY();
    if (result != CoreApi::DeleteChatResult::Ok || !chat)
        return;
    const qint64 id = chat->getId();
    chatNames_.remove(id);
    auto filed = findFiled(id, true);
    qint64 person = 0;
    // The map goes from person to chat, so the chat is searched for by value. The link has to go
    // even when the chat has no row, and the person is kept for the step below.
    for (auto it = personChats_.begin(); it != personChats_.end(); ++it) {
        if (it.value() == id) {
            person = it.key();
            personChats_.erase(it);
            break;
        }
    }
    if (filed == items_.end())
        return;
    // The row goes back only if it is a private chat's, the person is known, has no contact row
    // already and is not the user.
    if (filed.value().type == Item::SingleChat && person != 0 && findFiled(person, false) == items_.end()
        && person != selfContactId()) {
        auto *contacts = contactRepository("onChatDeleted");
        const QSharedPointer<Contact> contact = contacts != nullptr ? contacts->getContactById(person) : nullptr;
        if (contact && !contact->isBlocked()) {
            // The person is shown by the contact row again, in the same place.
            filed.value() = Item(person, Item::Contact);
            // The row stays under the chat's name for now. If the contact is loaded, it is renamed
            // at once; if not, onContactChanged finds the row by id and renames it when the data
            // comes.
            contactNames_[person] = filed.key();
            announceChanged(filed);
            if (contact->isLoaded())
                renameItem(filed, contact->getDisplayName());
            return;
        }
    }
    // Group chats and channels end here, as do private chats with the user themself or with a
    // blocked or unknown contact.
    removeItem(filed);
}

void ContactAndChatListModel::onContactChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    const qint64 id = contact->getId();
    // The user reaches themself through the private chat.
    if (id == selfContactId() || shownByChat(id))
        return;
    auto filed = findFiled(id, false);
    // Blocking takes the row out; once unblocked, the contact has no row and is inserted again
    // below.
    if (contact->isBlocked()) {
        if (filed != items_.end())
            removeItem(filed);
        return;
    }
    const QString name = contact->getDisplayName();
    if (filed == items_.end()) {
        contactNames_[id] = name;
        insertItem(name, Item(id, Item::Contact));
        return;
    }
    announceChanged(filed);
    renameItem(filed, name);
    contactNames_[id] = name;
}

void ContactAndChatListModel::onContactAdded(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    const qint64 id = contact->getId();
    // The name is recorded even for a contact that gets no row now, so a later combineItems still
    // considers it.
    contactNames_[id] = contact->getDisplayName();
    if (contact->isBlocked() || id == selfContactId() || shownByChat(id))
        return;
    // Its data may have filed it already.
    auto filed = findFiled(id, false);
    if (filed != items_.end()) {
        announceChanged(filed);
        renameItem(filed, contact->getDisplayName());
        return;
    }
    insertItem(contact->getDisplayName(), Item(id, Item::Contact));
}

void ContactAndChatListModel::onContactDeleted(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    contactNames_.remove(contact->getId());
    // Looks for a contact row only: a private chat with the person keeps its row.
    auto filed = findFiled(contact->getId(), false);
    if (filed != items_.end())
        removeItem(filed);
}

ContactAndChatListProxyModel::ContactAndChatListProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setObjectName(QStringLiteral("ContactAndChatListProxyModel"));
}

void ContactAndChatListProxyModel::setFilters(const QVariantMap &filters)
{
    filters_ = filters;
    const auto name = filters.constFind(QStringLiteral("nameFilter"));
    // A missing filter leaves a null string, which turns the name test off in filterAcceptsRow.
    nameFilter_ = name != filters.cend() ? name.value().toString() : QString();
    // Read for the dialog's sake; which recipients a kind of message may go to is not decided.
    messageType_ = filters.value(QStringLiteral("messageType"), 0).toInt();
    emit filtersChanged();
    invalidateFilter();
}

void ContactAndChatListProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Set before the base class takes the model, since filterAcceptsRow reads it and rejects all
    // rows without it. A null model counts as a wrong one.
    sourceModel_ = qobject_cast<ContactAndChatListModel *>(model);
    if (sourceModel_ == nullptr) {
        qCCritical(lcContactAndChatListProxyModel) << objectName() << "setSourceModel"
                                                   << "Wrong model!";
        return;
    }
    QSortFilterProxyModel::setSourceModel(model);
}

// A row passes if its name holds the filter in any case, it accepts messages and it is encrypted:
// "an" keeps both Anna and Dan. A row whose record can't be found gives empty values, which read
// as false, so it stays hidden.
bool ContactAndChatListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceModel_ == nullptr || sourceParent.isValid())
        return false;
    using M = ContactAndChatListModel;
    if (!nameFilter_.isNull()
        && !sourceModel_->getData(sourceRow, M::Name).toString().contains(nameFilter_, Qt::CaseInsensitive))
        return false;
    return sourceModel_->getData(sourceRow, M::CanSendMessage).toBool()
        && sourceModel_->getData(sourceRow, M::Encrypted).toBool();
}

#include "moc_contact_and_chat_list_model.cpp"
