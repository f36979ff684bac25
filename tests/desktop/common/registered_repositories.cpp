/*
 * Puts chat and contact repositories built on the fake core into the Registry and fills them for a
 * test. The repositories are looked up in the Registry on each access, so the helpers work only
 * while this object lives. Single records are marked loaded and put straight into a cache, while
 * signIn sets up the fake core and waits for the own contact to come through it.
 */
#include "registered_repositories.h"

#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"

#include <QTest>

RegisteredRepositories::RegisteredRepositories(FakeCoreKit &kit) : kit_(kit)
{
    Registry::registerObject<ChatRepository>(new ChatRepository(kit.apiRoot()));
    Registry::registerObject<ContactRepository>(new ContactRepository(kit.apiRoot()));
}

RegisteredRepositories::~RegisteredRepositories()
{
    // Done while both repositories are still registered; after the lines below a lookup no longer
    // finds them.
    kit_.settle();
    Registry::unregisterObject<ChatRepository>();
    Registry::unregisterObject<ContactRepository>();
}

ChatRepository *RegisteredRepositories::chats() const
{
    return Registry::object<ChatRepository>();
}

ContactRepository *RegisteredRepositories::contacts() const
{
    return Registry::object<ContactRepository>();
}

bool RegisteredRepositories::signIn(qint64 selfId, const QString &name)
{
    FakeContactsManager::ContactRow row;
    row.displayName = {CoreApi::APIResult::Ok, name};
    kit_.contactsManager()->setContact(selfId, row);
    kit_.contactsManager()->setMyContactId(selfId);
    // The contact row and the own id are in place before the account turns Ready, so whatever
    // reacts to that state can already read them.
    kit_.accountsManager()->setAccountState(CoreApi::AccountStateResult::Ready);
    return QTest::qWaitFor([this, selfId] { return contacts()->getSelfContact()->getId() == selfId; }, 5000);
}

QSharedPointer<Chat> RegisteredRepositories::addChat(Chat *chat)
{
    chat->markLoaded();
    // Read before addChat gets the raw pointer, so that the record is not touched through that
    // pointer afterwards.
    const qint64 chatId = chat->getId();
    chats()->addChat(chat);
    return chats()->findChat(chatId);
}

QSharedPointer<Contact> RegisteredRepositories::addContact(qint64 contactId, const QString &name, bool blocked)
{
    auto *contact = new Contact(contactId);
    contact->setDisplayName(name);
    contact->setBlockedFlag(blocked);
    contact->markLoaded();
    contacts()->addContact(contact);
    return contacts()->findContact(contactId);
}

Chat *makeChat(qint64 chatId, Chat::Type type, bool encrypted, const QList<Chat::Member> &members)
{
    auto *chat = new Chat(chatId);
    chat->setType(type);
    chat->setEncrypted(encrypted);
    chat->setMembers(members);
    return chat;
}
