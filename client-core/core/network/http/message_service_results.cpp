#include "core/network/http/message_service_results.h"

#include "serialization/error.h"
#include "serialization/smapi/smapi_client_error.h"

namespace CoreApi::ApiV2 {

MessageServiceRequestResult messageServiceResultOf(const Messenger::Error &error)
{
    if (error.code() < 400)
        return MessageServiceRequestResult::Success;
    if (error.category() == Messenger::Error::Network || error == Messenger::CommonError::Timeout
        || Messenger::smapi::client::SMAPIClientError::isTransportFailure(error))
        return MessageServiceRequestResult::NetworkProblem;
    if (error == Messenger::HttpError::Forbidden || error == Messenger::HttpError::Unauthorized
        || error == Messenger::HttpError::AuthenticationTimeout)
        return MessageServiceRequestResult::AuthorizationRequired;
    return MessageServiceRequestResult::Failed;
}

} // namespace CoreApi::ApiV2
