#include "serialization/smapi/smapi_client.h"

namespace Messenger::smapi::client {

// Not built yet: nothing is sent.
RequestId SMAPIClient::postAmplitudeStatisticsEvent(const QByteArray &)
{
    return 0;
}

} // namespace Messenger::smapi::client
