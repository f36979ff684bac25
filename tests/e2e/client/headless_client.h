#pragma once

#include "core/core.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AccountsModel;
class ChatsModel;
class ContactsModel;
class QSocketNotifier;
class UserMessagesModel;
namespace CoreApi {
class CryptoContainer;
namespace ApiV2 {
class MessageSendReceiverApiInterface;
}
} // namespace CoreApi

// A client with no window: takes one JSON command a line on standard input and prints results and
// the core's events as one JSON object a line on standard output, calling the core's models
// directly. Commands (each may carry "id", echoed in its answer {"event": "done", ...} or
// {"event": "error", "message": ...}):
//   {"op": "sign_up", "login": L, "password": P}   -> "result" once signed in (or refused)
//   {"op": "add_contact", "login": L}               -> "contact"
//   {"op": "open_chat", "login": L}                 -> "chat": the single chat with that contact
//   {"op": "send", "chat": C, "text": T, "mention": L}   -> "message"; "mention" marks "@L" in T
//   {"op": "list", "chat": C}                       -> "messages": [{"id", "text", "entities",
//       "incoming", "status", "server_id", "sender_message_id"}, ...] oldest first
//   {"op": "mark_read", "message": M}               -> "result" of marking it read
//   {"op": "renew_keys"}                            -> "result" once renewed
//   {"op": "state"}                                 -> "account_state", "online"
//   {"op": "export_keys", "password": P}            -> "blob": the keys and chat horizons as
//       exported under P, in hexadecimal
//   {"op": "quit"}                                  stops the core and ends with 0
// Files and images (headless_client_files.cpp; paths are container paths):
//   {"op": "put_file", "path": P, "size": N, "seed": S} -> "sha256": N random bytes written at P
//   {"op": "send_file", "chat": C, "path": P}       -> "message": P sent as a file message
//   {"op": "send_image", "chat": C, "name": F, "width": W, "height": H}   -> "message", "resizes":
//       [{"width", "height", "format", "path", "sha256"}, ...]: the copies the model plans, rendered
//   {"op": "describe", "message": M}                -> "content_state", "file", "mime_type",
//       "status", "resizes": [{"width", "height", "format", "path", "state", "file_size",
//       "download_size"}, ...]
//   {"op": "download", "message": M, "resize": R}   -> "result": the main content when R is
//       negative or absent, else that resize
//   {"op": "file_hash", "path": P | "message": M}   -> "sha256", "size" of P or of M's content file
// Groups, chats, contacts and raw service messages (headless_client_chats.cpp):
//   {"op": "create_group", "name": N, "members": [L, ...]}   -> "chat", "server_id" once made
//   {"op": "remove_member", "chat": C, "login": L}  -> "result" once the service has answered
//   {"op": "sync_groups"}                           asks the server for the user's groups
//   {"op": "chats"}                                 -> "chats": [{"id", "name", "server_id", "type"}, ...]
//   {"op": "contact", "login": L}                   -> "contact", "name" (as shown), "hidden"
//   {"op": "post_service", "mime_type": T, "payload": [ITEM, ...], "server_chat": S, "receivers":
//       [L, ...], "sender": L}   -> "sender_message_id": posts a service message through the send
//       and receive service; a group's when "receivers" is empty; "sender" (default: the user) is
//       the sender its body claims. ITEMs: ["hash", L], ["i64", N], ["utf8", TEXT], ["vcard", NAME]
// Events: {"event": "ready", "account_state": N}, {"event": "account_state", "state": N},
// {"event": "message", "chat", "id", "incoming", "text", "entities", "server_id"} for each message
// added, {"event": "status", "chat", "id", "status"} for each delivery status change,
// {"event": "content", "chat", "id", "state"} for each content state change and
// {"event": "resize", "chat", "id", "resize", "state"} for each resize state change.
//
// Lives on the application's thread; the models are called on their own thread and wait for.
class HeadlessClient : public QObject
{
    Q_OBJECT

public:
    // deviceIdentifier: the platform's unique identifier of this device.
    HeadlessClient(std::shared_ptr<CoreApi::Core> core, const QString &deviceIdentifier, QObject *parent = nullptr);
    ~HeadlessClient() override;

    // Connects the models' signals and starts reading standard input; false without the models.
    bool start();

    static void print(const QJsonObject &line);

signals:
    void quitRequested();

private:
    void readInput();
    void runLine(const QByteArray &line);
    QJsonObject signUp(const QJsonObject &command, qint64 id);
    QJsonObject addContact(const QJsonObject &command);
    QJsonObject openChat(const QJsonObject &command, qint64 id);
    QJsonObject send(const QJsonObject &command);
    QJsonObject list(const QJsonObject &command);
    QJsonObject markRead(const QJsonObject &command);
    QJsonObject renewKeys(qint64 id);
    QJsonObject exportKeys(const QJsonObject &command);
    QJsonObject accountState();
    QJsonObject describeMessage(qint64 messageId);
    QJsonObject putFile(const QJsonObject &command);
    QJsonObject sendFile(const QJsonObject &command);
    QJsonObject sendImage(const QJsonObject &command);
    // Runs send on the messages model's thread -> the id of the message it added (0: none).
    qint64 sentMessageId(int &result, const std::function<int()> &send);
    QJsonObject describeContent(const QJsonObject &command);
    QJsonObject download(const QJsonObject &command);
    QJsonObject fileHash(const QJsonObject &command);
    // The transfer commands above by name; empty for any other op.
    QJsonObject runFileCommand(const QString &op, const QJsonObject &command);
    static bool isChatCommand(const QString &op);
    QJsonObject runChatCommand(const QString &op, const QJsonObject &command, qint64 id);
    QJsonObject createGroup(const QJsonObject &command, qint64 id);
    QJsonObject removeMember(const QJsonObject &command, qint64 id);
    // The contact of that login, added when it is new; 0 when it cannot be.
    qint64 contactOf(const QString &login);
    QJsonObject chatList();
    QJsonObject describeContact(const QJsonObject &command);
    QJsonObject postService(const QJsonObject &command);
    void connectChats();
    void connectTransfers();
    void connectModels();
    // A message added (status false) or its delivery status changed.
    struct Announcement
    {
        bool status = false;
        qint64 chatId = 0;
        qint64 messageId = 0;
        // "content" or "resize" for a transfer's state change; empty for the two above.
        QString transfer;
        int resizeNumber = -1;
    };
    QJsonObject describeTransfer(const Announcement &announcement);
    void announce(const Announcement &announcement);

    std::shared_ptr<CoreApi::Core> core_;
    QString deviceIdentifier_;
    std::shared_ptr<AccountsModel> accounts_;
    std::shared_ptr<ContactsModel> contacts_;
    std::shared_ptr<ChatsModel> chats_;
    std::shared_ptr<UserMessagesModel> messages_;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> sendReceive_;
    QSocketNotifier *input_ = nullptr;
    QByteArray partial_;
    // Commands whose answer comes with a model's callback: their ids, -1 when none is waiting.
    qint64 signUpId_ = -1;
    qint64 renewId_ = -1;
    // Per chat, the id of the command waiting for the service's answer to it.
    QHash<qint64, qint64> groupCreations_;
    qint64 nextServiceMessageId_ = 0;
    QHash<qint64, qint64> memberRemovals_;
    QList<Announcement> announcements_;
    bool announcing_ = false;
};
