#pragma once

#include <QMetaType>

namespace CoreApi {

// The outcome of a finished call.
enum class CallResult : int {
    IncomingAnswered = 0,
    OutgoingAnswered = 1,
    OutgoingBusy = 2,
    OutgoingNotAnswered = 3,
    Declined = 4,
    IncomingMissed = 5,
    Failed = 6,
};

// Which calls a call-history list holds; the local calls storage answers the same selections.
enum class CallSelectType : int { All = 0, Incoming = 1, Outgoing = 2, Missed = 3 };

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CallResult)
Q_DECLARE_METATYPE(CoreApi::CallSelectType)
