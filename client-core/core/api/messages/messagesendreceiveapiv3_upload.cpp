// File uploads: prepare and upload results, progress, stopping and the retry pause.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::requestStopUploadOperation(quint64)
{ }
void MessageSendReceiveHttpApi::onUploadProgress(qlonglong, qlonglong, qlonglong)
{ }
void MessageSendReceiveHttpApi::onSendFileResult(qlonglong, MessageServiceRequestResult)
{ }
void MessageSendReceiveHttpApi::onPrepareFileUploadDataResult(qlonglong, MessageServiceRequestResult,
                                                              PrepareFileUploadData)
{ }

void MessageSendReceiveHttpApi::holdQueuesAndStartRetryTimer()
{ }

} // namespace CoreApi::ApiV2
