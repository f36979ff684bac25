/*
 * Runs the chat, contact and device commands and prints changes in the chat list as event lines.
 * Reads wait for the core and return their result straight away, while requests return an empty
 * object and are answered later by id. A late result comes in one of two ways: through a delegate
 * that carries the id, or through a signal that names just the chat, for which a map from chat to
 * id is kept. Those maps are filled by the request methods and emptied by the lambdas set up in
 * connectChats, so connectChats must have run before the first such request.
 */
#include "headless_client.h"
#include "wait_for_core.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/controllers/api/devices_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"

#include <QJsonArray>

// Group chats and their links, the chat list, unread counts, contacts and devices.

namespace {

// A name added here needs a branch in runChatCommand too: whatever no branch takes there ends as a
// list of devices, which is how "devices" itself is served.
const QStringList kChatCommands {
    QStringLiteral("create_group"),     QStringLiteral("rename_group"), QStringLiteral("remove_member"),
    QStringLiteral("join_url"),         QStringLiteral("join"),         QStringLiteral("chats"),
    QStringLiteral("unread"),           QStringLiteral("contact"),      QStringLiteral("contacts"),
    QStringLiteral("devices"),          QStringLiteral("refresh"),      QStringLiteral("remove_device"),
    QStringLiteral("rename_device"),    QStringLiteral("delete_chat"),  QStringLiteral("add_member"),
    QStringLiteral("set_admin"),        QStringLiteral("leave_group"),  QStringLiteral("members"),
    QStringLiteral("set_group_avatar"), QStringLiteral("close_group")};

// Lives in the unnamed namespace, as does int64Of below, so the functions of the same names in the
// calls file don't clash with these at link time.
QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// A missing key or a value that is not a number gives 0. Whole numbers pass through a double,
// exact up to 2^53, which is why device hashes are sent as text and not read with this.
qint64 int64Of(const QJsonObject &command, const char *key)
{
    return qint64(command.value(QLatin1String(key)).toDouble());
}

} // namespace

bool HeadlessClient::isChatCommand(const QString &op)
{
    return kChatCommands.contains(op);
}

// The signature of a handler tells how it answers: those that take the id may answer later and
// return an empty object, those without it return the whole answer.
QJsonObject HeadlessClient::runChatCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("create_group"))
        return createGroup(command, id);
    if (op == QLatin1String("rename_group"))
        return renameGroup(command, id);
    if (op == QLatin1String("remove_member"))
        return removeMember(command, id);
    if (op == QLatin1String("add_member"))
        return addMember(command, id);
    if (op == QLatin1String("set_admin"))
        return setAdmin(command, id);
    if (op == QLatin1String("leave_group"))
        return leaveGroup(command, id);
    if (op == QLatin1String("set_group_avatar"))
        return setGroupAvatar(command, id);
    if (op == QLatin1String("close_group"))
        return closeGroup(command, id);
    if (op == QLatin1String("members"))
        return members(command);
    if (op == QLatin1String("join_url"))
        return joinUrl(command, id);
    if (op == QLatin1String("join"))
        return join(command, id);
    if (op == QLatin1String("chats"))
        return chatList();
    if (op == QLatin1String("unread"))
        return unread(command);
    if (op == QLatin1String("contact"))
        return describeContact(command);
    if (op == QLatin1String("contacts"))
        return contactLists();
    if (op == QLatin1String("delete_chat"))
        return deleteChat(command, id);
    if (op == QLatin1String("remove_device"))
        return removeDevice(command, id);
    if (op == QLatin1String("rename_device"))
        return renameDevice(command, id);
    if (op == QLatin1String("refresh")) {
        // The 0 says that the request was handed over, not how the update went; changes show up
        // later as events.
        const qint64 chatId = int64Of(command, "chat");
        postCall(chats_.get(), [chats = chats_, chatId] { chats->requestChatInfoUpdate(chatId); });
        return {{QStringLiteral("result"), 0}};
    }
    return deviceList(id);
}

