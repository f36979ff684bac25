#pragma once

#include "core/network/http/message_service_types.h"

namespace Messenger {
class Error;
}

namespace CoreApi::ApiV2 {

// The result of a typed command's answer, the same for every operation of the client. A request
// that never got an HTTP answer (no network, TLS, time-out) is NetworkProblem: the service was not
// reached, so the attempt tells nothing about the message and must not count against it.
MessageServiceRequestResult messageServiceResultOf(const Messenger::Error &error);

} // namespace CoreApi::ApiV2
