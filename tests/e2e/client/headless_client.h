#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
namespace CoreApi {
class AccountsGeneratedInterface;
class ApiGeneratedInterface;
class AudioRecorderAndPlayerGeneratedInterface;
class CallsGeneratedInterface;
class ChatsGeneratedInterface;
class ContactsGeneratedInterface;
class DevicesGeneratedInterface;
class FilesGeneratedInterface;
class ServiceInfoGeneratedInterface;
class StatesGeneratedInterface;
} // namespace CoreApi

// A client with no window: takes one JSON command a line on standard input and prints results and
// the core's events as one JSON object a line on standard output. It runs on the core's public API
// alone, as the desktop does: the API root, the area controllers, their signals and delegates.
// Commands (each may carry "id", echoed in its answer {"event": "done", ...} or
// {"event": "error", "message": ...}):
//   {"op": "sign_up", "login": L, "password": P}   -> "result" once signed in (or refused)
//   {"op": "sign_in", "login": L, "password": P}   -> "result" of signing this device in to the
//       account another device made (the sign-in result; the account is ready when its
//       account_state event says 3)
//   {"op": "add_contact", "login": L, "add": B}     -> "contact": found by the server's search and
//       added to the contact list; with "add" false it stays a user found, out of the list
//   {"op": "open_chat", "login": L | "contact": I}  -> "chat": the single chat with that contact;
//       a login adds the contact to the list (or shows it), an id leaves the contact as it is
//   {"op": "send", "chat": C, "text": T, "mention": L, "reply": M, "preview": B}   -> "message";
//       "mention" marks "@L" in T, "reply" is the id of the message it replies to, "preview" true
//       asks the service for a link preview of a text that is one link, as the desktop's sends do
//   {"op": "list", "chat": C}                       -> "messages": [{"id", "chat", "text",
//       "entities", "incoming", "status", "reply", "edited", "removed", "time_ms"}, ...] oldest first
//       ("time_ms": the message's time, ms since 1970); "message" events carry the same fields
//   {"op": "mark_read", "message": M}               -> "result" of marking it read
//   {"op": "renew_keys"}                            -> "result" once renewed
//   {"op": "import_account_data"}                   -> "state" once the import of the account's
//       data the sign-in offered has ended (3 finished, 4 failed); at once when none waits
//   {"op": "state"}                                 -> "account_state", "online"
//   {"op": "export_keys", "password": P}            -> "blob": the keys and chat horizons as
//       exported under P, in hexadecimal
//   {"op": "quit"}                                  stops the core and ends with 0
// Files and images (headless_client_files.cpp; paths are container paths):
//   {"op": "put_file", "path": P, "size": N, "seed": S} -> "sha256": N random bytes written at P
//   {"op": "put_file", "path": P, "from": F}        -> "sha256", "size": the host's file F written at P
//   {"op": "send_file", "chat": C, "path": P}       -> "message": P sent as a file message
//   {"op": "send_image", "chat": C, "name": F, "width": W, "height": H}   -> "message", "resizes":
//       [{"width", "height", "format", "path", "sha256"}, ...]: the copies the chats area plans,
//       rendered; with "from": a host image file in place of W and H, every copy is it, scaled
//   {"op": "describe", "message": M}                -> "content_state", "file", "mime_type",
//       "status", "resizes": [{"width", "height", "format", "path", "state", "file_size",
//       "download_size"}, ...]
//   {"op": "download", "message": M, "resize": R}   -> "result": the main content when R is
//       negative or absent, else that resize
//   {"op": "file_hash", "path": P | "message": M}   -> "sha256", "size" of P or of M's content file
//   {"op": "list_dir", "path": P}                  -> "names": the files of container directory P, sorted
// Runs of texts and edits (headless_client_texts.cpp):
//   {"op": "send_texts", "chat": C, "prefix": P, "count": N}   -> "messages": the ids of the texts
//       "P 001" to "P N", sent in that order without a round trip each
//   {"op": "edit", "message": M, "text": T}         -> "result" once the edit is stored
//   {"op": "delete", "message": M}                  -> "result" (0 removed, 2 no such message, 3
//       refused by the store), "for": "everyone" for an own message (the others see it removed)
//       or "me" for a received one (hidden on this device only), as the chats area decides
// Groups, chats, contacts and devices (headless_client_chats.cpp):
//   {"op": "create_group", "name": N, "members": [L, ...]}   -> "chat", "server_id" once made
//   {"op": "rename_group", "chat": C, "name": N}   -> "result" once the service has answered
//   {"op": "remove_member", "chat": C, "login": L}  -> "result" once the service has answered
//   {"op": "delete_chat", "chat": C}                -> "result" (a CloseChatResult, 0 deleted) once
//       the core has deleted C here for every member (the desktop's "Delete chat"); the service is
//       asked after the answer
//   {"op": "join_url", "chat": C}                   -> "result", "url": the chat's join link
//   {"op": "join", "url": U}                        -> "result", "chat": the chat joined by it
//   {"op": "refresh", "chat": C}                    asks the server what changed in the group
//   {"op": "chats"}                                 -> "chats": [{"id", "name", "server_id", "type"}, ...]
//   {"op": "unread", "chat": C}                     -> "unread" of that chat, "total" of all
//   {"op": "contact", "login": L}                   -> "contact", "name" (as shown), "hidden"
//   {"op": "contacts"}                              -> "contacts": the contact list's logins,
//       "blocked": the blocked list's contact ids
//   {"op": "devices"}                               -> "result", "devices": [{"hash", "name", "ip",
//       "os", "registered_ms"}, ...] this device first, "current": this device's hash
//   {"op": "remove_device", "hash": H}              -> "result" (0 removed, 1 no such device)
//   {"op": "rename_device", "name": N}              -> "result" of renaming this device
//   {"op": "export_file", "path": P | "message": M, "to": F}   -> "size": P or M's content file
//       written out of the container to the host's file F
// Voice messages (headless_client_voice.cpp; files are container paths):
//   {"op": "record", "file": P}                     -> "result" of the start (1: Busy); the
//       recording ends with {"event": "record_stopped", "file", "result"}
//   {"op": "stop_record"}                           -> "result", "file" once the recording is stored
//   {"op": "play", "file": P | "message": M}        -> "result" of the start; the end comes as
//       {"event": "play_stopped", "file", "result"}
//   {"op": "send_voice", "chat": C, "file": P}      -> "message": P sent as a voice message
// Calls (headless_client_calls.cpp; the calls API names a call by its chat, C below):
//   {"op": "call", "chat": C | "contact": L}        -> "chat" at once; the start's answer comes as
//       {"event": "call_started", "chat", "result"} once the service has the callee's answer
//   {"op": "group_call", "chat": C}                 the same for a group chat
//   {"op": "answer" | "reject" | "hangup" | "leave", "call": C}   asked of the calls API
//   {"op": "mute", "call": C, "on": B}
//   {"op": "control_code", "call": C}               -> "code", null without an established call
//   {"op": "group_members", "chat": C}              -> "members": contact ids in the chat's call
//   {"op": "history"}                               -> "calls": [{"id", "chat", "message",
//       "incoming", "result", "duration", "service_type", "linked"}, ...] newest
//       first; "linked" is the record the call service message M leads to (0: none)
// Profiles, blocking, shared contacts and mentions (headless_client_contacts.cpp):
//   {"op": "set_profile", "name": N, "color": "#rrggbb"}   -> "result" of publishing the own card
//       once its name is N and its avatar a square of that colour, "avatar" as chat_card gives it
//   {"op": "chat_card", "chat": C}                  -> "name", "avatar": what the chat list shows of
//       C, the avatar as the SHA-256 of its small picture ("" for none)
//   {"op": "block", "login": L, "on": B}            -> "contact", "blocked": L blocked (or, "on"
//       false, unblocked), answered with the server's block list asked after the change
//   {"op": "share_contact", "chat": C, "login": L | "contact": I}   -> "contact": the card of L (or
//       of contact I) sent into C
//   {"op": "shared_contact", "message": M}          -> "contact", "name", "login" of the card M carries
//   {"op": "mentions", "chat": C, "part": P}        -> "contacts": whom "@P" offers in C
//   {"op": "page", "chat": C, "count": N}           -> "result", "messages" as "list" gives them: the
//       newest N (50) of C as the desktop's chat opens on them, the server asked where need be
// Commands of the hook given to the constructor come after these (main.cpp).
// Events: {"event": "ready", "account_state": N}, {"event": "account_state", "state": N},
// {"event": "message", "chat", "id", "incoming", "text", "entities", "status"} for each message
// added, {"event": "changed", ...the same fields} for each message changed (an edit, a removal for
// everyone, which "removed" marks),
// {"event": "deleted", "chat", "ids"} for messages taken out of a chat, {"event": "status", "chat",
// "id", "status"} for each delivery status change (3 uploading, 0 uploaded, 2 read: no receiver
// reports a delivery), {"event": "device_deleted"} when the service refuses this device as removed
// from the account,
// {"event": "content", "chat", "id", "state"} for each content state change,
// {"event": "resize", "chat", "id", "resize", "state"} for each resize state change,
// {"event": "total_unread", "count": N} for each change of the total unread count, and
// {"event": "group" | "chat_name" | "kicked" | "closed_and_deleted", "chat"} when a group chat comes,
// is renamed, the user is removed from it, or an administrator deletes it for everyone,
// {"event": "chat_deleted", "chat"} when the chat was deleted elsewhere (the partner deleted a single
// chat for both, or the user on another device), and
// {"event": "role", "chat", "role"} when the user's role in it changes.
// Each signal of the calls API comes as {"event": "call_" + its name, ...its arguments}: for
// example {"event": "call_callbackStateVoiceChanged2", "direction", "prev", "state", "error", "chat"}.
//
// Lives on the application's (GUI) thread. Operations reach the controllers by queued calls and
// answer through delegates that carry this object as their receiver; getters are blocking calls
// onto the controllers' thread; signals arrive queued into the one ordered event log.
class HeadlessClient : public QObject
{
    Q_OBJECT

public:
    // Answers a command this client does not know; an empty object for one it does not know either.
    using ExtraCommands = std::function<QJsonObject(const QString &op, const QJsonObject &command)>;

