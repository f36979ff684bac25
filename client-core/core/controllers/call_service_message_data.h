#pragma once

#include "core/types/call_types.h"
#include "core/utils/optional.h"

#include <QDateTime>
#include <QString>

// The data of a call service message, the chat message that tells of a finished one-to-one call:
// compact JSON {"data": <Base64 of a data stream>, "id": <the call's text id>}, the stream (version
// 16, big-endian) holding the call's start, its duration in milliseconds and its result as the
// writing side saw them. The text comes from other clients: reading it never fails hard.
// Pure functions; any thread.
namespace zorbel::calls {

struct CallServiceMessageData
{
    // Empty when the text is no JSON object or has no "id" text.
    QString callId;
    // Set only when "data" decoded whole, with a valid start, a duration of 0 or more and a result
    // the call results have.
    struct Values
    {
        QDateTime start;
        qint32 duration = 0;
        CoreApi::CallResult result = CoreApi::CallResult::Failed;
    };
    utility::optional<Values> values;
};

QString writeCallServiceMessageData(const QString &callId, const QDateTime &start, qint32 duration,
                                    CoreApi::CallResult result);
CallServiceMessageData readCallServiceMessageData(const QString &text);

} // namespace zorbel::calls
