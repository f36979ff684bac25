#pragma once

#include "entries/message_entry.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

// A message as the message repository gathers it, every answer Ok, built into its entry (a text
// entry unless another type is given); its time is the id in seconds since the epoch. The entries
// need a registered message repository for their text processor. Test thread.
inline QSharedPointer<MessageEntry> textEntry(qint64 messageId, qint64 chatId, qint64 senderId, const QString &text,
                                              MessageEntry::Type type = MessageEntry::Text,
                                              CoreApi::MessageType direction = CoreApi::MessageType::Incoming)
{
    using CoreApi::APIResult;
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.chatId = {APIResult::Ok, chatId};
    ghost.contactId = {APIResult::Ok, senderId};
    ghost.text = {APIResult::Ok, text};
    ghost.messageType = {APIResult::Ok, direction};
    ghost.dateTime = {APIResult::Ok, QDateTime::fromMSecsSinceEpoch(messageId * 1000, Qt::UTC)};
    ghost.deliveryStatus = {APIResult::Ok, CoreApi::MessageDeliveryStatus::Delivered};
    ghost.mimeType = {APIResult::Ok, CoreApi::MessageMimeType::TextMessage};
    ghost.textEntities = {APIResult::Ok, QByteArray("[]")};
    ghost.type = type;
    return QSharedPointer<MessageEntry>(MessageEntry::create(ghost));
}

// The few fields every entry reads of an incoming message of that type, every answer Ok; the test
// adds what its entry needs (a service notice's kind, a call's record) and builds it.
inline MessageEntry::GhostDataType incomingGhost(qint64 messageId, qint64 chatId, qint64 senderId,
                                                 MessageEntry::Type type)
{
    using CoreApi::APIResult;
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.chatId = {APIResult::Ok, chatId};
    ghost.contactId = {APIResult::Ok, senderId};
    ghost.messageType = {APIResult::Ok, CoreApi::MessageType::Incoming};
    ghost.type = type;
    return ghost;
}
