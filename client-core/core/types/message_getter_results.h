#pragma once

#include "core/types/api_result.h"
#include "core/types/message_api_types.h"
#include "core/types/message_types.h"

#include <QList>
#include <QMetaType>

// The answers of the public API's per-message getters, resize downloads and removals. Plain
// values: any thread.
namespace CoreApi {

using MessageTypeResult = ApiValueResult<MessageType>;
using MessageDeliveryStatusResult = ApiValueResult<MessageDeliveryStatus>;
using MessageContentStateResult = ApiValueResult<MessageContentState>;
using ImageMessageResizesResult = ApiValueResult<QList<ResizeInfo>>;

// Not an ApiValueResult: the records compare by no field of their own.
struct MessageInfoResult
{
    APIResult result = APIResult::InvalidId;
    MessageInfo value;
};

struct MessageNewDeviceInfoResult
{
    APIResult result = APIResult::InvalidId;
    MessageNewDeviceInfo value;
};

enum class StartResizeDownloadingResult : int {
    Ok = 0,
    InvalidId = 1,
    InvalidResizeNumber = 2, // not below the number of the message's resizes
    NotImageMessage = 3,
    UnknownError = 4,
};

// The outcome of a whole removal; the per-message outcomes follow Ok only.
enum class RemoveChatMessagesResult : int {
    Ok = 0,
    ChatNotFound = 1,
    TooManyMessages = 2,
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::MessageTypeResult)
Q_DECLARE_METATYPE(CoreApi::MessageDeliveryStatusResult)
Q_DECLARE_METATYPE(CoreApi::MessageContentStateResult)
Q_DECLARE_METATYPE(CoreApi::ImageMessageResizesResult)
Q_DECLARE_METATYPE(CoreApi::MessageInfoResult)
Q_DECLARE_METATYPE(CoreApi::MessageNewDeviceInfoResult)
Q_DECLARE_METATYPE(CoreApi::StartResizeDownloadingResult)
Q_DECLARE_METATYPE(CoreApi::RemoveChatMessagesResult)
