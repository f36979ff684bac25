#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// The kind of a push token as the application registers it. Each kind keeps its own stored token,
// so the numbers never change.
enum class PushTokenType : qint32 {
    Default = 0,
    Voip = 1,
    Huawei = 2,
};

inline QDebug operator<<(QDebug debug, PushTokenType type)
{
    static const char *const names[] = {"Default", "Voip", "Huawei"};
    return printEnumByName(debug, type, "PushTokenType", names);
}

// What an analytics event reports. Only the named values are raised; the gaps stay unused.
enum class AnalyticsEventType : qint32 {
    ApplicationForeground = 0,
    MessageSent = 3,
    ChatCreated = 11,
    VoiceCallStarted = 12,
    ChannelMessagesLoaded = 13,
    InfoBubbleClicked = 14,
    InfoBubbleCommentsClicked = 15,
};

inline QDebug operator<<(QDebug debug, AnalyticsEventType type)
{
    static const char *const names[] = {"ApplicationForeground",
                                        nullptr,
                                        nullptr,
                                        "MessageSent",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        "ChatCreated",
                                        "VoiceCallStarted",
                                        "ChannelMessagesLoaded",
                                        "InfoBubbleClicked",
                                        "InfoBubbleCommentsClicked"};
    return printEnumByName(debug, type, "AnalyticsEventType", names);
}

// Whether the account's connection to the server is online.
enum class OnlineStatus : qint32 {
    Offline = 0,
    Online = 1,
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::OnlineStatus)
Q_DECLARE_METATYPE(CoreApi::PushTokenType)
Q_DECLARE_METATYPE(CoreApi::AnalyticsEventType)
