#pragma once

#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(lcChatPresenter)

constexpr const char *kNoChatRepository = "Chat repository is not available!";
constexpr const char *kNoMessageRepository = "Message repository is not available!";
constexpr const char *kNoChatService = "Chat service is not available!";

// The one line of an operation that found a repository or service missing: the presenter's object
// name, the operation and the text.
inline void logUnavailable(const QObject *presenter, const char *operation, const char *text)
{
    qCCritical(lcChatPresenter) << presenter->objectName() << operation << text;
}
