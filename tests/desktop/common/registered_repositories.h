#pragma once

#include "fake_core_kit.h"
#include "records/chat.h"
#include "records/contact.h"

#include <QSharedPointer>

class ChatRepository;
class ContactRepository;

// The chat and contact repositories over a fake core kit, registered as the application root
// registers them, for the models and presenters that look them up; the registry forgets them when
// this goes. Records can be put in the caches as a finished load would leave them, and the fake
// account signed in so that the own record fills. Test thread.
class RegisteredRepositories
{
public:
    explicit RegisteredRepositories(FakeCoreKit &kit);
    ~RegisteredRepositories();

    RegisteredRepositories(const RegisteredRepositories &) = delete;
    RegisteredRepositories &operator=(const RegisteredRepositories &) = delete;

    ChatRepository *chats() const;
    ContactRepository *contacts() const;

    // The fake account is ready and the user is selfId; false when the own record did not fill.
    bool signIn(qint64 selfId, const QString &name = QStringLiteral("Me"));
    // Takes the record, marked loaded, into the chat repository's cache.
    QSharedPointer<Chat> addChat(Chat *chat);
    QSharedPointer<Contact> addContact(qint64 contactId, const QString &name, bool blocked = false);

private:
    FakeCoreKit &kit_;
};

// A chat record with its kind and members, as the tests build them.
Chat *makeChat(qint64 chatId, Chat::Type type, bool encrypted, const QList<Chat::Member> &members = {});
