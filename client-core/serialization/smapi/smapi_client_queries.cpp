#include "serialization/smapi/smapi_client.h"

namespace Messenger::smapi::client {

// Not built yet: nothing is sent.

RequestId SMAPIClient::getChatMessagesByOffset(qint64, qint64, qint32, quint32, qint64)
{
    return 0;
}

RequestId SMAPIClient::getChatServiceMessages(const QList<GetChatServiceMessagesItemData_v1> &, unsigned int)
{
    return 0;
}

} // namespace Messenger::smapi::client
