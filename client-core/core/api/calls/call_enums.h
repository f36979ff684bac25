#pragma once

#include "core/types/call_state_types.h"

#include <QDebug>
#include <QString>

// The enums are public API values (core/types); here are their debug names.
namespace CoreApi {

// The value's name ("NoConnection"), or "::CoreApi::<Enum>(<Invalid>)" for a number the enum
// does not have. The debug stream prints the same.
QString callEnumName(CallState value);
QString callEnumName(CallState2 value);
QString callEnumName(CalledPartyReturnCode value);
QString callEnumName(CallError value);
QString callEnumName(CallDirection value);
QString callEnumName(StartNewCallResult value);

QDebug operator<<(QDebug debug, CallState value);
QDebug operator<<(QDebug debug, CallState2 value);
QDebug operator<<(QDebug debug, CalledPartyReturnCode value);
QDebug operator<<(QDebug debug, CallError value);
QDebug operator<<(QDebug debug, CallDirection value);
QDebug operator<<(QDebug debug, StartNewCallResult value);

} // namespace CoreApi

// Fixed for the life of a context: which side placed the call.
enum class CallContextType : int { Outgoing = 0, Incoming = 1 };
