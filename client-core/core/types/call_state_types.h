#pragma once

#include <QMetaType>

// The public call enums. Their numbers are part of the public API: they are stored and compared
// across the system, so a value is never renumbered.
namespace CoreApi {

enum class CallState : int {
    NoConnection = 0,
    Outgoing = 1,
    Incoming = 2,
    Established = 3,
    OnHold = 4,
    Reconnecting = 5,
    IncomingAfterReconnect = 6,
    OutgoingAfterReconnect = 7,
    Establishing = 8,
};

enum class CallState2 : int {
    NoConnection = 0,
    Connecting = 1,
    Ringing = 2,
    ViaPush = 3,
    ConnectingUnknown = 4,
    FetchingUnknown = 5,
    IncomingCall = 6,
    ConnectingToCall = 7,
    Establishing = 8,
    Established = 9,
    Reconnecting = 10,
    CallEnded = 11,
    NoAnswer = 12,
    Busy = 13,
    Rejected = 14,
    ConnectingFailed = 15,
    RingingFailed = 16,
    ConnectingUnknownFailed = 17,
    ConnectingToCallFailed = 18,
    EstablishingEncryptionFailed = 19,
    EstablishingAudioFailed = 20,
};

// Why a call ends.
enum class CalledPartyReturnCode : int {
    NoError = 0,
    Busy = 1,
    Unauthorized = 2,
    Rejected = 3,
    NetworkError = 4,
    UnknownError = 5,
    NoAnswer = 6,
    EncryptionFailed = 7,
    AudioFailed = 8,
};

enum class CallError : int { NoError = 0, NetworkError = 1, UnknownError = 2 };

enum class CallDirection : int { Incoming = 0, Outgoing = 1 };

enum class StartNewCallResult : int { Ok = 0, Unreachable = 1, NetworkError = 2, PushSent = 3, Undefined = 4 };

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::CallState)
Q_DECLARE_METATYPE(CoreApi::CallState2)
Q_DECLARE_METATYPE(CoreApi::CalledPartyReturnCode)
Q_DECLARE_METATYPE(CoreApi::CallError)
Q_DECLARE_METATYPE(CoreApi::CallDirection)
Q_DECLARE_METATYPE(CoreApi::StartNewCallResult)
