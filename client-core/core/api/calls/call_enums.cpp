/*
 * Turns call enum values into their names for text and debug output. Each callEnumName overload
 * hands its own table to nameFrom, which uses the enum's number as the index. The stream operators
 * go through print to the same overloads, so both outputs agree. A table entry's position is its
 * only link to the value, so the tables must keep the order of the enums.
 */
#include "core/api/calls/call_enums.h"

#include <iterator>

namespace CoreApi {

namespace {

// N is deduced from the array, so the range check follows the table's length by itself. With the
// three names of kCallError, 2 gives "UnknownError", while 3 and -1 both give the invalid text.
template<typename Enum, size_t N> QString nameFrom(const char *const (&names)[N], Enum value, const char *enumName)
{
    const int index = int(value);
    if (index >= 0 && size_t(index) < N)
        return QString::fromLatin1(names[index]);
    return QStringLiteral("::CoreApi::%1(<Invalid>)").arg(QLatin1String(enumName));
}

// Positions count from 0, so "Establishing" is 8. A value inserted in the middle of the enum needs
// its name at the same place here, or the later names shift by one without a compile error.
const char *const kCallState[] = {"NoConnection",
                                  "Outgoing",
                                  "Incoming",
                                  "Established",
                                  "OnHold",
                                  "Reconnecting",
                                  "IncomingAfterReconnect",
                                  "OutgoingAfterReconnect",
                                  "Establishing"};
// The tables are not interchangeable: "Established" is 9 here but 3 in kCallState.
const char *const kCallState2[] = {"NoConnection",
                                   "Connecting",
                                   "Ringing",
                                   "ViaPush",
                                   "ConnectingUnknown",
                                   "FetchingUnknown",
                                   "IncomingCall",
                                   "ConnectingToCall",
                                   "Establishing",
                                   "Established",
                                   "Reconnecting",
                                   "CallEnded",
                                   "NoAnswer",
                                   "Busy",
                                   "Rejected",
                                   "ConnectingFailed",
                                   "RingingFailed",
                                   "ConnectingUnknownFailed",
                                   "ConnectingToCallFailed",
                                   "EstablishingEncryptionFailed",
                                   "EstablishingAudioFailed"};
const char *const kReturnCode[] = {"NoError",      "Busy",     "Unauthorized",     "Rejected",   "NetworkError",
                                   "UnknownError", "NoAnswer", "EncryptionFailed", "AudioFailed"};
const char *const kCallError[] = {"NoError", "NetworkError", "UnknownError"};
const char *const kDirection[] = {"Incoming", "Outgoing"};
const char *const kStartResult[] = {"Ok", "Unreachable", "NetworkError", "PushSent", "Undefined"};

// The saver restores the caller's quoting and spacing when it goes out of scope, so noquote and
// nospace affect this name alone.
template<typename Enum> QDebug print(QDebug debug, Enum value)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << callEnumName(value);
    return debug;
}

} // namespace

QString callEnumName(CallState value)
{
    return nameFrom(kCallState, value, "CallState");
}
QString callEnumName(CallState2 value)
{
    return nameFrom(kCallState2, value, "CallState2");
}
QString callEnumName(CalledPartyReturnCode value)
{
    return nameFrom(kReturnCode, value, "CalledPartyReturnCode");
}
QString callEnumName(CallError value)
{
    return nameFrom(kCallError, value, "CallError");
}
QString callEnumName(CallDirection value)
{
    return nameFrom(kDirection, value, "CallDirection");
}
QString callEnumName(StartNewCallResult value)
{
    return nameFrom(kStartResult, value, "StartNewCallResult");
}

QDebug operator<<(QDebug debug, CallState value)
{
    return print(debug, value);
}
QDebug operator<<(QDebug debug, CallState2 value)
{
    return print(debug, value);
}
QDebug operator<<(QDebug debug, CalledPartyReturnCode value)
{
    return print(debug, value);
}
QDebug operator<<(QDebug debug, CallError value)
{
    return print(debug, value);
}
QDebug operator<<(QDebug debug, CallDirection value)
{
    return print(debug, value);
}
QDebug operator<<(QDebug debug, StartNewCallResult value)
{
    return print(debug, value);
}

} // namespace CoreApi
