// Messages that arrive outside the notification road: pushes and edits.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::processMessageEditedRawData(qint64, const QByteArray &)
{ }
bool MessageSendReceiveHttpApi::processPushMessage(const QByteArray &, PushMessageDecrypted &)
{
    return false;
}

} // namespace CoreApi::ApiV2
