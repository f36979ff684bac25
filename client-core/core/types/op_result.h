#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>
#include <QtGlobal>

namespace CoreApi {

// The enumerators live in a namespace of their own: CoreApi already has other unscoped enums
// (OpenContainerResult has an Ok), so they are named through the type, CoreApi::OpResult::Ok.
namespace op_result {

// The outcome of an operation that either ran or did not.
enum OpResult : qint32 {
    Ok = 0,
    Fail = 1,
    TooOften = 2,
    Expired = 3,
};

inline QDebug operator<<(QDebug debug, OpResult result)
{
    static const char *const names[] = {"Ok", "Fail", "TooOften", "Expired"};
    return printEnumByName(debug, result, "OpResult", names);
}

} // namespace op_result

using op_result::OpResult;

// The older names the core's start and stop answer with.
constexpr OpResult OpSuccess = OpResult::Ok;
constexpr OpResult OpFailure = OpResult::Fail;

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::OpResult)
