#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

// The text road's stage lines: one debug line per text and stage, keyed by the text's sender
// message id, so that the time a text spends between two stages can be read off the log of the
// sending and of the receiving client ("text <stage> <sender message id>"; the log line carries
// the time). Off unless the category's debug level is turned on, for instance with
// QT_LOGGING_RULES="c.mesgs.tr.debug=true" (bench/e2e_clients.py does that).
Q_DECLARE_LOGGING_CATEGORY(lcTextRoad)

namespace CoreApi::ApiV2 {

// Any thread.
inline void logTextStage(const char *stage, qint64 senderMessageId)
{
    qCDebug(lcTextRoad).nospace() << "text " << stage << ' ' << senderMessageId;
}

} // namespace CoreApi::ApiV2
