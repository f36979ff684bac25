#pragma once

#include <QString>
#include <QVariant>

namespace zorbel::settings {
class Settings;
}

namespace CoreApi::ApiV2 {

// The intervals of the send and receive service's timers, in milliseconds. Each may be set in
// the unencrypted settings under its key; a missing, non-numeric or non-positive value keeps the
// default. Read on the service's thread when it comes up, which is also the settings' thread.
struct MessageSendReceiveTimings
{
    static constexpr const char *kRetryBaseKey = "message_retry_base_interval";
    static constexpr const char *kRetryJitterKey = "message_retry_jitter_interval";
    static constexpr const char *kHistoryRetryKey = "message_history_retry_interval";
    static constexpr const char *kHistoryTimeoutKey = "message_history_timeout";

    // A failed upload waits retryBaseMs plus a random part below retryJitterMs.
    int retryBaseMs = 2500;
    int retryJitterMs = 2500;
    // A history page is asked for again after historyRetryMs and given up after historyTimeoutMs.
    int historyRetryMs = 500;
    int historyTimeoutMs = 60000;

    static MessageSendReceiveTimings read(zorbel::settings::Settings *settings);
    static int intervalFromSetting(const QVariant &value, int defaultMs);
};

} // namespace CoreApi::ApiV2