// Holds two kinds of connection. Result signals look up the waiting command by chat, take its id
// out of the map and answer it, so one entry gives one answer; events print a line with no id. All
// are queued, so the maps are touched on the client's thread and need no lock.
void HeadlessClient::connectChats()
{
    using Chats = CoreApi::ChatsGeneratedInterface;
    // The result may come before createGroup has learned the new chat's id. For chat 42: if
    // createGroup has stored 42 with its command id, the answer goes out here; if not, the result
    // waits in unclaimedCreations_ under 42 and createGroup picks it up. Dropping it would leave
    // that command without an answer.
    connect(
        chats_.get(), &Chats::callbackCreateGroupChatV3Result, this,
        [this](qlonglong chatId, CoreApi::NewChatResult result) {
            if (groupCreations_.contains(chatId))
                answerCreation(groupCreations_.take(chatId), chatId, int(result));
            else
                unclaimedCreations_.insert(chatId, int(result));
        },
        Qt::QueuedConnection);
    // What a person sees of the chat list: a new group, a new name, being removed, a group deleted.
    connect(
        chats_.get(), &Chats::callbackGroupChatCreated, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("group")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackUpdateChatName, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("chat_name")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    // "role" concerns this client's own rights, while "member_role" below names the contact whose
    // rights changed.
    connect(
        chats_.get(), &Chats::callbackMyChatRoleChanged, this,
        [](qlonglong chatId, CoreApi::ChatMemberRole role) {
            print({{QStringLiteral("event"), QStringLiteral("role")},
                   {QStringLiteral("chat"), chatId},
                   {QStringLiteral("role"), int(role)}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackKickedFromChat, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("kicked")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    // An administrator deleted the group for everyone: it is gone from the list.
    connect(
        chats_.get(), &Chats::callbackChatClosedAndDeleted, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("closed_and_deleted")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackChatDeletedOnOtherDevice, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("chat_deleted")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    // A deletion for every member answers as a deletion that closes the chat.
    connect(
        chats_.get(), &Chats::callbackDeleteAndCloseChatResult, this,
        [this](qlonglong chatId, CoreApi::CloseChatResult result) {
            // A result for a chat that has no waiting command is dropped. This goes for the other
            // result signals below as well.
            if (deletions_.contains(chatId))
                answer(deletions_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
    // The signal names the chat but not the contact, so the chat is all there is to match by: one
    // change of rights per chat can be waited for at a time.
    connect(
        chats_.get(), &Chats::callbackSetChatAdminResult, this,
        [this](qlonglong chatId, CoreApi::SetAdminResult result) {
            if (adminChanges_.contains(chatId))
                answer(adminChanges_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
    // Reports on this client's own leaving; others see it through the change of members.
    connect(
        chats_.get(), &Chats::callbackLeaveChatResult, this,
        [this](qlonglong chatId, CoreApi::LeaveChatResult result) {
            if (leaves_.contains(chatId))
                answer(leaves_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
    // A member's rights changed, at any member's device.
    connect(
        chats_.get(), &Chats::callbackSetChatAdmin, this,
        [](qlonglong chatId, qlonglong contactId, CoreApi::ChatMemberRole role) {
            print({{QStringLiteral("event"), QStringLiteral("member_role")},
                   {QStringLiteral("chat"), chatId},
                   {QStringLiteral("contact"), contactId},
                   {QStringLiteral("role"), int(role)}});
        },
        Qt::QueuedConnection);
    // Says that the list changed, not how. The "members" command gives the new list.
    connect(
        chats_.get(), &Chats::callbackChatMembersUpdated, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("members")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    connect(
        chats_.get(), &Chats::callbackUpdateChatAvatarV2Result, this,
        [this](qlonglong chatId, CoreApi::UpdateChatResult result) {
            if (avatarChanges_.contains(chatId))
                answer(avatarChanges_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
    // Has the same result type as the deletion above but comes from another signal, so closing and
    // deleting one chat are kept in separate maps and can't take each other's id.
    connect(
        chats_.get(), &Chats::callbackCloseChatResult, this,
        [this](qlonglong chatId, CoreApi::CloseChatResult result) {
            if (closes_.contains(chatId))
                answer(closes_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
    // The group was closed by an administrator: it stays, read only.
    connect(
        chats_.get(), &Chats::callbackChatClosed, this,
        [](qlonglong chatId) {
            print({{QStringLiteral("event"), QStringLiteral("chat_closed")}, {QStringLiteral("chat"), chatId}});
        },
        Qt::QueuedConnection);
    // Answers the command that asked for the new name. The "chat_name" event comes from a
    // different signal and does not depend on a waiting rename.
    connect(
        chats_.get(), &Chats::callbackUpdateChatNameResult, this,
        [this](qlonglong chatId, CoreApi::UpdateChatResult result) {
            if (renames_.contains(chatId))
                answer(renames_.take(chatId), {{QStringLiteral("result"), int(result)}});
        },
        Qt::QueuedConnection);
}

// Makes a group or a channel, encrypted or not, and answers once the core has reported the result.
// The chat's id is known sooner than that result, and is the key that brings the two together.
QJsonObject HeadlessClient::createGroup(const QJsonObject &command, qint64 id)
{
    QList<CoreApi::ContactIdWithDescription> members;
    // The logins are looked up before anything is requested, so one unknown login fails the
    // command with no group made. A missing or empty "members" gives an empty list, which is
    // passed on.
    for (const QJsonValue &login : command.value(QStringLiteral("members")).toArray()) {
        const qint64 contactId = contactOf(login.toString());
        if (contactId == 0)
            return failure(QStringLiteral("no contact %1").arg(login.toString()));
        // The second field is the description, left empty as the command has none to give.
        members.append({contactId, QString()});
    }
    const QString name = command.value(QStringLiteral("name")).toString();
    // "kind": "channel" makes a channel; "unencrypted" a channel or group whose posts go in clear.
    const bool channel = command.value(QStringLiteral("kind")).toString() == QLatin1String("channel");
    const bool unencrypted = command.value(QStringLiteral("unencrypted")).toBool();
    // Three of the four requests below take bare contact ids; the one for an ordinary group takes
    // the entries with descriptions. Both lists hold the same members in the same order.
    QList<qint64> contactIds;
    for (const CoreApi::ContactIdWithDescription &member : members)
        contactIds.append(member.contactId);
    qint64 chatId = 0;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        // The case with both flags has to be tested first. Were the plain channel test ahead of
        // it, "kind": "channel" with "unencrypted": true would end up as an encrypted channel.
        if (channel && unencrypted)
            chatId = chats_->requestCreateUnencryptedChannel(contactIds, name, {}, {});
        else if (channel)
            chatId = chats_->requestCreateChannelWithAvatar(contactIds, name, {}, {});
        else if (unencrypted)
            chatId = chats_->requestCreateUnencryptedFreeToJoinGroupChat(contactIds, name, {}, {});
        else
            chatId = chats_->requestCreateGroupChatV4(members, name, CoreApi::ChatTypeProperties());
    });
    // With a chat id of 0 there is no key to wait under, so the command fails at once and nothing
    // is put in the map.
    if (chatId == 0)
        return failure(QStringLiteral("no group made"));
    // This thread runs its events while it waits for the call above: the answer may be here.
    if (unclaimedCreations_.contains(chatId))
        answerCreation(id, chatId, unclaimedCreations_.take(chatId));
    else
        groupCreations_.insert(chatId, id);
    return {};
}

// Reached from the signal when the result comes after createGroup has stored the id, and from
// createGroup when it came before. The caller has already taken the entry out of its map.
void HeadlessClient::answerCreation(qint64 id, qint64 chatId, int result)
{
    // The result is kept as a number because it may have waited in unclaimedCreations_, so it is
    // compared as a number too.
    if (result != int(CoreApi::NewChatResult::Ok)) {
        answer(id, failure(QStringLiteral("group not created: %1").arg(result)));
        return;
    }
    // Asked for after a good result only. "chat" is this device's id of the group and "server_id"
    // the server's, so the latter is the one to compare between clients.
    CoreApi::Int64Result idOnServer;
    zorbel::e2e::waitForCore(chats_.get(), [&] { idOnServer = chats_->getChatIdOnServer(chatId); });
    answer(id, {{QStringLiteral("chat"), chatId}, {QStringLiteral("server_id"), idOnServer.value}});
}

QJsonObject HeadlessClient::renameGroup(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const QString name = command.value(QStringLiteral("name")).toString();
    // Stored before the request is handed over, so the result can't arrive and find no entry. The
    // other methods that use a map keep the same order.
    renames_.insert(chatId, id);
    postCall(chats_.get(), [chats = chats_, chatId, name] { chats->requestUpdateChatName(chatId, name); });
    return {};
}

QJsonObject HeadlessClient::setGroupAvatar(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    // The pictures' bytes, base64: "big" and "small".
    const QByteArray big = QByteArray::fromBase64(command.value(QStringLiteral("big")).toString().toLatin1());
    const QByteArray small = QByteArray::fromBase64(command.value(QStringLiteral("small")).toString().toLatin1());
    avatarChanges_.insert(chatId, id);
    postCall(chats_.get(),
             [chats = chats_, chatId, big, small] { chats->requestUpdateChatAvatarV2(chatId, big, small); });
    return {};
}

QJsonObject HeadlessClient::closeGroup(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    // Answered by the result signal of closing. The "chat_closed" event is a separate line and may
    // be printed as well.
    closes_.insert(chatId, id);
    postCall(chats_.get(), [chats = chats_, chatId] { chats->requestCloseChat(chatId); });
    return {};
}

// The delegate carries the command's id, so no map is needed, and several removals in one chat can
// be under way without mixing up their answers.
QJsonObject HeadlessClient::removeMember(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    if (contactId == 0)
        return failure(QStringLiteral("no such contact"));
    const CoreApi::ChatsGeneratedInterface::ChatMembersResultDelegate removed(
        this, [id](CoreApi::UpdateChatMembersResult result) {
            answer(id, {{QStringLiteral("result"), int(result)}});
        });
    // The API takes a list of contacts; this command passes a list of one.
    postCall(chats_.get(), [chats = chats_, chatId, contactId, removed] {
        chats->requestRemoveMembersFromChatV2(chatId, {contactId}, removed);
    });
    return {};
}

// Mirrors removeMember, with the same kind of delegate and result.
QJsonObject HeadlessClient::addMember(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    if (contactId == 0)
        return failure(QStringLiteral("no such contact"));
    const CoreApi::ChatsGeneratedInterface::ChatMembersResultDelegate added(
        this, [id](CoreApi::UpdateChatMembersResult result) {
            answer(id, {{QStringLiteral("result"), int(result)}});
        });
    // A list of one entry: the contact and an empty description, as createGroup does for its
    // members.
    postCall(chats_.get(), [chats = chats_, chatId, contactId, added] {
        chats->requestAddMembersToChatV3(chatId, {{contactId, QString()}}, added);
    });
    return {};
}

// Gives or withdraws a member's administrator rights. Unlike adding and removing, the result comes
// through a signal.
QJsonObject HeadlessClient::setAdmin(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    if (contactId == 0)
        return failure(QStringLiteral("no such contact"));
    // Without "set" the rights are given; "set": false withdraws them.
    const bool set = command.value(QStringLiteral("set")).toBool(true);
    // Comes after the contact check, so a command that failed there leaves no entry for a later
    // result to answer a second time.
    adminChanges_.insert(chatId, id);
    postCall(chats_.get(),
             [chats = chats_, chatId, contactId, set] { chats->requestSetChatAdmin(chatId, contactId, set); });
    return {};
}

QJsonObject HeadlessClient::leaveGroup(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    // Keyed by chat alone, which is enough as the one who leaves is this client.
    leaves_.insert(chatId, id);
    postCall(chats_.get(), [chats = chats_, chatId] { chats->requestLeaveChat(chatId); });
    return {};
}

// Each member's login (empty for one this device knows no login of) and role.
QJsonObject HeadlessClient::members(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    CoreApi::Int64ListResult ids;
    // Runs in step with ids.value: the role at index 2 belongs to the contact at index 2. Both are
    // filled in the same wait, so the membership can't be read in one state and the roles in
    // another by separate waits.
    QList<int> roles;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        ids = chats_->getChatMembersList(chatId);
        for (const qint64 contactId : ids.value)
            roles.append(int(chats_->getChatMemberRoleInChat(chatId, contactId).value));
    });
    // Checked before the contacts are asked, so a chat the core doesn't know gives an error and
    // not an empty list of members.
    if (ids.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no chat %1").arg(chatId));
    QJsonArray list;
    // A second wait, because the logins come from the contacts API, another object than the one
    // waited on above.
    zorbel::e2e::waitForCore(contacts_.get(), [&] {
        for (int index = 0; index < ids.value.size(); ++index) {
            // A contact may have several known logins; the first one is shown.
            const CoreApi::CredentialListResult logins = contacts_->getContactKnownCredentials(ids.value.at(index));
            list.append(
                QJsonObject {{QStringLiteral("contact"), ids.value.at(index)},
                             {QStringLiteral("login"), logins.value.isEmpty() ? QString() : logins.value.first().value},
                             {QStringLiteral("role"), roles.at(index)}});
        }
    });
    return {{QStringLiteral("members"), list}};
}

QJsonObject HeadlessClient::deleteChat(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    // The id is taken out again by the handler of callbackDeleteAndCloseChatResult, not by the
    // "chat_deleted" event, which tells of a deletion on another device.
    deletions_.insert(chatId, id);
    postCall(chats_.get(), [chats = chats_, chatId] { chats->requestDeleteChat(chatId); });
    return {};
}

QJsonObject HeadlessClient::joinUrl(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    // The URL is sent along whatever the result, so a reader has to look at "result" before using
    // "url".
    const CoreApi::ChatsGeneratedInterface::ChatJoinUrlResultDelegate made(
        this, [id](CoreApi::ChatJoinUrlResult result, const QString &url) {
            answer(id, {{QStringLiteral("result"), int(result)}, {QStringLiteral("url"), url}});
        });
    postCall(chats_.get(), [chats = chats_, chatId, made] { chats->requestChatJoinUrl(chatId, made); });
    return {};
}

QJsonObject HeadlessClient::join(const QJsonObject &command, qint64 id)
{
    const QString url = command.value(QStringLiteral("url")).toString();
    // Result and chat go out together even when the join failed. A refused join is thus a normal
    // answer with its result number, not an "error" line.
    const CoreApi::ChatsGeneratedInterface::GetChatByJoinUrlResultDelegate joined(
        this, [id](CoreApi::GetChatResult result, long long chatId) {
            answer(id, {{QStringLiteral("result"), int(result)}, {QStringLiteral("chat"), chatId}});
        });
    postCall(chats_.get(),
             [chats = chats_, url, joined] { chats->requestGetChatByJoinUrl(url, QString(), true, joined); });
    return {};
}

QJsonObject HeadlessClient::unread(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    CoreApi::IntResult count;
    // Stays -1 unless the core fills it in, so it can't pass for a real total of 0.
    int total = -1;
    // Both counts are read in one wait, so they belong to the same moment on the core's side as
    // closely as two calls can.
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        count = chats_->getChatUnreadMessageCount(chatId);
        total = chats_->getTotalUnreadMessagesCount();
    });
    // An unknown chat fails the whole command; the total, though read, is not reported.
    if (count.result != CoreApi::APIResult::Ok)
        return failure(QStringLiteral("no chat %1").arg(chatId));
    return {{QStringLiteral("unread"), count.value}, {QStringLiteral("total"), total}};
}

QJsonObject HeadlessClient::chatList()
{
    QJsonArray chats;
    // The ids and their details are read in a single wait. With a wait per chat, this thread would
    // run its events in between, and the list could change halfway.
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        const QList<qint64> ids = chats_->getChatsList();
        for (const qint64 chatId : ids) {
            chats.append(QJsonObject {{QStringLiteral("id"), chatId},
                                      {QStringLiteral("name"), chats_->getChatName(chatId).value},
                                      {QStringLiteral("server_id"), chats_->getChatIdOnServer(chatId).value},
                                      {QStringLiteral("type"), int(chats_->getChatType(chatId).value)}});
        }
    });
    return {{QStringLiteral("chats"), chats}};
}

// A login without a contact is not an error here: the answer then carries "contact": 0, so a test
// can check that somebody is unknown.
QJsonObject HeadlessClient::describeContact(const QJsonObject &command)
{
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    QJsonObject line;
    zorbel::e2e::waitForCore(contacts_.get(), [&] {
        // "hidden" is the reverse of being in the contacts list: a contact can be known to this
        // device, with an id and a name, and still not be listed.
        line = {{QStringLiteral("contact"), contactId},
                {QStringLiteral("name"), contacts_->getContactDisplayName(contactId).value},
                {QStringLiteral("hidden"), !contacts_->inContactsList(contactId).value}};
    });
    return line;
}

// The two lists differ in kind: "contacts" holds logins and "blocked" holds contact ids.
QJsonObject HeadlessClient::contactLists()
{
    QJsonArray logins;
    QJsonArray blocked;
    zorbel::e2e::waitForCore(contacts_.get(), [&] {
        const QList<qint64> ids = contacts_->getContactsList();
        for (const qint64 contactId : ids) {
            const CoreApi::CredentialListResult known = contacts_->getContactKnownCredentials(contactId);
            // A contact with no known login still takes a place, as empty text, so the length of
            // the list is the number of contacts.
            logins.append(known.value.isEmpty() ? QString() : known.value.first().value);
        }
        // The list held here; the server's, which comes later, is not waited for.
        const QList<qint64> held = contacts_->getBlockedContactsList(CoreApi::BlockedContactsListDelegate());
        for (const qint64 contactId : held)
            blocked.append(contactId);
    });
    return {{QStringLiteral("contacts"), logins}, {QStringLiteral("blocked"), blocked}};
}

// Two requests in a row: the list of devices, then the hash of the current one. The answer goes
// out after the second, so a reader can find this client's own entry by comparing "current" with
// each "hash".
QJsonObject HeadlessClient::deviceList(qint64 id)
{
    using Devices = CoreApi::DevicesGeneratedInterface;
    const Devices::DeviceListDelegate listed(
        this, [this, id](CoreApi::DeviceListResult result, const QList<CoreApi::DeviceInfoData> &list) {
            QJsonArray devices;
            // The hash is 64-bit and would lose digits as a JSON number, so it goes out as text.
            // The time of registration is safe as a double: milliseconds since 1970 are far below
            // 2^53.
            for (const CoreApi::DeviceInfoData &device : list)
                devices.append(
                    QJsonObject {{QStringLiteral("hash"), QString::number(device.devHash)},
                                 {QStringLiteral("name"), device.name},
                                 {QStringLiteral("ip"), device.ip},
                                 {QStringLiteral("os"), device.os},
                                 {QStringLiteral("registered_ms"), double(device.registered.toMSecsSinceEpoch())}});
            // Made inside the first callback because it has to carry that callback's result and
            // list. They are captured by value, as the outer callback has returned by the time
            // this one runs.
            const Devices::DeviceCurrentDelegate current(this, [id, result, devices](long long hash) {
                answer(id,
                       {{QStringLiteral("result"), int(result)},
                        {QStringLiteral("devices"), devices},
                        {QStringLiteral("current"), QString::number(hash)}});
            });
            // Done whatever the first result was, so a failed listing is answered too, with its
            // result number and the list as it came.
            postCall(devices_.get(), [devicesArea = devices_, current] { devicesArea->currentDevice(current); });
        });
    postCall(devices_.get(), [devicesArea = devices_, listed] { devicesArea->requestDeviceList(listed); });
    return {};
}

QJsonObject HeadlessClient::removeDevice(const QJsonObject &command, qint64 id)
{
    // 64-bit: the hash comes as the text the devices command gives.
    bool valid = false;
    // The whole text must be a number: "12x", an empty text and a missing key are refused. So is a
    // bare JSON number, since toString() gives empty text for it.
    const qlonglong hash = command.value(QStringLiteral("hash")).toString().toLongLong(&valid);
    if (!valid)
        return failure(QStringLiteral("no device hash: %1").arg(command.value(QStringLiteral("hash")).toString()));
    // Sends back the hash the core reports, again as text, so it can be compared directly with the
    // one in the list.
    const CoreApi::DevicesGeneratedInterface::DeviceRemovedDelegate removed(
        this, [id](CoreApi::DeviceRemoveResult result, long long removedHash) {
            answer(id,
                   {{QStringLiteral("result"), int(result)}, {QStringLiteral("hash"), QString::number(removedHash)}});
        });
    postCall(devices_.get(),
             [devicesArea = devices_, hash, removed] { devicesArea->requestRemoveDevice(hash, removed); });
    return {};
}

// Takes a name and no hash, unlike removeDevice, so a command can't choose which device gets the
// name. An empty or missing name is passed on for the core to judge.
QJsonObject HeadlessClient::renameDevice(const QJsonObject &command, qint64 id)
{
    const QString name = command.value(QStringLiteral("name")).toString();
    const CoreApi::DevicesGeneratedInterface::DeviceNameDelegate renamed(
        this, [id](CoreApi::UpdateDeviceNameResult result) {
            answer(id, {{QStringLiteral("result"), int(result)}});
        });
    postCall(devices_.get(), [devicesArea = devices_, name, renamed] { devicesArea->updateDeviceName(name, renamed); });
    return {};
}
