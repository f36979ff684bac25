#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>
#include <QtGlobal>

namespace CoreApi {

// The outcome of an operation that either ran or did not. OpSuccess and OpFailure are the older
// names of Ok and Fail.
enum OpResult : qint32 {
    Ok = 0,
    Fail = 1,
    TooOften = 2,
    Expired = 3,
    OpSuccess = Ok,
    OpFailure = Fail,
};

inline QDebug operator<<(QDebug debug, OpResult result)
{
    static const char *const names[] = {"Ok", "Fail", "TooOften", "Expired"};
    return printEnumByName(debug, result, "OpResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::OpResult)
