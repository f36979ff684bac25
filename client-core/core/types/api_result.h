#pragma once

#include "core/types/enum_printing.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace CoreApi {

// The result code of the public API's getters: whether the id named something.
enum class APIResult : int {
    Ok = 0,
    InvalidId = 1,
    // The contact is known, but by no credential of a registered user to send to.
    NoRegisteredCredential = 2,
};

inline QDebug operator<<(QDebug debug, APIResult value)
{
    static const char *const names[] = {"Ok", "InvalidId", "NoRegisteredCredential"};
    return printEnumByName(debug, value, "APIResult", names);
}

// The getters' answers: the code first, then the value, which is meaningful only with Ok and stays
// empty, false or zero otherwise.
template<typename Value> struct ApiValueResult
{
    APIResult result = APIResult::InvalidId;
    Value value {};

    bool operator==(const ApiValueResult &other) const { return result == other.result && value == other.value; }
    bool operator!=(const ApiValueResult &other) const { return !(*this == other); }
};

using BoolResult = ApiValueResult<bool>;
using IntResult = ApiValueResult<qint32>;
using Int64Result = ApiValueResult<qint64>;
using StringResult = ApiValueResult<QString>;
using ByteArrayResult = ApiValueResult<QByteArray>;
using DateTimeResult = ApiValueResult<QDateTime>;
using Int64ListResult = ApiValueResult<QList<qint64>>;

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::APIResult)
Q_DECLARE_METATYPE(CoreApi::BoolResult)
Q_DECLARE_METATYPE(CoreApi::IntResult)
Q_DECLARE_METATYPE(CoreApi::Int64Result)
Q_DECLARE_METATYPE(CoreApi::StringResult)
Q_DECLARE_METATYPE(CoreApi::ByteArrayResult)
Q_DECLARE_METATYPE(CoreApi::DateTimeResult)
Q_DECLARE_METATYPE(CoreApi::Int64ListResult)
