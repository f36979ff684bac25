#pragma once

#include "core/types/api_result.h"
#include "core/types/message_types.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// The public API's answers about links, previews, instant views and comments chats. Plain values;
// any thread. The chat answers themselves are the chats model's (core/types/chat_link_results.h).

namespace CoreApi {

// What a link of the application's own scheme names.
enum class InternalUrlType : int {
    NotInternal = 0,
    OpenChat = 1,
    Message = 2,
};

// A link processed for the application: what was asked for, what to act on, the instant view's
// link type (2 an internal link) and, for an internal link, its InternalUrlType.
struct ProcessUrlInfo
{
    QString originalUrl;
    QString url;
    int type = 0;
    int internalType = 0;

    bool operator==(const ProcessUrlInfo &other) const
    {
        return originalUrl == other.originalUrl && url == other.url && type == other.type
            && internalType == other.internalType;
    }
};

enum class ProcessUrlResult : int {
    Ok = 0,
};

enum class ProcessUrlForMessageResult : int {
    Ok = 0,
    NoPreview = 1,
    RequestError = 2,
};

enum class PreviewImageResult : int {
    Ok = 0,
    NoPreview = 1,
    NoImageUrl = 2,
    DownloadError = 3,
};

enum class IVForUrlResult : int {
    Ok = 0,
    Error = 1,
};

enum class IVForCommentsChatResult : int {
    Ok = 0,
    InvalidId = 1,
    InvalidReferrer = 2,
    NetworkError = 3,
};

enum class ChatByUrlCommentsCountResult : int {
    Ok = 0,
    // The comments lookup failed; the count is 0.
    Error = 1,
};

using MessagePreviewInfoResult = ApiValueResult<MessagePreviewInfo>;

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::InternalUrlType)
Q_DECLARE_METATYPE(CoreApi::ProcessUrlInfo)
Q_DECLARE_METATYPE(CoreApi::ProcessUrlResult)
Q_DECLARE_METATYPE(CoreApi::ProcessUrlForMessageResult)
Q_DECLARE_METATYPE(CoreApi::PreviewImageResult)
Q_DECLARE_METATYPE(CoreApi::IVForUrlResult)
Q_DECLARE_METATYPE(CoreApi::IVForCommentsChatResult)
Q_DECLARE_METATYPE(CoreApi::ChatByUrlCommentsCountResult)
Q_DECLARE_METATYPE(CoreApi::MessagePreviewInfoResult)
