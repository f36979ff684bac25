#pragma once

#include "core/core.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AccountsModel;
class ChatsModel;
class ContactsModel;
class QSocketNotifier;
class UserMessagesModel;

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
//   {"op": "quit"}                                  stops the core and ends with 0
// Events: {"event": "ready", "account_state": N}, {"event": "account_state", "state": N},
// {"event": "message", "chat", "id", "incoming", "text", "entities", "server_id"} for each message
// added, {"event": "status", "chat", "id", "status"} for each delivery status change.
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
    QJsonObject accountState();
    QJsonObject describeMessage(qint64 messageId);
    void connectModels();
    // A message added (status false) or its delivery status changed.
    struct Announcement
    {
        bool status = false;
        qint64 chatId = 0;
        qint64 messageId = 0;
    };
    void announce(const Announcement &announcement);

    std::shared_ptr<CoreApi::Core> core_;
    QString deviceIdentifier_;
    std::shared_ptr<AccountsModel> accounts_;
    std::shared_ptr<ContactsModel> contacts_;
    std::shared_ptr<ChatsModel> chats_;
    std::shared_ptr<UserMessagesModel> messages_;
    QSocketNotifier *input_ = nullptr;
    QByteArray partial_;
    // Commands whose answer comes with a model's callback: their ids, -1 when none is waiting.
    qint64 signUpId_ = -1;
    qint64 renewId_ = -1;
    QList<Announcement> announcements_;
    bool announcing_ = false;
};
