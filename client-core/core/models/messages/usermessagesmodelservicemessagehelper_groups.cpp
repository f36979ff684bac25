/*
 * Turns group service messages into lines stored in the chat and signals on the model. A handler
 * settles which group is meant, returns unless cameThroughNamedChat accepts it, and, where one
 * member acts on others, asks senderMay or mayTellOfGroup as well. Creation, additions and rights
 * changes send a completion callback along with the signal and finish their work in it; removals,
 * acceptances and exits store their line directly and signal afterwards. Events and signals carry
 * the group's server id, while stored lines need the local chat id that groupChatId looks up.
 */
#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/received_message_fields.h"
#include "core/models/messages/service_payload_stream.h"
#include "core/models/messages/service_payloads_groups.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/network/chat_info_records.h"
#include "core/types/account_model_internal_interface.h"

#include <QPointer>

// Group creation and membership: a group created or joined, the user added or excluded, members
// added, excluded, joined or gone, administrator rights given or taken.

namespace {

using Helper = UserMessagesModelServiceMessageHelper;

// The flag ends up as params.temporary: a created group passes false, while the joined and added
// events pass on the flag read from their payload. The result is still the payload's word;
// mayTellOfGroup may empty parts of it before it is sent on.
ChatInfoParams chatInfoParams(const servicepayload::GroupInfo &group, const QDateTime &date, bool flag)
{
    ChatInfoParams params;
    params.chatName = group.chatName;
    params.avatar = group.chatAvatar;
    for (const servicepayload::GroupChatMember &member : group.members)
        params.members.append(servicepayload::memberInfo(member));
    params.properties = group.properties;
    params.parentUrl = group.parentUrl;
    params.referrer = group.referrer;
    params.date = date;
    params.temporary = flag;
    return params;
}

} // namespace

// Decides whether the event may be passed on, and may change params in place, so it has to run
// before params goes into a signal. The user's own message passes with params untouched; for a
// group already held the answer is senderMay's, params again untouched; for a group not held it
// returns true with the member list and name emptied.
bool Helper::mayTellOfGroup(const Event &event, qint64 idOnServer, ChatInfoParams &params)
{
    if (fromUser(event))
        return true;
    // A local id of 0 means the group is not held here, so there are no local roles to judge the
    // sender by.
    if (groupChatId(idOnServer) != 0)
        return senderMay(event, idOnServer, ServiceMessageChange::MemberChange);
    // The chats model builds a group from the server's information when the event names no
    // members: a peer's name and member list would make any group the peer likes.
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText
        << "a group not held here: its name and members are asked of the server";
    // Properties, avatar, parentUrl and referrer stay as the payload gave them; just the members
    // and the name are dropped.
    params.members.clear();
    params.chatName.clear();
    return true;
}

// The line for a new group is stored from the callback rather than here, because the chat it
// belongs to may not exist until the signal has been acted on.
void Helper::onGroupCreated(const Event &event)
{
    const servicepayload::GroupInfo group = servicepayload::readGroupCreated(event.payload);
    if (!cameThroughNamedChat(event, group.idOnServer))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "UserMessagesModelServiceMessageHelper::processServiceMessage" << event.typeText
        << "; members: " << group.members.size() << group.parentUrl << group.referrer;
    ChatInfoParams params = chatInfoParams(group, event.date, false);
    // Has to be worked out before the signal: once the group is built, groupChatId no longer
    // returns 0 and the case could not be told apart. It repeats the condition under which
    // mayTellOfGroup empties the name, so a change to one needs the same change to the other.
    const bool nameFromServer = !fromUser(event) && groupChatId(group.idOnServer) == 0;
    if (!mayTellOfGroup(event, group.idOnServer, params))
        return;
    // Runs ahead of the emitSignals test, so an accepted event gets it even when nothing is
    // emitted.
    setHandled(event, false);
    if (!event.emitSignals)
        return;
    // The callback may run after this handler has returned, when the event reference is no longer
    // valid and the helper may be gone. Hence the copies of each value and the QPointer, which
    // turns null when the helper is destroyed.
    const QPointer<Helper> self(this);
    const Record record = event.record;
    const qint64 id = group.idOnServer;
    const QByteArray creator = group.hash;
    const QString name = group.chatName;
    const QDateTime date = event.date;
    const bool announce = event.announce;
    emit model_.callbackCreatedV2(
        id, creator, params, [self, record, id, creator, name, nameFromServer, date, announce] {
            if (!self)
                return;
            // Looked up again inside the callback, since a group that was new when the event
            // arrived had no local id then.
            const qint64 chatId = self->groupChatId(id);
            QString text = name;
            // The line names the group as the server built it.
            if (nameFromServer) {
                const std::shared_ptr<ChatInfoInterface> chatInfo = self->chatInfo_.get();
                // No group came of it: nothing to tell of.
                if (chatId == 0 || !chatInfo)
                    return;
                // Replaces the payload's name, which came from a peer. Example: a peer tells of an
                // unknown group as "A" and the server knows it as "B"; the line then says "B".
                // Told by the user's own device, it keeps "A".
                text = chatInfo->getChatName(chatId);
            }
            self->store(record, chatId, text, QStringLiteral("com.zorbel.service.groupchat.created"), creator, date,
                        announce);
        });
}

