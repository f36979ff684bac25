#pragma once

#include "core/network/http/message_service_types.h"

#include <QByteArray>

// The value the message service's answer on an upload's place becomes for the caller. Read on the
// message-service client thread.
namespace Messenger {
class PostPrepareFileUploadResponseData_v1;
}

namespace CoreApi {

// Every field the answer holds, whatever its outcome; absent ones stay empty or 0.
PrepareFileUploadData prepareFileUploadDataOf(const Messenger::PostPrepareFileUploadResponseData_v1 &answer);

} // namespace CoreApi
