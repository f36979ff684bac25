#pragma once

#include <QByteArray>

// The number of a service message's type, on which the messages model and the chats model
// dispatch. Any thread: the table is built once, before main, and only read afterwards.
class UserMessagesModelServiceMessageHelper
{
public:
    // The type of the identifier up to its first zero byte, each byte taken as one character and
    // compared case-sensitively; 0 when it is no known service message.
    static int getServiceMessageType(const QByteArray &mimeType);
};
