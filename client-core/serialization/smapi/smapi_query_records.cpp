#include "serialization/smapi/smapi_query_records.h"

namespace Messenger {

void GetChatMessagesByOffsetData_v1::registerFields(FieldRegistrar<GetChatMessagesByOffsetData_v1> &fields)
{
    using R = GetChatMessagesByOffsetData_v1;
    fields.add<&R::chatId>("chatId", "ChatId");
    fields.add<&R::fromMessageId>("fromMessageId", "MessageId");
    fields.add<&R::offset>("offset", "int");
    fields.add<&R::count>("count", "uint32_t");
    fields.add<&R::horizon>("horizon", "MessageId");
}

void GetChatServiceMessagesItemData_v1::registerFields(FieldRegistrar<GetChatServiceMessagesItemData_v1> &fields)
{
    fields.add<&GetChatServiceMessagesItemData_v1::chatId>("chatId", "ChatId");
    fields.add<&GetChatServiceMessagesItemData_v1::fromMessageId>("fromMessageId", "ServiceMessageId");
}

void GetChatServiceMessagesData_v1::registerFields(FieldRegistrar<GetChatServiceMessagesData_v1> &fields)
{
    fields.add<&GetChatServiceMessagesData_v1::chatParameters>("chatParameters",
                                                               "QList<GetChatServiceMessagesItemData>");
    fields.add<&GetChatServiceMessagesData_v1::count>("count", "uint32_t");
}

} // namespace Messenger