// Unlike a creation, a join stores no line and makes no setHandled call; without emitSignals it
// ends before the group is even judged.
void Helper::onGroupJoined(const Event &event)
{
    const servicepayload::GroupJoined joined = servicepayload::readGroupJoined(event.payload);
    if (!cameThroughNamedChat(event, joined.group.idOnServer) || !event.emitSignals)
        return;
    ChatInfoParams params = chatInfoParams(joined.group, event.date, joined.flag);
    if (!mayTellOfGroup(event, joined.group.idOnServer, params))
        return;
    const QPointer<Helper> self(this);
    const QByteArray parentUrl = joined.group.parentUrl;
    const QByteArray referrer = joined.group.referrer;
    emit model_.callbackCreatedV2(joined.group.idOnServer, joined.group.hash, params, [self, parentUrl, referrer] {
        if (self)
            qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
                << "UserMessagesModelServiceMessageHelper::processServiceMessage: "
                   "GroupChatJoined service message successfully processed, parentUrl: "
                << parentUrl << " referer: " << referrer;
    });
}

// Stores no line. Its callback instead records where the chat's messages begin for this user.
void Helper::onYouAdded(const Event &event)
{
    const servicepayload::YouAdded added = servicepayload::readYouAdded(event.payload);
    if (!cameThroughNamedChat(event, added.group.idOnServer))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "; members: " << added.group.members.size();
    ChatInfoParams params = chatInfoParams(added.group, event.date, added.flag);
    if (!mayTellOfGroup(event, added.group.idOnServer, params))
        return;
    setHandled(event, false);
    if (!event.emitSignals)
        return;
    const QPointer<Helper> self(this);
    const qint64 id = added.group.idOnServer;
    const qint64 firstMessageId = added.firstMessageId;
    const QString firstServiceMessageId = QString::fromUtf8(added.firstServiceMessageId);
    emit model_.callbackYouAdded(id, added.group.hash, params, [self, id, firstMessageId, firstServiceMessageId] {
        if (!self)
            return;
        // The local id is asked for here and not before the signal, as being added is often the
        // first this device hears of the group.
        if (const std::shared_ptr<ChatInfoInterface> chatInfo = self->chatInfo_.get())
            chatInfo->setChatFirstMessages({chatInfo->getGroupChatId(id), firstMessageId, firstServiceMessageId});
    });
}

// The line is credited to the initiator and its text names the added member, so both hashes go
// into the callback.
void Helper::onUserAdded(const Event &event)
{
    // The emptiness test matters because empty hashes compare equal: without it, a payload with no
    // hashes from a message with no sender would pass as a join by link.
    const servicepayload::UserAdded added = servicepayload::readUserAdded(event.payload);
    // A member who joined by the group's link adds itself: not a member yet here, it speaks only
    // for itself, as an acceptance does, and the service vouches for the chat and the sender.
    const bool joinedByLink = !added.addedHash.isEmpty() && added.addedHash == added.initiatorHash
        && added.addedHash == event.message.senderHash;
    // Example: X adding X, sent by X, needs just the chat check; X adding Y must also pass
    // senderMay for MemberChange.
    if (!cameThroughNamedChat(event, added.idOnServer)
        || (!joinedByLink && !senderMay(event, added.idOnServer, ServiceMessageChange::MemberChange)))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "; new user: " << added.addedHash
        << added.description;
    setHandled(event, false);
    if (!event.emitSignals)
        return;
    const QPointer<Helper> self(this);
    const Record record = event.record;
    const qint64 id = added.idOnServer;
    const QByteArray initiator = added.initiatorHash;
    const QByteArray addedHash = added.addedHash;
    const QDateTime date = event.date;
    const bool announce = event.announce;
    emit model_.callbackUserAdded(
        id, initiator, addedHash, servicepayload::textUpToZero(added.description), date,
        [self, record, id, initiator, addedHash, date, announce] {
            if (self)
                self->store(record, self->groupChatId(id), self->contactText(addedHash),
                            QStringLiteral("com.zorbel.service.groupchat.useradded"), initiator, date, announce);
        },
        false);
}

// The chat is already known here, so the line is stored at once, whatever emitSignals says, and
// before the model hears of the removal.
void Helper::onUserExcluded(const Event &event)
{
    const servicepayload::UserExcluded excluded = servicepayload::readUserExcluded(event.payload);
    if (!cameThroughNamedChat(event, excluded.idOnServer)
        || !senderMay(event, excluded.idOnServer, ServiceMessageChange::RemoveMember))
        return;
    store(event.record, groupChatId(excluded.idOnServer), contactText(excluded.excludedHash),
          QStringLiteral("com.zorbel.service.groupchat.userexcluded"), excluded.initiatorHash, event.date,
          event.announce);
    if (event.emitSignals)
        emit model_.callbackUserRemoved(excluded.idOnServer, excluded.initiatorHash, excluded.excludedHash, event.date,
                                        event.message.senderHash);
}

