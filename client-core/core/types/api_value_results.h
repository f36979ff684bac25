#pragma once

#include "core/types/api_result.h"
#include "core/types/op_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// The public API getters' answers: the result code first, then the value, which is empty, zero or
// false unless the code is Ok. Plain values: any thread.
namespace CoreApi {

struct BoolResult
{
    APIResult result = APIResult::InvalidId;
    bool value = false;
};

struct StringResult
{
    APIResult result = APIResult::InvalidId;
    QString value;
};

struct IntResult
{
    APIResult result = APIResult::InvalidId;
    int value = 0;
};

struct Int64Result
{
    APIResult result = APIResult::InvalidId;
    qint64 value = 0;
};

struct Int64ListResult
{
    APIResult result = APIResult::InvalidId;
    QList<qint64> value;
};

struct DateTimeResult
{
    APIResult result = APIResult::InvalidId;
    QDateTime value;
};

struct ByteArrayResult
{
    APIResult result = APIResult::InvalidId;
    QByteArray value;
};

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

Q_DECLARE_METATYPE(CoreApi::BoolResult)
Q_DECLARE_METATYPE(CoreApi::StringResult)
Q_DECLARE_METATYPE(CoreApi::IntResult)
Q_DECLARE_METATYPE(CoreApi::Int64Result)
Q_DECLARE_METATYPE(CoreApi::Int64ListResult)
Q_DECLARE_METATYPE(CoreApi::DateTimeResult)
Q_DECLARE_METATYPE(CoreApi::ByteArrayResult)
Q_DECLARE_METATYPE(CoreApi::ByteArrayOpResult)
Q_DECLARE_METATYPE(CoreApi::MessagesIdsResult)