    HeadlessClient(std::shared_ptr<CoreApi::ApiGeneratedInterface> api, ExtraCommands extra, QObject *parent = nullptr);
    ~HeadlessClient() override;

    // Connects the controllers' signals and starts reading standard input; false without them.
    bool start();

    static void print(const QJsonObject &line);

signals:
    void quitRequested();

private:
    void readInput();
    void runLine(const QByteArray &line);
    // Prints the answer of the command of that id.
    static void answer(qint64 id, QJsonObject line);
    QJsonObject signUp(const QJsonObject &command, qint64 id);
    QJsonObject signIn(const QJsonObject &command, qint64 id);
    QJsonObject addContact(const QJsonObject &command, qint64 id);
    QJsonObject openChat(const QJsonObject &command, qint64 id);
    QJsonObject send(const QJsonObject &command, qint64 id);
    QJsonObject list(const QJsonObject &command);
    QJsonObject markRead(const QJsonObject &command);
    QJsonObject renewKeys(qint64 id);
    QJsonObject importAccountData(qint64 id);
    QJsonObject exportKeys(const QJsonObject &command);
    QJsonObject accountState();
    QJsonObject describeMessage(qint64 messageId);
    // The line of a message the user sees, none for the chat's opening line: both asked of the
    // controllers' thread in one wait rather than one each. Controllers' thread inside.
    std::optional<QJsonObject> describeShownMessage(qint64 messageId);
    // Whether the message is the chat's opening line the chats area adds of its own.
    bool isCreationMarkerOnCore(qint64 messageId) const;
    QJsonObject describeMessageOnCore(qint64 messageId) const;
    QJsonObject putFile(const QJsonObject &command);
    QJsonObject sendFile(const QJsonObject &command, qint64 id);
    QJsonObject sendImage(const QJsonObject &command, qint64 id);
    // The file and image sends learn their message's id from its announcement: the command of
    // that id waits for the next own file or image message of the chat, then answers with it.
    void awaitSent(qint64 chatId, qint64 id, const QJsonObject &answer);
    void answerSent(const QJsonObject &message);
    QJsonObject describeContent(const QJsonObject &command);
    QJsonObject download(const QJsonObject &command);
    QJsonObject fileHash(const QJsonObject &command);
    QJsonObject listDirectory(const QJsonObject &command);
    QJsonObject exportFile(const QJsonObject &command);
    // The container path a command names: its "path", or the content file of its "message".
    QString containerPathOf(const QJsonObject &command);
    // The voice-message commands.
    static bool isVoiceCommand(const QString &op);
    QJsonObject runVoiceCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject record(const QJsonObject &command, qint64 id);
    QJsonObject stopRecord(qint64 id);
    QJsonObject play(const QJsonObject &command, qint64 id);
    QJsonObject sendVoice(const QJsonObject &command, qint64 id);
    // The calls commands and signals.
    static bool isCallCommand(const QString &op);
    QJsonObject runCallCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject startCall(const QJsonObject &command, qint64 id);
    void startCallInChat(qint64 chatId, qint64 id);
    QJsonObject groupMembers(const QJsonObject &command, qint64 id);
    QJsonObject setRingingTime(const QJsonObject &command, qint64 id);
    QJsonObject history(qint64 id);
    // Each record of the history list, read one by one; answers the command once all are in.
    void collectHistory(qint64 id, const QList<qint64> &callIds, QJsonArray calls);
    QJsonObject describeCallRecord(const QJsonObject &record);
    void connectCalls();
    // The transfer commands above by name.
    static bool isFileCommand(const QString &op);
    QJsonObject runFileCommand(const QString &op, const QJsonObject &command, qint64 id);
    static bool isTextCommand(const QString &op);
    QJsonObject runTextCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject sendTexts(const QJsonObject &command, qint64 id);
    QJsonObject edit(const QJsonObject &command);
    QJsonObject deleteMessage(const QJsonObject &command);
    static bool isChatCommand(const QString &op);
    QJsonObject runChatCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject createGroup(const QJsonObject &command, qint64 id);
    void answerCreation(qint64 id, qint64 chatId, int result);
    QJsonObject renameGroup(const QJsonObject &command, qint64 id);
    QJsonObject removeMember(const QJsonObject &command, qint64 id);
    QJsonObject addMember(const QJsonObject &command, qint64 id);
    QJsonObject setAdmin(const QJsonObject &command, qint64 id);
    QJsonObject leaveGroup(const QJsonObject &command, qint64 id);
    QJsonObject setGroupAvatar(const QJsonObject &command, qint64 id);
    QJsonObject closeGroup(const QJsonObject &command, qint64 id);
    QJsonObject members(const QJsonObject &command);
    QJsonObject deleteChat(const QJsonObject &command, qint64 id);
    QJsonObject joinUrl(const QJsonObject &command, qint64 id);
    QJsonObject join(const QJsonObject &command, qint64 id);
    QJsonObject unread(const QJsonObject &command);
    QJsonObject contactLists();
    QJsonObject deviceList(qint64 id);
    QJsonObject removeDevice(const QJsonObject &command, qint64 id);
    QJsonObject renameDevice(const QJsonObject &command, qint64 id);
    // The contact of that login, added when it is new; 0 when it cannot be.
    qint64 contactOf(const QString &login);
    // The user's own login as the account knows it.
    QString ownLogin();
    QJsonObject chatList();
    QJsonObject describeContact(const QJsonObject &command);
    static bool isContactCommand(const QString &op);
    QJsonObject runContactCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject setProfile(const QJsonObject &command, qint64 id);
    QJsonObject chatCard(const QJsonObject &command);
    QJsonObject block(const QJsonObject &command, qint64 id);
    QJsonObject shareContact(const QJsonObject &command);
    QJsonObject sharedContact(const QJsonObject &command);
    QJsonObject mentions(const QJsonObject &command);
    QJsonObject page(const QJsonObject &command, qint64 id);
    void connectContacts();
    void connectAccounts();
    void connectChats();
    void connectTransfers();
    void connectMessages();
    // A message added (status false) or its delivery status changed, a message changed, or messages
    // deleted.
    struct Announcement
    {
        bool status = false;
        qint64 chatId = 0;
        qint64 messageId = 0;
        // "content" or "resize" for a transfer's state change; empty for the others.
        QString transfer;
        int resizeNumber = -1;
        bool changed = false;
        // The messages taken out of the chat; empty for the others.
        QList<qint64> deleted;
    };
    QJsonObject describeTransfer(const Announcement &announcement);
    void announce(const Announcement &announcement);

