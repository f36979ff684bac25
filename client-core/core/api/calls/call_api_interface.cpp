#include "call_api_interface.h"

CallApiInterface::CallApiInterface() : CoreComponent(true)
{
    qRegisterMetaType<CallId>("CallId");
    qRegisterMetaType<ChatId>("ChatId");
    qRegisterMetaType<CallEndPoint>("CallEndPoint");
    qRegisterMetaType<utility::optional<QDateTime>>("utility::optional<QDateTime>");
    qRegisterMetaType<CallContextPtr>("CallContextPtr");
}

#include "moc_call_api_interface.cpp"
