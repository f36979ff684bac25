#pragma once

#include "entries/attachment_message_entry.h"
#include "entries/message_entry.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

// A file or image message as the message repository gathers it, every answer Ok and loaded: its
// file at the path in the core's state, sent by the sender at the id in seconds since the epoch.
// The entries need a registered message repository for their text processor. Test thread.
inline QSharedPointer<AttachmentMessageEntry>
attachmentEntry(qint64 messageId, qint64 chatId, MessageEntry::Type type, const QString &path,
                CoreApi::MessageContentState state = CoreApi::MessageContentState::Available, qint64 fileSize = 10240,
                const QList<CoreApi::ResizeInfo> &resizes = {}, qint64 senderId = 51)
{
    using CoreApi::APIResult;
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.chatId = {APIResult::Ok, chatId};
    ghost.contactId = {APIResult::Ok, senderId};
    ghost.text = {APIResult::Ok, QString()};
    ghost.messageType = {APIResult::Ok, CoreApi::MessageType::Incoming};
    ghost.dateTime = {APIResult::Ok, QDateTime::fromMSecsSinceEpoch(messageId * 1000, Qt::UTC)};
    ghost.type = type;
    AttachmentData data;
    data.messageId = messageId;
    data.filePath = {APIResult::Ok, path};
    data.fileSize = {APIResult::Ok, fileSize};
    data.contentState = {APIResult::Ok, state};
    data.progress = {APIResult::Ok, 0};
    ghost.attachmentData = data;
    ghost.imageResizes = {APIResult::Ok, resizes};
    return QSharedPointer<MessageEntry>(MessageEntry::create(ghost)).dynamicCast<AttachmentMessageEntry>();
}