    std::shared_ptr<CoreApi::ApiGeneratedInterface> api_;
    ExtraCommands extra_;
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> accounts_;
    std::shared_ptr<CoreApi::ContactsGeneratedInterface> contacts_;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> files_;
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> devices_;
    std::shared_ptr<CoreApi::StatesGeneratedInterface> states_;
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> serviceInfo_;
    std::shared_ptr<CoreApi::CallsGeneratedInterface> calls_;
    std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> voice_;
    // The stop_record command waiting for the recording to be stored; 0 when none.
    qint64 stopRecordId_ = 0;
    QString recordFile_;
    QSocketNotifier *input_ = nullptr;
    QByteArray partial_;
    // The sign_up commands waiting for the own card's publication, oldest first.
    QList<qint64> publishes_;
    // The set_profile commands waiting for the own card's publication, oldest first.
    QList<qint64> profilePublishes_;
    // The add_contact commands waiting for the server's search, oldest first, each with whether
    // the user found is to be added to the contact list.
    QList<QPair<qint64, bool>> searches_;
    // Per chat, the id of the command waiting for the service's answer to it.
    QHash<qint64, qint64> groupCreations_;
    // Creation answers that came before their command learned the chat's id.
    QHash<qint64, int> unclaimedCreations_;
    QHash<qint64, qint64> renames_;
    // chat id -> the id of the delete_chat command waiting for its answer.
    QHash<qint64, qint64> deletions_;
    // chat id -> the id of the set_admin or leave command waiting for its answer.
    QHash<qint64, qint64> adminChanges_;
    QHash<qint64, qint64> leaves_;
    // chat id -> the id of the set_group_avatar or close_group command waiting for its answer.
    QHash<qint64, qint64> avatarChanges_;
    QHash<qint64, qint64> closes_;
    struct SentContent
    {
        qint64 id = 0;
        QJsonObject answer;
    };
    // Per chat, the file and image sends waiting for their message, oldest first.
    QHash<qint64, QList<SentContent>> contentSends_;
    QList<Announcement> announcements_;
    bool announcing_ = false;
};
