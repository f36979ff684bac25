#pragma once

#include "core/utils/lazy_ptr.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <memory>

class ChatInfoInterface;
class ContactIdHashConverterInterface;
class UserMessagesModel;

namespace CoreApi {
struct MessageNewDeviceInfo;
}

namespace CoreApi::ApiV2 {
class MessageSendReceiverApiInterface;
struct DownloadedMessage;
} // namespace CoreApi::ApiV2

Q_DECLARE_LOGGING_CATEGORY(lcUserMessagesModelServiceMessageHelper)

// Turns received service messages into changes of chats, contacts and devices, for the messages
// model that owns it. Model's thread, except getServiceMessageType.
class UserMessagesModelServiceMessageHelper
{
public:
    UserMessagesModelServiceMessageHelper(const LazyPtr<ChatInfoInterface> &chatInfo,
                                          std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
                                          std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> api,
                                          UserMessagesModel &model);

    // handled is set on entry. addToChat: the types that show a line store it; announce: that line
    // is announced; emitSignals: the chats model hears of the change.
    void processServiceMessage(const CoreApi::ApiV2::DownloadedMessage &message, bool *handled, bool addToChat,
                               bool announce, bool emitSignals);

    // Any thread: the table is built once, before main, and only read afterwards. The type of the
    // identifier up to its first zero byte, each byte taken as one character and compared
    // case-sensitively; 0 when it is no known service message.
    static int getServiceMessageType(const QByteArray &mimeType);

    // Any thread. The payload of a new device's message: its name, address, a further text and
    // its hash. A short payload leaves the fields it lacks empty or 0; false only without `info`.
    static bool getMessageNewDeviceInfo(const QByteArray &data, CoreApi::MessageNewDeviceInfo *info);

private:
    LazyPtr<ChatInfoInterface> chatInfo_;
    std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter_;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> messageSendReceiverApi_;
    UserMessagesModel &model_;
};
