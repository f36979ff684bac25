#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

#include <chrono>

// The text road's stage lines: one debug line per text and stage, keyed by the text's sender
// message id, so that the time a text spends between two stages can be read off the log of the
// sending and of the receiving client ("text <stage> <sender message id> at <microseconds since
// the epoch>": the log line's own time has milliseconds only, and a stage can take less). Off
// unless the category's debug level is turned on, for instance with
// QT_LOGGING_RULES="c.mesgs.tr.debug=true" (bench/e2e_clients.py does that). The same category
// tells when the whole road is held.
Q_DECLARE_LOGGING_CATEGORY(lcTextRoad)

namespace CoreApi::ApiV2 {

// Any thread. The wall clock in microseconds, as the stage lines give it.
inline qint64 textStageClock()
{
    using namespace std::chrono;
    return qint64(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Any thread. The clock is read only when the line is written.
inline void logTextStage(const char *stage, qint64 senderMessageId)
{
    qCDebug(lcTextRoad).nospace() << "text " << stage << ' ' << senderMessageId << " at " << textStageClock();
}

// Any thread. When the whole road stands still and starts again: "road offline", "road online",
// "road paused" (the retry pause after a failed post holds both queues), "road resumed".
inline void logRoadHold(const char *event)
{
    qCDebug(lcTextRoad).nospace() << "road " << event;
}

} // namespace CoreApi::ApiV2
