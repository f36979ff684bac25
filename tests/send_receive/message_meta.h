#pragma once

#include "core/api/messages/messagesendreceiverstructsV2.h"

// What the messages model asks for to fetch a delivered message's content: the message as it came,
// whole (part 1). Any thread.
inline CoreApi::ApiV2::MessageMetaInfo metaOf(const CoreApi::ApiV2::DownloadedMessage &message)
{
    CoreApi::ApiV2::MessageMetaInfo meta;
    meta.serverMessageId = message.serverMessageId;
    meta.downloadId = message.downloadId;
    meta.fileSize = message.fileSize;
    meta.senderMessageId = message.metaSenderMessageId;
    meta.chatId = message.metaChatId;
    meta.partNumber = 1;
    meta.senderHash = message.senderHash;
    meta.downloadUrl = message.downloadUrl;
    meta.files = message.files;
    return meta;
}
