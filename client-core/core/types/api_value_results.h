#pragma once

#include "core/types/api_result.h"
#include "core/types/op_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// The public API's answers beyond the plain getters' (core/types/api_result.h). Plain values: any
// thread.
namespace CoreApi {

// For operations that either ran or did not, rather than found an id or not.
struct ByteArrayOpResult
{
    OpResult result = OpResult::Fail;
    QByteArray value;
};

// A stretch of a chat's message ids, oldest first, with the index of the reference message in it
// (-1 when it is not there).
struct MessagesIdsResult
{
    APIResult result = APIResult::InvalidId;
    int position = -1;
    QList<qint64> messagesIds;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ByteArrayOpResult)
Q_DECLARE_METATYPE(CoreApi::MessagesIdsResult)
