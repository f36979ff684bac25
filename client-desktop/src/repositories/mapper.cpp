/*
 * Turns answers of the core into values on chat, contact and file records. Chat updates other than
 * the joined flag test the record pointer and pass the record by reference to a helper in the
 * unnamed namespace, which unwraps the answer and, where it compares, writes on a difference;
 * contact updates do that work in place. The chat and contact map functions run the same steps
 * over a whole DTO and mark the record loaded last, so a first load and a later update follow one
 * set of rules. Nothing is kept between calls: the state is in the record passed in.
 */
#include "repositories/mapper.h"

#include "utils/app_utils.h"
#include "utils/core_utils.h"

#include "core/utils/dcheck.h"

namespace {

// The one test of success in these mappings. InvalidId is looked at apart from it, in the map
// functions, because that code puts a record into the error state instead of clearing a field.
bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

// The value when the answer succeeded, the type's neutral value otherwise.
template<typename Value> Value valueOf(const CoreApi::ApiValueResult<Value> &answer)
{
    // Value {} is what clears a field: a failed IntResult gives 0 whatever number it carries, so
    // an unread count of 5 falls to 0.
    return ok(answer.result) ? answer.value : Value {};
}

// The rules of the update functions, applied to a record that is known not to be null.
bool applyType(Chat &chat, const CoreApi::ChatTypeResultV2 &type)
{
    // A failed answer becomes type 0 and is compared like any other: a chat of type 2 is then set
    // to 0 and reported as changed, while one already at 0 is left alone.
    const int value = ok(type.result) ? int(type.type) : 0;
    if (value == chat.getTypeInt())
        return false;
    // The flags go as the answer holds them, also with a failure code (then all false).
    chat.setType(Chat::Type(value));
    chat.setEncrypted(!type.properties.isUnencrypted);
    chat.setFreeToJoin(type.properties.isFreeToJoin);
    return true;
}

bool applyName(Chat &chat, const CoreApi::StringResult &name)
{
    // A failed answer gives a null string, which QString compares equal to an empty one, so a chat
    // without a name reports no change when its name cannot be read.
    const QString value = valueOf(name);
    if (value == chat.getName())
        return false;
    chat.setName(value);
    return true;
}

// Sets the URL without comparing: the answer tells whether there is an avatar, not whether the
// picture is still the same one.
void applyAvatar(Chat &chat, const CoreApi::BoolResult &avatarEmpty)
{
    // A failed answer counts as an avatar to fetch: the image provider answers for a missing one.
    const bool empty = ok(avatarEmpty.result) && avatarEmpty.value;
    chat.setAvatarUrl(empty ? QUrl() : AppUtils::makeAvatarUrl(QStringLiteral("chat"), chat.getId()));
}

// The two counts travel as a pair: a difference in either writes both and counts as one change.
// From 5 messages and 0 mentions, an answer of 5 and 1 returns true; the same answer again returns
// false.
bool applyUnread(Chat &chat, const CoreApi::IntResult &messages, const CoreApi::IntResult &mentions)
{
    const int messageCount = valueOf(messages);
    const int mentionCount = valueOf(mentions);
    if (messageCount == chat.getUnreadMessageCount() && mentionCount == chat.getUnreadMentionCount())
        return false;
    chat.setUnreadMentionCount(mentionCount);
    chat.setUnreadMessageCount(messageCount);
    return true;
}

bool applyMuted(Chat &chat, const CoreApi::BoolResult &muted)
{
    // A failed read counts as not muted, so it reports a change only for a chat that was muted.
    const bool value = valueOf(muted);
    if (value == chat.getMuted())
        return false;
    chat.setMuted(value);
    return true;
}

void applyDraft(Chat &chat, const CoreApi::ChatDraftV2Result &answer)
{
    const CoreApi::ChatDraftV2 value = valueOf(answer);
    Draft draft;
    draft.text = value.text;
    draft.textEntities = value.textEntities;
    // The answer has one message id whose meaning depends on the draft's type, while the record
    // keeps two. A reply draft with messageId 42 gives editId 0 and replyId 42; a draft of neither
    // kind leaves both at 0.
    draft.editId = value.type == DraftOfEdit ? value.messageId : 0;
    draft.replyId = value.type == DraftOfReply ? value.messageId : 0;
    chat.setDraft(draft);
}

// Builds the whole new list before touching the record, so an early return leaves the old members
// in place and a change reaches the chat in a single setMembers.
bool applyMembers(Chat &chat, const CoreApi::Int64ListResult &ids, const QList<CoreApi::ChatMemberInfoResult> &infos)
{
    // A failed id list reads as empty. With no infos beside it, that empties the member list; with
    // infos beside it the sizes differ and the members stay.
    const QList<qint64> memberIds = valueOf(ids);
    DCHECK(memberIds.size() == infos.size()) << "Must have same size";
    // The loop reads infos.at(index) for every id, so unequal sizes, say 3 ids and 2 infos, must
    // end here whatever DCHECK does in the build.
    if (memberIds.size() != infos.size())
        return false;
    QList<Chat::Member> members;
    members.reserve(memberIds.size());
    for (int index = 0; index < memberIds.size(); ++index) {
        const CoreApi::ChatMemberInfoResult &info = infos.at(index);
        Chat::Member member;
        member.contactId = memberIds.at(index);
        if (ok(info.result)) {
            member.role = mapFromResult(info.value.role);
            member.comment = info.value.description;
        } else {
            // A member whose info failed is still a member: a plain user without a comment.
            member.role = mapFromResult(CoreApi::ChatMemberRole::User);
            member.comment = QLatin1String("");
        }
        members.append(member);
    }
    // The lists are compared element by element, so the same members in another order count as a
    // change.
    if (members == chat.getMembers())
        return false;
    chat.setMembers(members);
    return true;
}

bool applyCreation(Chat &chat, const CoreApi::DateTimeResult &created)
{
    const QDateTime value = valueOf(created);
    if (value == chat.getCreationDateTime())
        return false;
    chat.setCreationDateTime(value);
    return true;
}

// A name from the core that fails its display-name rules is shown in the core's cleaned form.
QString adjustedName(const CoreApi::StringResult &answer)
{
    QString name = valueOf(answer);
    CoreUtils::adjustDisplayName(name);
    return name;
}

} // namespace

