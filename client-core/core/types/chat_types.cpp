#include "core/types/chat_types.h"

void initChatWithProperties(const std::shared_ptr<_Chat> &chat, qint64 bits)
{
    if (!chat)
        return;
    unpackChatPropertiesFromBits(chat->properties, bits);
    chat->hidden = memberListSkippedByPropertyBits(bits);
    chat->type = chatTypeFromPropertyBits(bits);
}
