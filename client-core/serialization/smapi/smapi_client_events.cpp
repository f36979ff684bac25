#include "serialization/smapi/smapi_client.h"
#include "serialization/smapi/smapi_statistics_event_records.h"

namespace Messenger::smapi::client {

RequestId SMAPIClient::postAmplitudeStatisticsEvent(const QByteArray &event)
{
    PostAmplitudeStatisticsEventData_v1 record;
    record.jsonString = event;
    return postCommand("/amplitude_statistics_event", record, &SMAPIClient::postAmplitudeStatisticsEventResponse);
}

} // namespace Messenger::smapi::client