Chat::ContactRole mapFromResult(CoreApi::ChatMemberRole role)
{
    // No default case, so a compiler that checks enum switches can point out a role added to the
    // core; at run time such a value falls through to the lines below the switch.
    switch (role) {
    case CoreApi::ChatMemberRole::Admin:
        return Chat::Admin;
    case CoreApi::ChatMemberRole::User:
        return Chat::User;
    case CoreApi::ChatMemberRole::Excluded:
        return Chat::Excluded;
    case CoreApi::ChatMemberRole::PendingUser:
        return Chat::PendingUser;
    }
    DCHECK(false) << "Some new chat member role not handled in switch";
    return Chat::UnknownRole;
}

bool Mapper::updateChatType(const QSharedPointer<Chat> &chat, const CoreApi::ChatTypeResultV2 &type)
{
    // The null test short-circuits before the pointer is dereferenced; the other updates written
    // in this form depend on the same order of operands.
    return chat && applyType(*chat, type);
}

bool Mapper::updateChatName(const QSharedPointer<Chat> &chat, const CoreApi::StringResult &name)
{
    return chat && applyName(*chat, name);
}

bool Mapper::updateChatAvatarUrl(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &avatarEmpty)
{
    if (!chat)
        return false;
    applyAvatar(*chat, avatarEmpty);
    return true;
}

bool Mapper::updateChatUnreadMessageCount(const QSharedPointer<Chat> &chat, const CoreApi::IntResult &messages,
                                          const CoreApi::IntResult &mentions)
{
    return chat && applyUnread(*chat, messages, mentions);
}

bool Mapper::updateChatMuted(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &muted)
{
    return chat && applyMuted(*chat, muted);
}

bool Mapper::updateChatJoined(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &joined)
{
    if (!chat)
        return false;
    chat->setJoined(valueOf(joined));
    return true;
}

bool Mapper::updateChatDraft(const QSharedPointer<Chat> &chat, const CoreApi::ChatDraftV2Result &draft)
{
    if (!chat)
        return false;
    applyDraft(*chat, draft);
    return true;
}

bool Mapper::updateChatMembers(const QSharedPointer<Chat> &chat, const CoreApi::Int64ListResult &ids,
                               const QList<CoreApi::ChatMemberInfoResult> &infos)
{
    return chat && applyMembers(*chat, ids, infos);
}

bool Mapper::updateChatCreationDateTime(const QSharedPointer<Chat> &chat, const CoreApi::DateTimeResult &created)
{
    return chat && applyCreation(*chat, created);
}

