/*
 * Makes the call types known to Qt by name when a call model is constructed. A queued connection
 * made from signature text finds argument types by their spelling and cannot carry one that Qt
 * does not know.
 */
#include "core/models/calls/call_model_interface.h"

CallModelInterface::CallModelInterface() : CallHistoryInterface(true)
{
    // Constructing a second model does no harm: registering the same name for the same type again
    // gives the same id.
    qRegisterMetaType<CallId>("CallId");
    // An extra name for plain qint64, so signatures spelled either way lead to one type.
    qRegisterMetaType<qint64>("ChatId");
    // Under each name a connection may spell them with.
    qRegisterMetaType<CoreApi::CallState>("::CoreApi::CallState");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>("::CoreApi::CalledPartyReturnCode");
    qRegisterMetaType<CoreApi::StartNewCallResult>("::CoreApi::StartNewCallResult");
    qRegisterMetaType<CoreApi::CallState>("CoreApi::CallState");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>("CoreApi::CalledPartyReturnCode");
    qRegisterMetaType<CoreApi::StartNewCallResult>("CoreApi::StartNewCallResult");
    qRegisterMetaType<CoreApi::CallState>("CallState");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>("CalledPartyReturnCode");
    qRegisterMetaType<CoreApi::StartNewCallResult>("StartNewCallResult");
    qRegisterMetaType<CoreApi::CallResult>("::CoreApi::CallResult");
    qRegisterMetaType<CacheCallInfo>("CacheCallInfo");
    qRegisterMetaType<CoreApi::CallState2>("::CoreApi::CallState2");
    qRegisterMetaType<CoreApi::CallError>("::CoreApi::CallError");
}

#include "moc_call_model_interface.cpp"
