#pragma once

#include "core/types/api_result.h"
#include "core/types/message_getter_results.h"

#include <QMetaType>

// The file data of an attachment message (a file, an image or a voice message) as the message
// repository reads it from the core: the path, size, content state and progress carry the code of
// the one message-information answer they come from, the thumbnail that of its own answer. A value
// filled on the chats manager's thread and read on the GUI thread; any thread.
struct AttachmentData
{
    qint64 messageId = 0;
    // The last component of the path is the file name an entry shows.
    CoreApi::StringResult filePath;
    CoreApi::Int64Result fileSize;
    CoreApi::MessageContentStateResult contentState;
    // In percent.
    CoreApi::Int64Result progress;
    CoreApi::ByteArrayResult thumbnail;
};

// The image of a captcha message: the text of its URL. A value; any thread.
struct ImageData
{
    qint64 messageId = 0;
    CoreApi::StringResult imageUrl;
};

Q_DECLARE_METATYPE(AttachmentData)
Q_DECLARE_METATYPE(ImageData)
