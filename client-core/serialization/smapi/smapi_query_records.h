#pragma once

#include "serialization/field_wrappers.h"
#include "serialization/serialized_data.h"
#include "serialization/uuid.h"

#include <QList>

// The parameters of the message service's GET queries. They travel in the path, not as a body:
// the records name and type them, and the chat items are written into the service-message path.
// Values; any thread.
namespace Messenger {

// A page of one chat's stored messages.
class GetChatMessagesByOffsetData_v1 : public SerializedData<GetChatMessagesByOffsetData_v1>
{
public:
    qint64 chatId = 0;
    qint64 fromMessageId = 0; // the message the page is counted from
    qint32 offset = 0;
    quint32 count = 0;
    qint64 horizon = 0; // the chat's first message for this user

    static void registerFields(FieldRegistrar<GetChatMessagesByOffsetData_v1> &fields);
};

// One chat of a service-message query.
class GetChatServiceMessagesItemData_v1 : public SerializedData<GetChatServiceMessagesItemData_v1>
{
public:
    qint64 chatId = 0;
    Uuid fromMessageId; // the newest service message the client knows of; the null id asks for all

    static void registerFields(FieldRegistrar<GetChatServiceMessagesItemData_v1> &fields);
};

class GetChatServiceMessagesData_v1 : public SerializedData<GetChatServiceMessagesData_v1>
{
public:
    QList<GetChatServiceMessagesItemData_v1> chatParameters;
    quint32 count = 0;

    static void registerFields(FieldRegistrar<GetChatServiceMessagesData_v1> &fields);
};

using GetChatMessagesByOffsetData = GetChatMessagesByOffsetData_v1;
using GetChatServiceMessagesItemData = GetChatServiceMessagesItemData_v1;
using GetChatServiceMessagesData = GetChatServiceMessagesData_v1;

} // namespace Messenger
