#pragma once

#include "tst_chats_session.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QtTest>

#include <atomic>

namespace zorbel::test {

// One answer signal of the chats API as it came: its name, the chat and the result as a number.
struct ChatAnswer
{
    QString signal;
    qint64 chatId = 0;
    int result = -1;
    bool operator==(const ChatAnswer &other) const
    {
        return signal == other.signal && chatId == other.chatId && result == other.result;
    }
};

// The chats API's answers about chats while it lives, recorded on the core thread and read on the
// test thread.
class ChatAnswers : public QObject
{
public:
    explicit ChatAnswers(CoreApi::ChatsGeneratedInterface *chats)
    {
        using Api = CoreApi::ChatsGeneratedInterface;
        withResult(chats, &Api::callbackCreateGroupChatV3Result, "create");
        withResult(chats, &Api::callbackDeleteChatResult, "delete");
        withResult(chats, &Api::callbackCloseChatResult, "close");
        withResult(chats, &Api::callbackDeleteAndCloseChatResult, "deleteAndClose");
        withResult(chats, &Api::callbackLeaveChatResult, "leave");
        withResult(chats, &Api::callbackDeleteAndLeaveChatResult, "deleteAndLeave");
        withResult(chats, &Api::callbackUpdateChatNameResult, "renameAnswered");
        plain(chats, &Api::callbackUpdateChatName, "renamed");
        plain(chats, &Api::callbackAddMembersToChat, "added");
        plain(chats, &Api::callbackRemoveMembersFromChat, "removed");
        plain(chats, &Api::callbackOpenSingleChatResult, "opened");
    }

    QList<ChatAnswer> all() const
    {
        QMutexLocker locker(&mutex_);
        return answers_;
    }
    // The answers of that chat.
    QList<ChatAnswer> of(qint64 chatId) const
    {
        QList<ChatAnswer> found;
        for (const ChatAnswer &answer : all()) {
            if (answer.chatId == chatId)
                found.append(answer);
        }
        return found;
    }
    bool await(const ChatAnswer &expected, int timeoutMs = kStallMs) const
    {
        return QTest::qWaitFor([&] { return all().contains(expected); }, timeoutMs);
    }

private:
    template<typename Signal> void withResult(CoreApi::ChatsGeneratedInterface *chats, Signal signal, const char *name)
    {
        connect(
            chats, signal, this,
            [this, name](qlonglong chatId, auto result) {
                record({QLatin1String(name), chatId, int(result)});
            },
            Qt::DirectConnection);
    }
    template<typename Signal> void plain(CoreApi::ChatsGeneratedInterface *chats, Signal signal, const char *name)
    {
        connect(
            chats, signal, this,
            [this, name](qlonglong chatId) {
                record({QLatin1String(name), chatId, 0});
            },
            Qt::DirectConnection);
    }
    void record(const ChatAnswer &answer)
    {
        QMutexLocker locker(&mutex_);
        answers_.append(answer);
    }

    mutable QMutex mutex_;
    QList<ChatAnswer> answers_;
};

// alice's contact of that login, named so for her, made once -> its id.
inline qint64 namedContact(ChatsSession &session, const QString &login, const QString &name,
                           const QList<CoreApi::Credential> &more = {})
{
    const std::shared_ptr<ContactsModel> contacts = session.contactsModel();
    qint64 id = 0;
    session.onCore([&] {
        QList<CoreApi::Credential> credentials {{CoreApi::CredentialType::Username, login}};
        credentials += more;
        contacts->addNewContact(credentials, true, id);
        contacts->updateContactNameStrings(id, name, QString(), true);
    });
    return id;
}

inline QByteArray hashOf(ChatsSession &session, qint64 contactId)
{
    QByteArray hash;
    const std::shared_ptr<ContactsModel> contacts = session.contactsModel();
    session.onCore([&] { contacts->getContactHash(contactId, hash); });
    return hash;
}

// A command to the service's frontend -> its answer, empty when it failed.
inline QJsonObject frontend(ChatsSession &session, const QJsonObject &command)
{
    return session.fixture().service().command(command);
}

// The login hashes of the members the service keeps for the group of that server id.
inline QStringList serviceMembers(ChatsSession &session, qint64 serverId)
{
    const QJsonObject state = frontend(session, {{QStringLiteral("op"), QStringLiteral("groups_state")}});
    for (const QJsonValue group : state.value(QStringLiteral("groups")).toArray()) {
        // Ids travel as decimal text.
        if (group.toObject().value(QStringLiteral("group_id")).toString().toLongLong() != serverId)
            continue;
        QStringList hashes;
        for (const QJsonValue member : group.toObject().value(QStringLiteral("members")).toArray())
            hashes.append(member.toObject().value(QStringLiteral("hash")).toString());
        return hashes;
    }
    return {};
}

// How many answers to that request code the service holds back (late or in parts) for any connection.
inline int heldAnswers(ChatsSession &session, int code)
{
    const QJsonObject state = frontend(session, {{QStringLiteral("op"), QStringLiteral("groups_state")}});
    int held = 0;
    for (const QJsonValue entry : state.value(QStringLiteral("held")).toArray()) {
        if (entry.toObject().value(QStringLiteral("code")).toInt() == code)
            ++held;
    }
    return held;
}

// A group alice makes through the chats API with those members, once the service has made it ->
// its local id, 0 when it was not made.
inline qint64 aliceGroup(ChatsSession &session, ChatAnswers &answers, const QList<qint64> &members, const QString &name)
{
    const std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats = session.chats();
    qint64 chatId = 0;
    session.onCore([&] { chatId = chats->requestCreateGroupChatV2(members, name); });
    if (chatId == 0 || !answers.await({QStringLiteral("create"), chatId, 0}, 3 * kStallMs))
        return 0;
    return chatId;
}

inline qint64 serverIdOf(ChatsSession &session, qint64 chatId)
{
    const std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats = session.chats();
    CoreApi::Int64Result id;
    session.onCore([&] { id = chats->getChatIdOnServer(chatId); });
    return id.value;
}

} // namespace zorbel::test
