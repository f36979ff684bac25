#pragma once

#include "serialization/serialized_data.h"

#include <QByteArray>

// The request that hands one product-statistics event to the message service, which passes it on.
// Built and encoded on the message-service client thread.
namespace Messenger {

class PostAmplitudeStatisticsEventData_v1 : public SerializedData<PostAmplitudeStatisticsEventData_v1>
{
public:
    QByteArray jsonString; // the event as its sender formatted it; the service does not read it

    static void registerFields(FieldRegistrar<PostAmplitudeStatisticsEventData_v1> &fields);
};

} // namespace Messenger