// The payload names no excluded member, as that is the user. The line's text is therefore the
// user's own contact id written as a number, not a contact text as in onUserExcluded.
void Helper::onYouExcluded(const Event &event)
{
    const servicepayload::YouExcluded excluded = servicepayload::readYouExcluded(event.payload);
    if (!cameThroughNamedChat(event, excluded.idOnServer)
        || !senderMay(event, excluded.idOnServer, ServiceMessageChange::RemoveMember))
        return;
    const qint64 chatId = groupChatId(excluded.idOnServer);
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText
        << (chatInfo && chatInfo->isChatSingle(chatId) ? "true" : "false");
    // The user must see that they were excluded, whatever road the message came by.
    store(event.record, chatId, QString::number(contactIdHashConverter_->getMyId()),
          QStringLiteral("com.zorbel.service.groupchat.youareexcluded"), excluded.initiatorHash, event.date, true);
    if (event.emitSignals)
        emit model_.callbackExcluded(excluded.idOnServer, excluded.initiatorHash, event.date, event.message.senderHash);
}

void Helper::onInvitationAccepted(const Event &event)
{
    // Only what the service vouches for: the chat it came through and its sender.
    const qint64 idOnServer = received::serverChatId(event.message);
    // Used as member, as credited author and in the signal; the payload is not read at all.
    const QByteArray &sender = event.message.senderHash;
    if (!cameThroughNamedChat(event, idOnServer))
        return;
    store(event.record, groupChatId(idOnServer), contactText(sender),
          QStringLiteral("com.zorbel.service.groupchat.accepted"), sender, event.date, event.announce);
    if (event.emitSignals)
        emit model_.callbackUserJoined(idOnServer, sender, event.date);
}

// Three outcomes: another member's exit stores a line and signals; the user's exit on another
// device signals without a line; the user's exit on this device does neither.
void Helper::onUserExit(const Event &event)
{
    const servicepayload::UserExit exit = servicepayload::readUserExit(event.payload);
    if (!cameThroughNamedChat(event, exit.idOnServer))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText;
    // Only a member leaves: an exit that names someone else than its sender is a forgery.
    if (exit.memberHash != event.message.senderHash) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: it names another member than its sender";
        return;
    }
    // The check above has made memberHash equal to the sender, so this also tells whether the user
    // sent the message.
    const bool isUser = exit.memberHash == myHash();
    const std::shared_ptr<CoreApi::AccountModelInternalInterface> &account = model_.accountModel();
    const bool thisDevice = isUser && account && exit.deviceId == account->currentDeviceIdent().deviceHash;
    if (!isUser)
        store(event.record, groupChatId(exit.idOnServer), contactText(exit.memberHash),
              QStringLiteral("com.zorbel.service.groupchat.userexit"), exit.memberHash, event.date, event.announce);
    if (event.emitSignals && !thisDevice)
        emit model_.callbackLeaved(exit.idOnServer, exit.memberHash, event.date, event.message.senderHash);
}

// Serves both giving and taking of rights; assigned picks the payload reader, the line's type and
// the role sent to the model.
void Helper::onRightsChanged(const Event &event, bool assigned)
{
    const servicepayload::RightsChanged changed = assigned ? servicepayload::readAdminAssigned(event.payload)
                                                           : servicepayload::readAdminUnassigned(event.payload);
    if (!cameThroughNamedChat(event, changed.idOnServer)
        || !senderMay(event, changed.idOnServer, ServiceMessageChange::SetRights))
        return;
    // No emitSignals test follows, unlike in the handlers for added members.
    setHandled(event, false);
    const QPointer<Helper> self(this);
    const Record record = event.record;
    const qint64 cameThrough = received::serverChatId(event.message);
    const QByteArray member = changed.memberHash;
    const QString mimeType = assigned ? QStringLiteral("com.zorbel.service.groupchat.admin.assigned")
                                      : QStringLiteral("com.zorbel.service.groupchat.admin.unassigned");
    const QDateTime date = event.date;
    const bool announce = event.announce;
    // The chats model hears of rights whatever emitSignals says.
    emit model_.callbackSetRights(
        changed.idOnServer, event.message.senderHash, member,
        assigned ? CoreApi::ChatMemberRole::Admin : CoreApi::ChatMemberRole::User, date,
        [self, record, cameThrough, member, mimeType, date, announce] {
            // The member whose rights changed is both the line's text and its credited author; the
            // sender who made the change goes just into the signal.
            if (self)
                self->store(record, self->groupChatId(cameThrough), self->contactText(member), mimeType, member, date,
                            announce);
        },
        changed.membersNotAdminWithRole);
}
