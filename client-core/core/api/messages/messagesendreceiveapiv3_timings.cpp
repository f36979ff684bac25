#include "core/api/messages/messagesendreceiveapiv3_timings.h"

#include "core/utils/settings/settings.h"

namespace CoreApi::ApiV2 {

int MessageSendReceiveTimings::intervalFromSetting(const QVariant &value, int defaultMs)
{
    if (!value.isValid())
        return defaultMs;
    bool isNumber = false;
    const int intervalMs = value.toInt(&isNumber);
    return isNumber && intervalMs > 0 ? intervalMs : defaultMs;
}

MessageSendReceiveTimings MessageSendReceiveTimings::read(zorbel::settings::Settings *settings)
{
    MessageSendReceiveTimings timings;
    if (!settings)
        return timings;
    const auto readInto = [settings](const char *key, int &intervalMs) {
        QVariant value;
        settings->getVariant(QString::fromLatin1(key), &value);
        intervalMs = intervalFromSetting(value, intervalMs);
    };
    readInto(kRetryBaseKey, timings.retryBaseMs);
    readInto(kRetryJitterKey, timings.retryJitterMs);
    readInto(kHistoryRetryKey, timings.historyRetryMs);
    readInto(kHistoryTimeoutKey, timings.historyTimeoutMs);
    return timings;
}

} // namespace CoreApi::ApiV2
