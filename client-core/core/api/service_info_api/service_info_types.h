#pragma once

#include <QDebug>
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
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    switch (type) {
    case PushTokenType::Default:
        return debug << "Default";
    case PushTokenType::Voip:
        return debug << "Voip";
    case PushTokenType::Huawei:
        return debug << "Huawei";
    }
    return debug << "::CoreApi::PushTokenType(<Invalid>)";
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
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    switch (type) {
    case AnalyticsEventType::ApplicationForeground:
        return debug << "ApplicationForeground";
    case AnalyticsEventType::MessageSent:
        return debug << "MessageSent";
    case AnalyticsEventType::ChatCreated:
        return debug << "ChatCreated";
    case AnalyticsEventType::VoiceCallStarted:
        return debug << "VoiceCallStarted";
    case AnalyticsEventType::ChannelMessagesLoaded:
        return debug << "ChannelMessagesLoaded";
    case AnalyticsEventType::InfoBubbleClicked:
        return debug << "InfoBubbleClicked";
    case AnalyticsEventType::InfoBubbleCommentsClicked:
        return debug << "InfoBubbleCommentsClicked";
    }
    return debug << "::CoreApi::AnalyticsEventType(<Invalid>)";
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::PushTokenType)
Q_DECLARE_METATYPE(CoreApi::AnalyticsEventType)
