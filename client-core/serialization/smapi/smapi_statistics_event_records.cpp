#include "serialization/smapi/smapi_statistics_event_records.h"

namespace Messenger {

void PostAmplitudeStatisticsEventData_v1::registerFields(FieldRegistrar<PostAmplitudeStatisticsEventData_v1> &fields)
{
    fields.add<&PostAmplitudeStatisticsEventData_v1::jsonString>("jsonString", "QByteArray");
}

} // namespace Messenger
