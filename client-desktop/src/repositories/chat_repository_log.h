#pragma once

#include <QLoggingCategory>

// The chat repository's category, "app.chatRepository"; its files share it. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcChatRepository)