// Fills a chat from one gathered set of answers. Both error exits come before the first field is
// written, so a chat put into the error state keeps its earlier values.
void Mapper::map(const QSharedPointer<Chat> &chat, const ChatDTO &data)
{
    if (!chat)
        return;
    DCHECK(chat->isLoading()) << "Invalid chat state";
    if (!chat->isLoading()) {
        chat->markError(QStringLiteral("Invalid chat state"));
        return;
    }
    // The type answer stands for the whole set in telling whether the core knows the id. Any other
    // failure code goes on, and each failed field is then set by its own rule.
    if (data.type.result == CoreApi::APIResult::InvalidId) {
        chat->markError(QStringLiteral("Invalid chat id"));
        return;
    }
    // What the helpers return is dropped from here on: map reports no change to its caller.
    applyType(*chat, data.type);
    applyName(*chat, data.name);
    applyAvatar(*chat, data.avatarEmpty);
    applyUnread(*chat, data.unreadMessageCount, data.unreadMentionCount);
    applyMuted(*chat, data.muted);
    updateChatJoined(chat, data.joined);
    applyDraft(*chat, data.draft);
    applyMembers(*chat, data.members, data.memberInfos);
    applyCreation(*chat, data.creationDateTime);
    // Comes last, so whoever reacts to the loaded state finds every field already set.
    chat->markLoaded();
}

bool Mapper::updateContactName(const QSharedPointer<Contact> &contact, const CoreApi::StringResult &name)
{
    if (!contact)
        return false;
    // The cleaned name is compared, since the record holds the cleaned form. Comparing the raw one
    // would report a change at each update for a name that cleaning alters.
    const QString value = adjustedName(name);
    if (value == contact->getDisplayName())
        return false;
    contact->setDisplayName(value);
    return true;
}

bool Mapper::updateContactCompanyName(const QSharedPointer<Contact> &contact, const CoreApi::StringResult &name)
{
    if (!contact)
        return false;
    const QString value = adjustedName(name);
    if (value == contact->getCompanyName())
        return false;
    contact->setCompanyName(value);
    return true;
}

bool Mapper::updateContactHasAvatar(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &hasAvatar)
{
    if (!contact)
        return false;
    // Here a failed answer means no avatar and an empty URL, the reverse of the chat rule, where a
    // failure still leads to a URL to fetch.
    contact->setAvatarUrl(valueOf(hasAvatar) ? AppUtils::makeAvatarUrl(QStringLiteral("contact"), contact->getId())
                                             : QUrl());
    return true;
}

bool Mapper::updateContactBlocked(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &blocked)
{
    if (!contact)
        return false;
    contact->setBlockedFlag(valueOf(blocked));
    return true;
}

bool Mapper::updateContactInList(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &inList)
{
    if (!contact)
        return false;
    const bool value = valueOf(inList);
    if (value == contact->getInContactListFlag())
        return false;
    contact->setInContactListFlag(value);
    return true;
}

bool Mapper::updateContactCredentials(const QSharedPointer<Contact> &contact,
                                      const CoreApi::CredentialListResult &credentials)
{
    if (!contact)
        return false;
    // The three start out null and are written back whether or not the list has them. A list with
    // just a username clears phone number and email, and a failed answer clears all three.
    QString username;
    QString phoneNumber;
    QString email;
    for (const CoreApi::Credential &credential : valueOf(credentials)) {
        switch (credential.type) {
        case CoreApi::CredentialType::Username:
            username = credential.value;
            break;
        case CoreApi::CredentialType::Phone:
            phoneNumber = credential.value;
            break;
        case CoreApi::CredentialType::Email:
            email = credential.value;
            break;
        default:
            break;
        }
    }
    contact->setUsername(username);
    contact->setPhoneNumber(phoneNumber);
    contact->setEmail(email);
    return true;
}

void Mapper::map(const QSharedPointer<Contact> &contact, const ContactDTO &data)
{
    if (!contact)
        return;
    // The name answer is the probe for an unknown id here, as the type answer is for a chat. The
    // fields stay untouched on this way out.
    if (data.name.result == CoreApi::APIResult::InvalidId) {
        contact->markError(QStringLiteral("Invalid contact id"));
        return;
    }
    updateContactName(contact, data.name);
    updateContactCompanyName(contact, data.companyName);
    updateContactHasAvatar(contact, data.hasAvatar);
    updateContactBlocked(contact, data.blocked);
    updateContactInList(contact, data.inContactList);
    updateContactCredentials(contact, data.credentials);
    contact->markLoaded();
}

// The info comes as a plain record without a result code, so its values are copied as they are and
// no neutral value steps in. The caller has to pair record and info: their ids are not compared.
void Mapper::map(const QSharedPointer<FileInfo> &file, const CoreApi::FileInfo &info)
{
    if (!file)
        return;
    file->setName(info.name);
    file->setThumbnailUrl(info.hasThumbnail ? AppUtils::makeAvatarUrl(QStringLiteral("file"), file->getId()) : QUrl());
    file->setType(info.type);
    file->setSize(info.size);
    file->setIsFolder(info.isFolder);
    file->setLastModified(info.dateTimeCreate);
    file->setInitiatorId(info.initiatorId);
    file->messageId_ = info.messageId;
    file->markLoaded();
}
