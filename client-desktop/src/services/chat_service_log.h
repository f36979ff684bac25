#pragma once

#include <QLoggingCategory>

// The chat service's category, "com.zorbel.services.ChatService"; its files share it. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcChatService)
