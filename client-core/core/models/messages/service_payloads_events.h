#pragma once

#include "core/network/frontend_protocol_records.h"
#include "core/types/message_api_types.h"

#include <QByteArray>
#include <QList>

// The payloads of the service messages about contacts, devices, messages, screenshots and calls,
// each read by a pure function of the peer's bytes (one source file each). A payload that ends
// early leaves the fields it lacks zero or empty; a list whose count cannot fit in the bytes
// left, or whose last item is cut short, reads as an empty list. Any thread.
namespace servicepayload {

// A contact's profile changed on some device.
struct ProfileUpdated
{
    QByteArray loginHash;
    QByteArray vCard;
    qint64 deviceId = 0; // the device that made the change
};
ProfileUpdated readProfileUpdated(const QByteArray &payload);

// The contact list changed on some device; the leading bytes carry nothing the client reads.
struct ContactListUpdated
{
    QByteArray leading;
    qint64 deviceId = 0;
};
ContactListUpdated readContactListUpdated(const QByteArray &payload);

// Someone from the user's address book joined the messenger.
struct UserJoined
{
    QByteArray loginHash;
    QByteArray vCard;
};
UserJoined readUserJoined(const QByteArray &payload);

// Another device of the account was authorized: its name, address, a further text (UTF-8 each)
// and its hash.
CoreApi::MessageNewDeviceInfo readNewDevice(const QByteArray &payload);

// The server's answer to an address-book import: the cards of the imported users.
struct ImportedContacts
{
    QByteArray leading;
    qint64 leadingValue = 0;
    qint64 sessionId = 0;
    QList<QByteArray> cards;
};
ImportedContacts readImportedContacts(const QByteArray &payload);

// A member took a screenshot of a chat.
struct ScreenshotTaken
{
    qint64 groupIdOnServer = 0; // 0 for a single chat
    QByteArray takerHash;
    QByteArray partnerHash; // the single chat's other member
};
ScreenshotTaken readScreenshotTaken(const QByteArray &payload);

// The sender deleted some of their messages, named by their sender message ids.
struct MessagesDeleted
{
    qint64 chatId = 0; // not trusted: the chat is the one the messages are in
    bool flag = false;
    QList<qint64> senderMessageIds;
};
MessagesDeleted readMessagesDeleted(const QByteArray &payload);

// Messages deleted, each named by its sender's pair.
QList<DeletedMessage> readMessagesDeletedV2(const QByteArray &payload);

// Every message of the single chat with this partner was deleted.
QByteArray readSingleChatMessagesDeleted(const QByteArray &payload);

// A group call ended.
struct GroupCallEnded
{
    qint64 idOnServer = 0;
    qint32 value = 0;
};
GroupCallEnded readGroupCallEnded(const QByteArray &payload);

} // namespace servicepayload
