#pragma once

#include "records/chat.h"
#include "records/contact.h"
#include "records/file_info.h"
#include "repositories/chat_dto.h"
#include "repositories/contact_dto.h"

#include "core/controllers/api/files_generated_interface.h"

#include <QList>
#include <QSharedPointer>

// Copies the core's answers into the UI records. A value counts only with result code 0; any other
// code puts the field's neutral value in its place (null text, false, 0, invalid date-time, empty
// list, empty draft), so a failed answer clears what the record held. The update functions report
// whether they changed the record, which the repositories turn into change signals; the avatar,
// joined, blocked, draft and credential updates always report a change. A null record is left
// alone (false). No state; GUI thread, where the records live.
class Mapper
{
public:
    Mapper() = delete;

    static bool updateChatType(const QSharedPointer<Chat> &chat, const CoreApi::ChatTypeResultV2 &type);
    static bool updateChatName(const QSharedPointer<Chat> &chat, const CoreApi::StringResult &name);
    static bool updateChatAvatarUrl(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &avatarEmpty);
    static bool updateChatUnreadMessageCount(const QSharedPointer<Chat> &chat, const CoreApi::IntResult &messages,
                                             const CoreApi::IntResult &mentions);
    static bool updateChatMuted(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &muted);
    static bool updateChatJoined(const QSharedPointer<Chat> &chat, const CoreApi::BoolResult &joined);
    static bool updateChatDraft(const QSharedPointer<Chat> &chat, const CoreApi::ChatDraftV2Result &draft);
    // Ids and infos pair up index by index; lists of different lengths change nothing.
    static bool updateChatMembers(const QSharedPointer<Chat> &chat, const CoreApi::Int64ListResult &ids,
                                  const QList<CoreApi::ChatMemberInfoResult> &infos);
    static bool updateChatCreationDateTime(const QSharedPointer<Chat> &chat, const CoreApi::DateTimeResult &created);
    // For a loading chat: every field, then loaded; "Invalid chat id" for an id the core does not
    // know; a chat that is not loading is marked "Invalid chat state" and left as it was.
    static void map(const QSharedPointer<Chat> &chat, const ChatDTO &data);

    static bool updateContactName(const QSharedPointer<Contact> &contact, const CoreApi::StringResult &name);
    static bool updateContactCompanyName(const QSharedPointer<Contact> &contact, const CoreApi::StringResult &name);
    static bool updateContactHasAvatar(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &hasAvatar);
    static bool updateContactBlocked(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &blocked);
    static bool updateContactInList(const QSharedPointer<Contact> &contact, const CoreApi::BoolResult &inList);
    // Credentials of a kind the desktop does not show are skipped; a later one of a kind wins.
    static bool updateContactCredentials(const QSharedPointer<Contact> &contact,
                                         const CoreApi::CredentialListResult &credentials);
    // Every field, then loaded, whatever the state was; "Invalid contact id" for an unknown id.
    static void map(const QSharedPointer<Contact> &contact, const ContactDTO &data);

    static void map(const QSharedPointer<FileInfo> &file, const CoreApi::FileInfo &info);
};

// The core's member roles one up (Admin 1 .. PendingUser 4); UnknownRole for one it does not have.
Chat::ContactRole mapFromResult(CoreApi::ChatMemberRole role);
